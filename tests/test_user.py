"""What a Linux user meets around the described run: --help and --version,
and the notes on standard error after the run."""

import os
import shutil
import subprocess
import unittest

from harness import BIN, DONE, TempDirTest, TmuxTest, run_redirected, write_file

ESCAPE = b"\x1b"


class Options(TempDirTest):
    def test_help_and_version_print_and_exit_before_any_screen_work(self):
        cases = {
            "--help": [b"Usage: modscout 'FILESPEC'", b"modscout '*.prg'", b"Keys:",
                       b"  Q ", b"NAME.PRG", b"NAME.TXT", b"FILETEMP.001", b"FILETEMP.002",
                       b"deleted", b"COMSPEC", b"Exit status: 0", b"  --  ", b"man modscout"],
            "--version": [b"modscout 1.0.0\n", b"MIT License"],
        }
        for option, parts in cases.items():
            with self.subTest(option=option):
                # No key is given: an option that waited for one would end at the prompt.
                run = run_redirected([option], stdin=b"", cwd=self.dir)
                self.assertEqual(run.returncode, 0)
                for part in parts:
                    self.assertIn(part, run.stdout)
                self.assertNotIn(ESCAPE, run.stdout)
                self.assertNotIn(b"\r", run.stdout)
                self.assertEqual(run.stderr, b"")
                self.assertEqual(self.listing(), [])

    def test_help_on_a_terminal_leaves_the_screen_alone(self):
        if shutil.which("script") is None:
            self.skipTest("script is not installed")
        proc = subprocess.run(["script", "-qec", BIN + " --help", "/dev/null"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.dir,
                              stdin=subprocess.DEVNULL)
        self.assertEqual(proc.returncode, 0)
        self.assertIn(b"Usage: modscout", proc.stdout)
        self.assertNotIn(ESCAPE, proc.stdout)

    def test_a_failing_write_of_the_help_is_no_success(self):
        with open("/dev/full", "wb") as full:
            proc = subprocess.run([BIN, "--help"], stdout=full, stderr=subprocess.PIPE)
        self.assertNotEqual(proc.returncode, 0)


class NotesAfterTheRun(TempDirTest):
    def run_key(self, args, env=None):
        return run_redirected(args, stdin=b"x", cwd=self.dir, env=env)

    def test_a_clean_run_writes_nothing_on_standard_error(self):
        write_file(self.dir, "A.PRG", b"one\r\n*\\ A       01\r\ntwo\r\n")
        write_file(self.dir, "B.PRG", b"no change\r\n")
        for args, stdin in ((["*.prg"], b"x"), (["*.prg"], b"q"), ([], b""), (["*.xyz"], b"x")):
            with self.subTest(args=args, stdin=stdin):
                run = run_redirected(args, stdin=stdin, cwd=self.dir)
                self.assertEqual(run.stderr, b"")

    def test_line_feed_files_read_as_their_carriage_return_twins(self):
        # A Linux source (LF ends) gives the very report of the same lines
        # with DOS ends (CR LF), also when it is longer than the longest line.
        lines = [b"line %d of a program" % i for i in range(2000)]
        for i in (5, 700, 1999):
            lines[i] = b"*\\ PROG0901 02 changed"
        reports = {}
        for ending in (b"\r\n", b"\n"):
            self.setUp()
            write_file(self.dir, "BIG.PRG", b"".join(line + ending for line in lines))
            run = self.run_key(["big.prg"])
            self.assertTrue(run.stdout.endswith(DONE + b"\r\n"), run.stdout)
            self.assertEqual(run.stderr, b"")
            with open(os.path.join(self.dir, "BIG.TXT"), "rb") as report:
                reports[ending] = report.read()
        self.assertEqual(reports[b"\n"], reports[b"\r\n"])
        self.assertEqual(reports[b"\n"].count(b"\r\n>>  *\\ PROG0901 02 changed\r\n"), 3)

    def test_more_than_one_argument_only_the_first_counts(self):
        write_file(self.dir, "A.PRG", b"*\\ A       01\r\nx\r\n")
        write_file(self.dir, "B.PRG", b"*\\ B       01\r\nx\r\n")
        run = self.run_key(["a.prg", "b.prg"])
        self.assertEqual(run.stderr.decode(),
                         "modscout: 2 arguments given, only the first counts: 'a.prg'\n"
                         "modscout: (the shell expands an unquoted *.prg); quote the "
                         "file specification:\n"
                         "modscout:   modscout '*.prg'\n")
        self.assertEqual(sorted(self.listing()), ["A.PRG", "A.TXT", "B.PRG"])

    def test_run_time_errors_name_the_file_or_command_and_the_reason(self):
        cases = [
            ("directory", lambda: os.mkdir(os.path.join(self.dir, "X.PRG")), ["*.prg"], None,
             b"Path/File access error", "modscout: X.PRG: Is a directory\n"),
            ("missing", lambda: write_file(self.dir, "SUB/A.PRG", b"x\r\n"), ["sub\\*.prg"],
             None, b"File not found", "modscout: A.PRG: No such file or directory\n"
             "modscout: directory SUB was listed, but its files are opened in the current one,\n"
             "modscout: where a file that is missing ends the run with \"File not found\";\n"
             "modscout: to read SUB, change to it first:\n"
             "modscout:   cd 'SUB' && modscout '*.PRG'\n"),
            ("interpreter", lambda: None, ["*.prg"], {"COMSPEC": "/nonexistent/sh"},
             b"Illegal function call",
             "modscout: /nonexistent/sh (COMSPEC): No such file or directory\n"),
        ]
        for what, prepare, args, env, message, note in cases:
            with self.subTest(what=what):
                self.setUp()
                prepare()
                run = self.run_key(args, env=env)
                self.assertIn(b"\r\n" + message + b" in module MODSCOUT at address ", run.stdout)
                self.assertEqual(run.stderr.decode(), note)
                self.assertEqual(run.returncode, 0)


class NotesOnTheScreen(TmuxTest):
    def test_notes_come_below_the_final_screen(self):
        write_file(self.dir, "A.PRG", b"one\r\n*\\ A       02\r\ntwo\r\n")
        self.start("'*.prg' b.prg")
        self.tmux.wait_for(lambda rows: rows[5].startswith("  ---"))
        self.tmux.send("x")
        rows = self.tmux.wait_for(lambda rows: rows[-1] == "$")
        # The notes scrolled the given-back screen up; the run's rows stayed whole above them.
        done = rows.index(DONE.decode())
        self.assertEqual(rows[done - 12].rstrip(), "Processing File - A.PRG")
        self.assertEqual(rows[done + 1], "modscout: 2 arguments given, only the first counts: '*.prg'",
                         rows)


if __name__ == "__main__":
    unittest.main()
