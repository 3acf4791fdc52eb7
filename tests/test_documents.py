"""The error examples in the help, the README and the manual are what the
program really prints."""

import os
import re
import unittest

from harness import TempDirTest, run_redirected, write_file

SOURCE = os.environ.get("MODSCOUT_SOURCE") or os.path.join(os.path.dirname(__file__), "..")


def source_text(name):
    with open(os.path.join(SOURCE, name), encoding="utf-8") as f:
        return f.read()


class DocumentedExamples(TempDirTest):
    """The error examples in the help, README and manual are what a run
    with a directory named X.PRG and one with a missing file really print."""

    def error_line(self, prepare, spec):
        prepare()
        run = run_redirected([spec], stdin=b"x", cwd=self.dir)
        found = re.search(rb"[A-Za-z/ ]+ in module MODSCOUT at address [0-9A-F]{4}:[0-9A-F]{4}",
                          run.stdout)
        self.assertIsNotNone(found, run.stdout)
        return found.group(0).decode(), run.stderr.decode().strip()

    def test_examples_are_real_output(self):
        directory_line, directory_note = self.error_line(
            lambda: os.mkdir(os.path.join(self.dir, "X.PRG")), "*.prg")
        self.setUp()
        missing_line, _ = self.error_line(
            lambda: write_file(self.dir, "SUB/A.PRG", b"x\r\n"), "sub\\*.prg")
        help_text = run_redirected(["--help"], cwd=self.dir).stdout.decode()
        self.assertIn(directory_line, help_text)
        self.assertIn(directory_note, help_text)
        readme = source_text("README.md")
        manual = source_text("docs/modscout.1").replace("\\-", "-").replace("\\e", "\\")
        for text, name in ((readme, "README.md"), (manual, "docs/modscout.1")):
            with self.subTest(document=name):
                for example in (directory_line, directory_note, missing_line):
                    self.assertTrue(example in text, f"{example!r} not in {name}")
                # Any other address shown is one of these.
                for other in re.findall(r"in module MODSCOUT at address [0-9A-F]{4}:[0-9A-F]{4}",
                                        text):
                    self.assertIn(other, (directory_line + missing_line))


    def test_manual_page_names_the_version_the_program_prints(self):
        version = run_redirected(["--version"], cwd=self.dir).stdout.decode().split("\n")[0]
        header = source_text("docs/modscout.1").split("\n")[0]
        self.assertIn(f'"{version}"', header)
        self.assertIn(version, source_text("CHANGELOG.md").replace("## ", "modscout "))


if __name__ == "__main__":
    unittest.main()
