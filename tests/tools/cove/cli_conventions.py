#!/usr/bin/env python3
"""Every program keeps the command-line conventions: --version, exit codes
in --help, a usage line and exit 2 on a bad flag, readable range messages;
cove-lua runs a file the way a game's Main module runs."""
import argparse
import os
import re
import sys
import tempfile

from cove_support import run

LUA_FILES = {
    # Published Lua test files begin with a "#!" line; it is skipped and
    # line numbers stay those of the file.
    "shebang.lua": '#!/usr/bin/env lua\nprint("top level ran")\nerror("line " .. debug.getinfo(1).currentline)\n',
    "main_prints.lua": 'print("top level ran")\nfunction Main() print("Main ran") end\n',
    "main_raises.lua": 'function Main() error("Main went wrong") end\n',
    "update_raises.lua": 'function Update() error("Update went wrong") end\n',
    "update_raises_then_quits.lua":
        'local n = 0\nfunction Update() n = n + 1; if n == 3 then Application.Quit(0) end; error("again") end\n',
    "quits_with_5.lua": 'function Main() Application.Quit(5) end\n',
    "prints_home.lua": 'print("home " .. Application.persistentDataPath)\n',
}


def cases(tools, files, home):
    lua = tools["cove-lua"]
    # (what, command, exit code, patterns the output must hold, patterns it must not)
    table = [
        ("shebang line skipped, numbers kept", [lua, "--fast", "--frames", "2", files["shebang.lua"]], 1,
         [r"top level ran", r"shebang\.lua:3: line 3"], []),
        ("Main() called", [lua, "--fast", "--frames", "2", files["main_prints.lua"]], 0,
         [r"top level ran", r"Main ran"], [r"cove-lua: "]),
        ("Main() raising exits 1", [lua, "--fast", "--frames", "2", files["main_raises.lua"]], 1,
         [r"cove-lua: Main\(\) raised: .*Main went wrong"], []),
        ("a later error without a chosen code exits 1", [lua, "--fast", "--frames", "3", files["update_raises.lua"]],
         1, [r"cove-lua: the script raised 3 errors"], []),
        ("a chosen code wins over errors", [lua, "--fast", "--frames", "50", files["update_raises_then_quits.lua"]],
         0, [], [r"cove-lua: the script raised"]),
        ("Application.Quit(5)", [lua, "--fast", files["quits_with_5.lua"]], 5, [], []),
        ("--app-home", [lua, "--fast", "--frames", "1", "--app-home", home + "/a", files["prints_home.lua"]], 0,
         [re.escape("home " + home + "/a")], []),
        ("--home is an alias", [lua, "--fast", "--frames", "1", "--home", home + "/b", files["prints_home.lua"]], 0,
         [re.escape("home " + home + "/b")], []),
        ("--frames 0 reads as text", [lua, "--frames", "0", files["main_prints.lua"]], 2,
         [r"--frames: 0 is not a whole number of at least 1", r"^Usage: cove-lua"], [r"\d{20}"]),
        ("--seconds 0 reads as text", [lua, "--seconds", "0", files["main_prints.lua"]], 2,
         [r"--seconds: 0 is not a number above 0"], [r"\d{20}"]),
        ("no file", [lua], 2, [r"no Lua file given", r"^Usage: cove-lua"], []),
        ("cove new refuses a folder with files", [tools["cove"], "new", home], 1,
         [r"already exists and is not an empty folder"], []),
        ("cove run without a project", [tools["cove"], "run", home + "/nothing"], 2, [r"^Usage: cove"], []),
        ("cove-host --frames -1", [tools["cove-host"], "--frames", "-1"], 2,
         [r"--frames: -1 is not a whole number of at least 0", r"^Usage: cove-host"], [r"\d{20}"]),
    ]
    for name, program in tools.items():
        table += [
            (f"{name} --version", [program, "--version"], 0, [rf"^{re.escape(name)} \d+\.\d+\.\d+$"], []),
            (f"{name} --help lists the exit codes", [program, "--help"], 0, [r"^Exit codes:", r"^  2 +bad command line"],
             []),
            (f"{name} bad flag", [program, "--no-such-flag"], 2, [rf"^{re.escape(name)}: ", rf"^Usage: {re.escape(name)}"],
             []),
        ]
    return table


def main():
    parser = argparse.ArgumentParser()
    for name in ("cove", "cove-host", "cove-lua", "cove-pack", "cove-devserver"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    tools = {name: getattr(args, name.replace("-", "_")) for name in
             ("cove", "cove-host", "cove-lua", "cove-pack", "cove-devserver")}
    failures = []
    with tempfile.TemporaryDirectory() as work:
        files = {}
        for file_name, text in LUA_FILES.items():
            files[file_name] = os.path.join(work, file_name)
            with open(files[file_name], "w", encoding="utf-8") as f:
                f.write(text)
        for what, cmd, want_code, musts, must_nots in cases(tools, files, work):
            code, out = run(cmd, cwd=work, timeout=60)
            problems = []
            if code != want_code:
                problems.append(f"exit {code}, want {want_code}")
            problems += [f"no line matching {p!r}" for p in musts if not re.search(p, out, re.M)]
            problems += [f"a line matching {p!r}" for p in must_nots if re.search(p, out, re.M)]
            if problems:
                failures.append(f"{what}: " + "; ".join(problems) + "\n" + "\n".join(out.splitlines()[-12:]))
    if failures:
        print("FAILED:\n" + "\n\n".join(failures))
        return 1
    print("command-line conventions checked")
    return 0


if __name__ == "__main__":
    sys.exit(main())
