"""Runs the end-to-end tests of one file (a module of tests/, named on the
command line) as ctest counts them. The exit status is 0 when every test
passed, 1 when any failed, erred or none ran, and SKIPPED when all that ran
passed but some were skipped: ctest then shows the file as skipped, not as
passed. The reasons are printed at the end, one line per skipped test."""

import os
import sys
import unittest

# The value of the tests' SKIP_RETURN_CODE (CMakeLists.txt).
SKIPPED = 77


def main(argv):
    if len(argv) != 2:
        print("usage: run_tests.py MODULE", file=sys.stderr)
        return 2
    # The modules and their harness are in the working directory, tests/.
    sys.path.insert(0, os.getcwd())
    suite = unittest.defaultTestLoader.loadTestsFromName(argv[1])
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
