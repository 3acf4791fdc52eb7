"""What happens before the run proper: closed standard descriptors, the
options and the words that are none, and a file specification holding a
"/"."""

import os
import unittest

from harness import (DONE, INTRO, NO_FILES, PHASE, TempDirTest, crlf, logging_interpreter,
                     read_file, run_redirected, write_file)

CHANGED = b"one\r\n*\\ A       01\r\ntwo\r\n"
NO_MATCH = crlf(INTRO + [PHASE, b" " * 27, b" ", NO_FILES])


def slash_note(specification):
    return (b"modscout: " + specification +
            b': a "/" is part of the name here and matches no file;\n'
            b"modscout: the listing takes no switches, and only the current directory is read\n")


class ClosedStandardDescriptors(TempDirTest):
    """A descriptor 0, 1 or 2 that is closed at start is the null device for
    the run: no pipe or file of the run takes its place."""

    def run_closed(self, closed, stdin):
        def close_them():
            for descriptor in closed:
                os.close(descriptor)
        return run_redirected(["*.prg"], stdin=stdin, cwd=self.dir, preexec_fn=close_them)

    def test_closed_descriptors_read_and_write_nothing_of_the_run(self):
        # (closed, standard input, report written, standard output (None when
        # closed), whole or only its end)
        cases = [
            # No key can come: the run ends at the prompt, whatever the
            # program wrote meanwhile.
            ((0, 1), b"", False, None, True),
            ((0, 1, 2), b"", False, None, True),
            ((0, 2), b"", False, crlf(INTRO), True),
            ((0,), b"", False, crlf(INTRO), True),
            # A key: the run goes on, its screen lines going nowhere or to the pipe.
            ((1,), b"x", True, None, True),
            ((1, 2), b"x", True, None, True),
            ((2,), b"x", True, DONE + b"\r\n", False),
        ]
        for closed, stdin, report, stdout, whole in cases:
            with self.subTest(closed=closed):
                write_file(self.dir, "A.PRG", CHANGED)
                proc = self.run_closed(closed, stdin)
                self.assertEqual(proc.returncode, 0)
                self.assertEqual(self.listing(), ["A.PRG", "A.TXT"] if report else ["A.PRG"])
                if stdout is not None and whole:
                    self.assertEqual(proc.stdout, stdout)
                elif stdout is not None:
                    self.assertTrue(proc.stdout.endswith(stdout), proc.stdout)
                if report:
                    self.assertIn(b">>  *\\ A       01\r\n", read_file(self.dir, "A.TXT"))
                    os.unlink(os.path.join(self.dir, "A.TXT"))


def refusal(*lines):
    return b"".join(b"modscout: " + line + b"\n" for line in lines) + \
        b"Try 'modscout --help' for more information.\n"


