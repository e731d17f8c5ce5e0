-- Run by the suite to check that a top-level error gives exit code 1.
error("expected failure")
