"""Runs the end-to-end tests of one file (a module of tests/, named on the
command line) as ctest counts them. The exit status is 0 when every test
passed, 1 when any failed, erred or none ran, and SKIPPED when all that ran
passed but some were skipped: ctest then shows the file as skipped, not as
passed. The reasons are printed at the end, one line per skipped test.

A test marked as one a sanitizer's build cannot run (harness.not_sanitized)
is left out of the file's tests where MODSCOUT_SANITIZED is 1, and named
with its reason: it is no part of that build, as against a skip, which
says a machine lacks what a test needs."""

import os
import sys
import unittest

# The value of the tests' SKIP_RETURN_CODE (CMakeLists.txt).
SKIPPED = 77


def left_out_when_sanitized(suite):
    """The suite without the tests marked as ones a sanitizer's build cannot
    run, each named as it is left out."""
    kept = unittest.TestSuite()
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            kept.addTest(left_out_when_sanitized(test))
            continue
        method = getattr(test, test._testMethodName, None)
        reason = getattr(method, "not_sanitized_because", None)
        if reason is None:
            kept.addTest(test)
        else:
            print(f"left out of a sanitizer's build: {test.id()}: {reason}")
    return kept


def main(argv):
    if len(argv) != 2:
        print("usage: run_tests.py MODULE", file=sys.stderr)
        return 2
    # The modules and their harness are in the working directory, tests/.
    sys.path.insert(0, os.getcwd())
    suite = unittest.defaultTestLoader.loadTestsFromName(argv[1])
    if os.environ.get("MODSCOUT_SANITIZED") == "1":
        suite = left_out_when_sanitized(suite)
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.testsRun == 0:
        print(f"no tests in {argv[1]}")
        return 1
    if result.skipped:
        for test, reason in result.skipped:
            print(f"skipped: {test.id()}: {reason}")
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
