"""Shared pieces of the tests of the programs: runs with a private user
configuration and cache, and a reader that waits for lines of a running
program (bounded waits on what it prints, never sleeps as a sync)."""
import os
import queue
import re
import subprocess
import threading
import time


class Failure(Exception):
    pass


def private_env(work):
    """The environment of a run whose keys and caches stay under `work`."""
    env = dict(os.environ)
    env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    env["XDG_CACHE_HOME"] = os.path.join(work, "cache")
    env["HOME"] = os.path.join(work, "home")
    os.makedirs(env["HOME"], exist_ok=True)
    return env


def run(cmd, env=None, cwd=None, timeout=180, stdin=None):
    """Runs to the end; (exit code, stdout + stderr)."""
    done = subprocess.run([str(c) for c in cmd], env=env, cwd=cwd, timeout=timeout, stdin=stdin,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    return done.returncode, done.stdout


def error_lines(output):
    return [line for line in output.splitlines() if line.startswith("[error]")]


class Running:
    """A program whose output lines are collected as they arrive."""

    def __init__(self, cmd, env=None, cwd=None):
        self.process = subprocess.Popen([str(c) for c in cmd], env=env, cwd=cwd, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, errors="replace")
        self.lines = []
        self.pending = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.pending.put(line.rstrip("\n"))
        self.pending.put(None)

    def wait_for(self, pattern, timeout):
        """The first line from now on matching `pattern` (a regular expression)."""
        deadline = time.monotonic() + timeout
        wanted = re.compile(pattern)
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure(f"no line matching {pattern!r} within {timeout} s; the last lines:\n" +
                              "\n".join(self.lines[-25:]))
            try:
                line = self.pending.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                raise Failure(f"the program ended (exit {self.process.wait()}) before a line matching "
                              f"{pattern!r}; the last lines:\n" + "\n".join(self.lines[-25:]))
            self.lines.append(line)
            if wanted.search(line):
                return line

    def stop(self, signal_number, timeout):
        self.process.send_signal(signal_number)
        try:
            code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end within {timeout} s of signal {signal_number}; the last lines:\n"
                          + "\n".join(self.lines[-25:]))
        self.reader.join(timeout=timeout)
        while not self.pending.empty():
            line = self.pending.get()
            if line is not None:
                self.lines.append(line)
        return code

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
