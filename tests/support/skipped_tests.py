"""Lists the tests that ctest skipped, each with its reason, from the JUnit
file that `ctest --output-junit` wrote. With --fail, any skipped test makes
the exit status 1 (CI, where every tool the tests need is installed)."""

import re
import sys
import xml.etree.ElementTree as ElementTree


def reasons(output):
    """The reasons a test's output gives for its skips: the lines the
    end-to-end runner prints ("skipped: TEST: REASON"), or GoogleTest's
    message between "FILE:LINE: Skipped" and "[  SKIPPED ]"."""
    found = re.findall(r"^skipped: (.*)$", output, re.M)
    found += [" ".join(message.split()) for message in
              re.findall(r": Skipped\n(.*?)\n\[  SKIPPED \]", output, re.S)]
    return found or ["(no reason given)"]


def main(argv):
    fail = "--fail" in argv[1:]
    files = [arg for arg in argv[1:] if arg != "--fail"]
    if len(files) != 1:
        print("usage: skipped_tests.py [--fail] RESULTS.xml", file=sys.stderr)
        return 2
    skipped = []
    for case in ElementTree.parse(files[0]).getroot().iter("testcase"):
        if case.find("skipped") is not None and case.get("status") == "notrun":
            skipped.append((case.get("name"), reasons(case.findtext("system-out") or "")))
    if skipped:
        print("Skipped tests and why:")
        for name, why in skipped:
            for reason in why:
                print(f"  {name}: {reason}")
        if fail:
            print("No test may be skipped here.")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
