"""The results of an outside-party check: each named check passes or fails;
those the runtime is known to fail (`known`: name -> what is to be fixed)
show as XFAIL so that they stay visible. A known check that passes again
fails the run, so the list stays true, unless it is in `tolerated` (checks
whose outcome depends on timing, either of which may show)."""


def short(value, limit=400):
    text = repr(value)
    return text if len(text) <= limit else text[:limit] + "...(%d chars)" % len(text)


class Checks:
    def __init__(self, known=None, tolerated=()):
        self.known = known or {}
        self.tolerated = set(tolerated)
        self.results = []

    def add(self, name, passed, detail=""):
        self.results.append((name, bool(passed), detail))

    def equal(self, name, got, want):
        self.add(name, got == want, "got %s, want %s" % (short(got), short(want)))

    def report(self):
        """Prints one line per check; returns the number of unexpected outcomes."""
        bad = 0
        for name, passed, detail in self.results:
            known = self.known.get(name)
            if passed and known and name in self.tolerated:
                status, detail = "XPASS", "timing-dependent: the other outcome showed this time"
            elif passed and known:
                status, bad = "XPASS", bad + 1
                detail = "passes now: drop it from the known mismatches"
            elif passed:
                status = "ok"
            elif known:
                status, detail = "XFAIL", "TODO(runtime): %s [%s]" % (known, detail)
            else:
                status, bad = "FAIL", bad + 1
            print("%-5s %s%s" % (status, name, (": " + detail) if detail and status != "ok" else ""))
        print("%d checks, %d known runtime mismatch(es) shown as XFAIL" %
              (len(self.results), sum(1 for n, p, d in self.results if not p and n in self.known)))
        return bad
