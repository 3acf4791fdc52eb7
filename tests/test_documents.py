"""The help, the README and the manual say what the program does: their error
examples are what it prints, their script example tells a failed run from a
clean one, and the keys, names and versions they describe are the program's."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import (BIN, DONE, INTRO, Tmux, TempDirTest, crlf, read_file, run_redirected,
                     write_file)

SOURCE = os.environ.get("MODSCOUT_SOURCE") or os.path.join(os.path.dirname(__file__), "..")


def source_text(name):
    with open(os.path.join(SOURCE, name), encoding="utf-8") as f:
        return f.read()


def manual_text():
    """The manual page with the escapes its examples use turned into the
    characters they show."""
    return (source_text("docs/modscout.1").replace("\\-", "-").replace("\\e", "\\")
            .replace("\\(aq", "'").replace("\\&", ""))


# A program file with one change.
ONE_CHANGE = b"one\r\n*\\ A       01 x\r\ntwo\r\nthree\r\n"


class DocumentedExamples(TempDirTest):
    """The error examples in the help, README and manual are what a run
    with a directory named X.PRG and one with a missing file really print,
    notes included."""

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
        missing_line, missing_note = self.error_line(
            lambda: write_file(self.dir, "sub/A.PRG", b"x\r\n"), "sub\\*.prg")
        help_text = run_redirected(["--help"], cwd=self.dir).stdout.decode()
        self.assertIn(directory_line, help_text)
        self.assertIn(directory_note, help_text)
        readme = source_text("README.md")
        manual = manual_text()
        for text, name in ((readme, "README.md"), (manual, "docs/modscout.1")):
            with self.subTest(document=name):
                for example in (directory_line, directory_note, missing_line,
                                *missing_note.split("\n")):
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

    def test_usage_line_and_version_are_told_apart(self):
        version = run_redirected(["--version"], cwd=self.dir).stdout.decode().split()[1]
        usage = run_redirected([], cwd=self.dir).stdout.decode().strip()
        for text, name in ((source_text("README.md"), "README.md"),
                           (manual_text(), "docs/modscout.1")):
            with self.subTest(document=name):
                self.assertIn(usage.split("  ")[0], text)
                said = re.search(r"the\s+version\s+of\s+modscout\s+itself\s+is\s+the\s+one\s+"
                                 r"`?(?:\.B )?(?:modscout )?--version`?\s+prints, (\S+)\.", text)
                self.assertIsNotNone(said, f"{name} does not say which version --version prints")
                self.assertEqual(said.group(1), version)


class ReportExamples(TempDirTest):
    """The report blocks the README and the manual show are, byte for byte,
    what the program writes for the sample program file they name."""

    def examples(self):
        readme = re.search(r"The one in `(\w+\.TXT)` for the header on line\s+(\d+) of "
                           r"`(\w+\.PRG)`[^\n]*:\n\n((?:    .*\n)+)", source_text("README.md"))
        manual = re.search(r"The block in\n\.B (\S+)\nfor the header on line (\d+) of\n"
                           r"\.BR (\S+) :\n\.PP\n\.RS\n\.EX\n(.*?\n)\.EE\n", manual_text(), re.S)
        self.assertIsNotNone(readme, "README.md shows no report block")
        self.assertIsNotNone(manual, "docs/modscout.1 shows no report block")
        return {"README.md": readme.groups()[:3] + (re.sub(r"^    ", "", readme[4], flags=re.M),),
                "docs/modscout.1": manual.groups()}

    def test_examples_are_what_the_program_writes(self):
        for name in os.listdir(os.path.join(SOURCE, "examples")):
            with open(os.path.join(SOURCE, "examples", name), "rb") as f:
                write_file(self.dir, name, f.read())
        run = run_redirected(["*.PRG"], stdin=b"x", cwd=self.dir)
        self.assertIn(DONE, run.stdout)
        for document, (report, line, program, block) in self.examples().items():
            with self.subTest(document=document):
                self.assertEqual(report.removesuffix(".TXT"), program.removesuffix(".PRG"))
                shown = block.encode().split(b"\n")[:-1]
                self.assertEqual(shown[1], b"Line Number %s " % line.encode())
                # Each block begins with a line holding one blank.
                self.assertIn(b" \r\n" + crlf(shown), read_file(self.dir, report))


class ScriptExample(TempDirTest):
    """The script of the README and the manual reports every failed run and
    no clean one, although the exit status is 0 in all of them."""

    @staticmethod
    def scripts():
        readme = source_text("README.md")
        block = re.search(r"^    echo \| modscout .*? 2> notes\.log\n(?:    .*\n)*?    fi\n",
                          readme, re.M)
        manual = re.search(r"^echo \| modscout .*? 2> notes\.log\n(?:.*\n)*?fi\n",
                           manual_text(), re.M)
        return {"README.md": re.sub(r"^    ", "", block.group(0), flags=re.M) if block else None,
                "docs/modscout.1": manual.group(0) if manual else None}

    def test_documents_show_one_script(self):
        scripts = self.scripts()
        self.assertIsNotNone(scripts["README.md"])
        self.assertEqual(scripts["README.md"], scripts["docs/modscout.1"])

    def test_script_reports_the_failed_runs(self):
        script = self.scripts()["README.md"]
        self.assertIsNotNone(script)
        cases = [
            ("a clean run", lambda d: write_file(d, "A.PRG", ONE_CHANGE), False),
            ("nothing matched", lambda d: None, False),
            ("a directory named X.PRG", lambda d: os.mkdir(os.path.join(d, "X.PRG")), True),
            ("a type mark in the count", lambda d: write_file(d, "A.PRG", b"*\\ A        %\r\n"),
             True),
            ("a line too long", lambda d: write_file(d, "A.PRG", b"x" * 40000 + b"\r\n"), True),
            ("LF line ends", lambda d: write_file(d, "A.PRG", b"a\n*\\ A       01\nb\n"), False),
        ]
        for name, prepare, failed in cases:
            with self.subTest(name):
                directory = tempfile.mkdtemp(prefix="modscout-script-", dir=self.dir)
                prepare(directory)
                run = subprocess.run(
                    ["bash", "-c", 'modscout() { "$MODSCOUT_BIN" "$@"; }\n' + script],
                    cwd=directory, env=dict(os.environ, MODSCOUT_BIN=BIN),
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    timeout=60, start_new_session=True)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(b"modscout failed:" in run.stderr, failed, run.stderr)


class DescribedBehaviour(TempDirTest):
    def test_existing_report_of_another_case_keeps_its_name(self):
        write_file(self.dir, "a.prg", ONE_CHANGE)
        write_file(self.dir, "a.txt", b" \r\nFilename - a.prg\r\nold report\r\n")
        write_file(self.dir, "b.prg", b"no change\r\n")
        write_file(self.dir, "b.txt", b" \r\nFilename - b.prg\r\nold report\r\n")
        run_redirected(["*.prg"], stdin=b"x", cwd=self.dir)
        self.assertEqual(self.listing(), ["a.prg", "a.txt", "b.prg"])
        fresh = tempfile.mkdtemp(prefix="modscout-fresh-", dir=self.dir)
        write_file(fresh, "A.PRG", ONE_CHANGE)
        run_redirected(["*.prg"], stdin=b"x", cwd=fresh)
        self.assertEqual(read_file(self.dir, "a.txt"), read_file(fresh, "A.TXT"))

    def test_program_file_that_links_elsewhere_is_read(self):
        elsewhere = tempfile.mkdtemp(prefix="modscout-elsewhere-")
        self.addCleanup(shutil.rmtree, elsewhere, True)
        os.symlink(write_file(elsewhere, "real.prg", ONE_CHANGE), os.path.join(self.dir, "A.PRG"))
        run = run_redirected(["*.prg"], stdin=b"x", cwd=self.dir)
        self.assertEqual(run.stderr, b"")
        self.assertEqual(self.listing(), ["A.PRG", "A.TXT"])
        self.assertIn(b">>  *\\ A       01 x\r\n>>  two\r\n", read_file(self.dir, "A.TXT"))

    def test_control_keys_go_on_from_standard_input(self):
        for key in (b"\x03", b"\x1a"):
            with self.subTest(key=key):
                directory = tempfile.mkdtemp(prefix="modscout-key-", dir=self.dir)
                write_file(directory, "A.PRG", ONE_CHANGE)
                run = run_redirected(["*.prg"], stdin=key, cwd=directory)
                self.assertTrue(run.stdout.endswith(DONE + b"\r\n"), run.stdout[-200:])
                self.assertEqual(sorted(os.listdir(directory)), ["A.PRG", "A.TXT"])


@unittest.skipIf(shutil.which("tmux") is None, "tmux is not installed")
class KeysOnATerminal(TempDirTest):
    """At the prompt Ctrl-C quits as Q does and Ctrl-Z goes on like any other
    key, on the 80x25 screen and in the plain lines of an 80x24 terminal."""

    def test_control_keys(self):
        prompt = INTRO[5].decode()
        for height, key in ((25, "C-c"), (25, "C-z"), (24, "C-c"), (24, "C-z")):
            with self.subTest(height=height, key=key):
                directory = tempfile.mkdtemp(prefix="modscout-tty-", dir=self.dir)
                write_file(directory, "A.PRG", ONE_CHANGE)
                tmux = Tmux(directory, height=height)
                try:
                    tmux.type_line("clear; " + BIN + " '*.prg'; echo status=$?")
                    tmux.wait_for(lambda rows: prompt in rows)
                    tmux.send(key)
                    rows = tmux.wait_for(lambda rows: any(r.startswith("status=") for r in rows))
                finally:
                    tmux.close()
                self.assertIn("status=0", rows)
                if key == "C-c":
                    self.assertNotIn(DONE.decode(), rows)
                    self.assertEqual(os.listdir(directory), ["A.PRG"])
                    continue
                done = rows.index(DONE.decode())
                if height == 25:
                    self.assertEqual(done, 22)  # row 23 of the screen
                else:
                    self.assertEqual(rows[done - 1], "Processing File - A.PRG")
                self.assertEqual(sorted(os.listdir(directory)), ["A.PRG", "A.TXT"])


if __name__ == "__main__":
    unittest.main()
