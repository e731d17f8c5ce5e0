#!/usr/bin/env python3
"""The game team's loop end to end: `cove new`, `cove run` (exit 0, the
template's lines, no error line), a changed line in Main.lua seen alone on
the next run, then `cove run --watch`: a changed module reloaded into the
running game, a changed table reread, and a syntax error shown with its
file and line while the game runs on."""
import argparse
import os
import shutil
import signal
import sys

from cove_support import Failure, Running, error_lines, private_env, run

# The frame budget of one run, counted from the Lua program's start, and a
# safety budget for the whole start-up (paced frames: 60 a second).
LUA_FRAMES = "90"
SAFETY_FRAMES = "7200"
WAIT = 60


def check(ok, what):
    if not ok:
        raise Failure(what)


def replace_in(path, old, new):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    check(old in text, f"{old!r} is not in {path}")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace(old, new))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cove", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    env = private_env(args.work)
    project = os.path.join(args.work, "Snail Race")
    name = "Snail Race"

    code, out = run([args.cove, "new", project], env=env)
    check(code == 0, f"cove new exited with {code}:\n{out}")

    # First run: keys made once, outside the project, private.
    code, out = run([args.cove, "run", project, "--lua-frames", LUA_FRAMES, "--frames", SAFETY_FRAMES], env=env)
    check(code == 0, f"the first cove run exited with {code}:\n{out}")
    keys = os.path.join(args.work, "config", "cove", "keys", "com.example.snailrace.json")
    check(os.path.isfile(keys), "no keys file " + keys)
    check(os.stat(keys).st_mode & 0o077 == 0, "the keys file is readable by others")
    check(f"[game] Welcome to {name}" in out, "the template's greeting is missing:\n" + out)
    check("[game] Launch 1: saved and read back" in out, "the saved value was not read back:\n" + out)
    check(not error_lines(out), "a clean run printed error lines:\n" + "\n".join(error_lines(out)))

    # A changed line in Main.lua: the next run shows it, and only it.
    main_lua = os.path.join(project, "scripts", "Main.lua")
    replace_in(main_lua, 'print("[game] " .. Texts.Get(6001, game.settings.name))', 'print("[game] the snails are off")')
    code, out = run([args.cove, "run", project, "--lua-frames", LUA_FRAMES, "--frames", SAFETY_FRAMES], env=env)
    check(code == 0, f"the second cove run exited with {code}:\n{out}")
    check("[game] the snails are off" in out, "the changed line is missing:\n" + out)
    check("Welcome to" not in out, "the old line still runs:\n" + out)
    check("fresh keys" not in out, "the keys were made again")
    check("[game] Launch 2: saved and read back" in out, "the save did not survive the rebuild:\n" + out)

    # --watch: the game takes in a changed module and table while it runs.
    watch = Running([args.cove, "run", project, "--watch", "--frames", "0"], env=env)
    try:
        watch.wait_for(r"^\[game\] running, frame \d+", WAIT)
        title = os.path.join(project, "scripts", "ui", "title.lua")
        replace_in(title, '"[game] running, frame "', '"[game] racing, frame "')
        watch.wait_for(r"^cove-host: reloaded script ui\.title$", WAIT)
        watch.wait_for(r"^\[game\] racing, frame \d+", WAIT)

        greeting = os.path.join(project, "config", "comm", "greeting.json")
        replace_in(greeting, '"name": "Snail Race"', '"name": "Turtle Race"')
        watch.wait_for(r"^cove-host: reread table greeting$", WAIT)

        with open(title, "a", encoding="utf-8") as f:
            f.write("local broken = \n")
        line = watch.wait_for(r"^cove: error: ", WAIT)
        check("scripts/ui/title.lua:" in line and any(part.isdigit() for part in line.split(":")),
              "the syntax error does not name its file and line: " + line)
        watch.wait_for(r"the game runs on as it was", WAIT)
        watch.wait_for(r"^\[game\] racing, frame \d+", WAIT)
        code = watch.stop(signal.SIGINT, WAIT)
        check(code == 130, f"cove run --watch ended by SIGINT exited with {code}, not cove-host's 130")
        reloads = [l for l in watch.lines if l.startswith("cove-host: reloaded") or l.startswith("cove-host: reread")]
        check(len(reloads) == 2, "one line per reload expected, got:\n" + "\n".join(reloads))
        check(not any("reload failed" in l for l in watch.lines), "a reload failed:\n" + "\n".join(watch.lines[-30:]))
    finally:
        watch.kill()
    print("cove loop checked: new, run, edit, run again, watch with reloads and a syntax error")
    shutil.rmtree(args.work, ignore_errors=True)  # kept only when a check failed
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print("FAILED: " + str(failure))
        sys.exit(1)
