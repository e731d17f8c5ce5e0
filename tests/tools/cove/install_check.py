#!/usr/bin/env python3
"""`cmake --install` to a temporary prefix gives tools that build and run
a project from any folder: the installed `cove run` on a copy of
examples/minimal, started in an unrelated folder, with the build tree out
of reach of the programs' own lookups."""
import argparse
import os
import shutil
import sys

from cove_support import Failure, error_lines, private_env, run


def check(ok, what):
    if not ok:
        raise Failure(what)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--example", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    prefix = os.path.join(args.work, "prefix")
    # Stripped, as a release install is: the programs with their debug info would take a gigabyte.
    code, out = run(["cmake", "--install", args.build, "--prefix", prefix, "--strip"])
    check(code == 0, f"cmake --install exited with {code}:\n{out}")
    for program in ("cove", "cove-host", "cove-lua", "cove-pack", "cove-devserver"):
        check(os.access(os.path.join(prefix, "bin", program), os.X_OK), f"{program} is not installed in bin/")
    for shared in ("share/cove/base_package/Resources", "share/cove/template/cove.json", "share/doc/cove/first-game.md",
                   "share/doc/cove/script-api.md"):
        check(os.path.exists(os.path.join(prefix, shared)), f"{shared} is not installed")

    elsewhere = os.path.join(args.work, "elsewhere")
    project = os.path.join(elsewhere, "minimal")
    shutil.copytree(args.example, project)
    env = private_env(args.work)
    env["PATH"] = os.path.join(prefix, "bin") + os.pathsep + env.get("PATH", "")
    code, out = run(["cove", "run", "minimal", "--lua-frames", "90", "--frames", "7200"], env=env, cwd=elsewhere,
                    timeout=240)
    check(code == 0, f"the installed cove run exited with {code}:\n{out}")
    check("Hello, Cove" in out and "one second of frames" in out, "examples/minimal's lines are missing:\n" + out)
    check(not error_lines(out), "the run printed error lines:\n" + "\n".join(error_lines(out)))

    code, out = run(["cove", "new", "fresh"], env=env, cwd=elsewhere)
    check(code == 0 and os.path.isfile(os.path.join(elsewhere, "fresh", "cove.json")),
          f"the installed cove new failed ({code}):\n{out}")
    print("installed tools checked: cove run and cove new from another folder")
    # Kept only when a check failed: the installed programs alone are hundreds of megabytes.
    shutil.rmtree(args.work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print("FAILED: " + str(failure))
        sys.exit(1)