class Options(TempDirTest):
    """-h/--help and -V/--version wherever they stand before "--", which ends
    the options; any other word starting with "-" is refused before anything
    is done."""

    def setUp(self):
        super().setUp()
        write_file(self.dir, "A.PRG", CHANGED)
        self.help = run_redirected(["--help"], cwd=self.dir).stdout
        self.version = run_redirected(["--version"], cwd=self.dir).stdout

    def remove_all_but_the_program_file(self):
        for name in os.listdir(self.dir):
            if name != "A.PRG":
                os.unlink(os.path.join(self.dir, name))

    def test_the_first_option_answers_or_is_refused(self):
        help_, version = "help", "version"
        cases = [
            (["-h"], help_), (["--help"], help_), (["--he"], help_), (["*.prg", "-h"], help_),
            (["-h", "x"], help_), (["x", "y", "--help", "--bogus"], help_), (["-hV"], help_),
            (["-V"], version), (["--version"], version), (["--v"], version),
            (["*.prg", "-Vh"], version),
            (["--bogus"], refusal(b"unknown option '--bogus'")),
            (["*.prg", "--bogus=1", "-h"], refusal(b"unknown option '--bogus=1'")),
            (["--HELP"], refusal(b"unknown option '--HELP'")),
            (["--version "], refusal(b"unknown option '--version '")),
            (["-H"], refusal(b"unknown option '-H'")),
            (["-v"], refusal(b"unknown option '-v'")),
            (["-xh"], refusal(b"unknown option '-x'")),
            (["--help=1"], refusal(b"option '--help' takes no value")),
            (["x", "-A.PRG", "--", "y"], refusal(
                b"unknown option '-A'",
                b"a file specification beginning with \"-\" comes after \"--\": "
                b"modscout -- '-A.PRG'")),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                # A key is there: a command line taken for a file
                # specification would run (and write A.TXT).
                run = run_redirected(args, stdin=b"x", cwd=self.dir)
                files = self.listing()
                self.remove_all_but_the_program_file()
                if expected in (help_, version):
                    self.assertEqual(run.stdout, self.help if expected == help_ else self.version)
                    self.assertEqual(run.stderr, b"")
                    self.assertEqual(run.returncode, 0)
                else:
                    self.assertEqual(run.stdout, b"")
                    self.assertEqual(run.stderr, expected)
                    self.assertEqual(run.returncode, 2)
                self.assertEqual(files, ["A.PRG"])

    def test_words_after_double_dash_and_a_lone_dash_are_the_file_specification(self):
        write_file(self.dir, "-B.PRG", CHANGED)
        write_file(self.dir, "-.PRG", CHANGED)
        cases = [
            (["--", "-b.prg"], ["-B.TXT"]),
            (["--", "-*.prg"], ["-.TXT", "-B.TXT"]),
            (["-"], ["-.TXT"]),
            (["--", "-"], ["-.TXT"]),
        ]
        for args, reports in cases:
            with self.subTest(args=args):
                run = run_redirected(args, stdin=b"x", cwd=self.dir)
                files = self.listing()
                written = {report: read_file(self.dir, report) for report in reports
                           if report in files}
                for name in files:
                    if name.endswith(".TXT"):
                        os.unlink(os.path.join(self.dir, name))
                self.assertTrue(run.stdout.endswith(DONE + b"\r\n"), run.stdout)
                self.assertEqual(run.stderr, b"")
                self.assertEqual(run.returncode, 0)
                self.assertEqual(files, sorted(["-.PRG", "-B.PRG", "A.PRG"] + reports))
                for report in reports:
                    self.assertIn(b">>  *\\ A       01\r\n", written[report])

    def test_the_command_tail_is_the_words_that_are_no_option(self):
        # The listing command shows the file specification as the tail gave
        # it: the first word and the blank after it.
        script, log = logging_interpreter(self, '"$2"')
        cases = [
            (["*.prg"], b"*.PRG"),
            (["a.prg", "b.prg"], b"A.PRG "),
            (["", "", "a*.prg", "x"], b"A*.PRG "),  # empty words are blanks, skipped
            (["*.prg  x"], b"*.PRG "),
            (["--", "-a.prg"], b"-A.PRG"),
            (["-", "x"], b"- "),
            (["--", "", "--", "x"], b"-- "),
            (["a.prg", "--", "-b"], b"A.PRG "),
            (["--", "-h"], b"-H"),
        ]
        for args, specification in cases:
            with self.subTest(args=args):
                if os.path.exists(log):
                    os.unlink(log)
                run_redirected(args, stdin=b"x", cwd=self.dir, env={"COMSPEC": script})
                self.assertEqual(read_file(*os.path.split(log)).split(b"\n")[0],
                                 b"DIR " + specification + b"  > FILETEMP.001")


class SlashInTheFileSpecification(TempDirTest):
    """The built-in interpreter takes no switches: a "/" is part of the name,
    so the file specification matches nothing, and a note says so. (A "/"
    after a directory: tests/test_notes.py.)"""

    def setUp(self):
        super().setUp()
        # Enough program files that a wide listing would differ from a long one.
        self.names = [f"P{i}.PRG" for i in range(12)]
        for name in self.names:
            write_file(self.dir, name, CHANGED)
        write_file(self.dir, "SUB/A.PRG", CHANGED)

    def test_a_slash_matches_nothing_and_is_noted(self):
        for spec in ("*.PRG/W", "*.prg/p", "/W", "*.PRG/", "NOSUCH/*.PRG"):
            with self.subTest(spec=spec):
                run = run_redirected([spec], stdin=b"x", cwd=self.dir)
                self.assertEqual(run.stdout, NO_MATCH)
                self.assertEqual(run.stderr, slash_note(spec.upper().encode()))
                self.assertEqual(run.returncode, 0)
                self.assertEqual(self.listing(), sorted(self.names + ["SUB"]))

    def test_only_the_first_word_counts(self):
        # The blank ends the file specification before the slash: every file is
        # processed, and nothing is noted.
        run = run_redirected(["*.PRG /W"], stdin=b"x", cwd=self.dir)
        self.assertTrue(run.stdout.endswith(DONE + b"\r\n"), run.stdout)
        self.assertEqual(run.stderr, b"")
        reports = [name[:-4] + ".TXT" for name in self.names]
        self.assertEqual(self.listing(), sorted(self.names + reports + ["SUB"]))

    def test_an_external_interpreter_gets_the_line_as_it_stands(self):
        script, log = logging_interpreter(self, '"$@"')
        run = run_redirected(["*.PRG/W"], stdin=b"x", cwd=self.dir, env={"COMSPEC": script})
        self.assertEqual(run.returncode, 0)
        self.assertEqual(read_file(*os.path.split(log)).split(b"\n")[:2],
                         [b"/C", b"DIR *.PRG/W  > FILETEMP.001"])
        # The note speaks of the built-in interpreter only.
        self.assertNotIn(b'a "/" is part of the name', run.stderr)


if __name__ == "__main__":
    unittest.main()
