#!/usr/bin/env python3
"""Starts that fail exit non-zero with one line saying how far start-up got:
a table of cases, each on a project made by `cove new` and run once."""
import argparse
import json
import os
import shutil
import sys

from cove_support import Failure, Running, private_env, run

SAFETY_FRAMES = "7200"
WAIT = 60


def check(ok, what):
    if not ok:
        raise Failure(what)


class Setup:
    def __init__(self, args):
        self.args = args
        self.env = private_env(args.work)
        self.project = os.path.join(args.work, "game")
        self.cove_work = os.path.join(args.work, "cove-work")
        self.package = os.path.join(self.cove_work, "device", "package")
        self.homes = 0

    def prepare(self):
        code, out = run([self.args.cove, "new", self.project], env=self.env)
        check(code == 0, f"cove new exited with {code}:\n{out}")
        code, out = run([self.args.cove, "run", self.project, "--work", self.cove_work, "--lua-frames", "1",
                         "--frames", SAFETY_FRAMES], env=self.env)
        check(code == 0, f"the preparing cove run exited with {code}:\n{out}")

    def fresh_home(self):
        self.homes += 1
        home = os.path.join(self.args.work, f"home{self.homes}")
        os.makedirs(home)
        return home

    def host(self, *flags, home=None):
        home = home or self.fresh_home()
        return run([self.args.host, "--app-home", home, "--package", self.package, *flags], env=self.env)

    # --- the cases ---

    def main_raises(self):
        raising = os.path.join(self.args.work, "raising")
        shutil.copytree(self.project, raising)
        with open(os.path.join(raising, "scripts", "Main.lua"), "a", encoding="utf-8") as f:
            f.write('\nfunction Main() error("the snails escaped") end\n')
        return run([self.args.cove, "run", raising, "--work", os.path.join(self.args.work, "raising-work"),
                    "--frames", SAFETY_FRAMES], env=self.env)

    def no_key_source(self):
        # No dev server: the development key endpoint does not answer.
        return self.host("--frames", "240", "--click", "btn_login")

    def scene_with_secret_key(self):
        with open(os.path.join(self.package, "Scenes", "Boot.scene"), encoding="utf-8") as f:
            scene = json.load(f)
        for node in scene["nodes"]:
            for component in node.get("components", []):
                if component["type"] == "App":
                    component["fields"]["m_KeyRecordFile"] = {"secret": "record_key"}
        path = os.path.join(self.args.work, "secret-key.scene")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(scene, f)
        return path

    def home_with_secrets(self, mode):
        home = self.fresh_home()
        path = os.path.join(home, "secrets.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump({"record_key": "0123456789abcdef0123456789abcdef"}, f)
        os.chmod(path, mode)
        return home

    def wrong_record_key(self):
        return self.host("--scene", self.scene_with_secret_key(), "--frames", "120",
                         home=self.home_with_secrets(0o600))

    def readable_secrets(self):
        return self.host("--scene", self.scene_with_secret_key(), "--frames", "120",
                         home=self.home_with_secrets(0o644))

    def click_never_appears(self):
        return run([self.args.cove, "run", self.project, "--work", self.cove_work, "--lua-frames", "30",
                    "--frames", SAFETY_FRAMES, "--click", "btn_snail"], env=self.env)

    def budget_ends_on_login(self):
        server = Running([self.args.devserver, "--build", os.path.join(self.cove_work, "build"), "--data",
                          os.path.join(self.args.work, "server"), "--dev-keys"], env=self.env)
        try:
            server.wait_for(r"listening|started|http://", WAIT)
            return self.host("--frames", "480")
        finally:
            server.kill()


# (name, how, exit code, what the one line says)
CASES = [
    ("Main raises", Setup.main_raises, 72,
     r"start-up stopped at the Lua program: Main\(\) failed: .*the snails escaped"),
    ("no key source", Setup.no_key_source, 71,
     r"start-up waits for the record key from the development key endpoint http://127\.0\.0\.1:\d+/security/jmk\.php"),
    ("wrong record key", Setup.wrong_record_key, 71,
     r"start-up waits for the package record: it does not decrypt with the record key from secrets\.json"),
    ("secrets others can read", Setup.readable_secrets, 70, r"may be read or written by others"),
    ("a --click name that never appears", Setup.click_never_appears, 73,
     r'the button "btn_snail" \(--click\) appeared'),
    ("a budget that ends on the login screen", Setup.budget_ends_on_login, 71,
     r"start-up waits for the login: the login screen waits for a press of \"btn_login\""),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cove", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--devserver", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    setup = Setup(args)
    setup.prepare()
    import re
    failures = []
    for name, how, want_code, want_line in CASES:
        code, out = how(setup)
        lines = [l for l in out.splitlines() if re.search(want_line, l)]
        if code != want_code or len(lines) != 1:
            failures.append(f"{name}: exit {code} (want {want_code}), {len(lines)} lines matching "
                            f"{want_line!r}; the last lines:\n" + "\n".join(out.splitlines()[-15:]))
        else:
            print(f"ok: {name}: exit {code}: {lines[0]}")
    if failures:
        print("FAILED:\n" + "\n\n".join(failures))
        return 1
    shutil.rmtree(args.work, ignore_errors=True)  # kept only when a case failed
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print("FAILED: " + str(failure))
        sys.exit(1)
