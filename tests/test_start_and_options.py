"""What happens before the run proper: closed standard descriptors, the
short options -h and -V, and a file specification holding a "/"."""

import os
import shutil
import stat
import tempfile
import unittest

from harness import (DONE, INTRO, NO_FILES, PHASE, TempDirTest, crlf, read_file,
                     run_redirected, write_file)

CHANGED = b"one\r\n*\\ A       01\r\ntwo\r\n"
NO_MATCH = crlf(INTRO + [PHASE, b" " * 27, b" ", NO_FILES])


def slash_note(specification):
    return (b"modscout: " + specification +
            b': a "/" is part of the name here and matches no file;\n'
            b"modscout: directories are named with \"\\\", as in 'SUB\\*.PRG'\n")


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


class ShortOptions(TempDirTest):
    def test_h_and_v_alone_answer_as_the_long_options(self):
        for short, long in (("-h", "--help"), ("-V", "--version")):
            with self.subTest(option=short):
                run = run_redirected([short], stdin=b"", cwd=self.dir)
                self.assertEqual(run.returncode, 0)
                self.assertEqual(run.stdout, run_redirected([long], cwd=self.dir).stdout)
                self.assertEqual(run.stderr, b"")
                self.assertEqual(self.listing(), [])

    def test_help_names_the_short_options(self):
        help_text = run_redirected(["-h"], cwd=self.dir).stdout
        self.assertIn(b"  -h, --help ", help_text)
        self.assertIn(b"  -V, --version ", help_text)

    def test_anything_else_is_a_file_specification(self):
        write_file(self.dir, "A.PRG", CHANGED)
        for args in (["-H"], ["-v"], ["-h", "x"], ["-V", "x"], ["-hV"], ["-h "], ["--h"]):
            with self.subTest(args=args):
                run = run_redirected(args, stdin=b"q", cwd=self.dir)
                self.assertEqual(run.stdout, crlf(INTRO))
                self.assertEqual(run.returncode, 0)
                self.assertEqual(self.listing(), ["A.PRG"])


class SlashInTheFileSpecification(TempDirTest):
    """The built-in interpreter takes no switches: a "/" is part of the name,
    so the file specification matches nothing, and a note says how directories
    are named."""

    def setUp(self):
        super().setUp()
        # Enough program files that a wide listing would differ from a long one.
        self.names = [f"P{i}.PRG" for i in range(12)]
        for name in self.names:
            write_file(self.dir, name, CHANGED)
        write_file(self.dir, "SUB/A.PRG", CHANGED)

    def test_a_slash_matches_nothing_and_is_noted(self):
        for spec in ("*.PRG/W", "*.prg/p", "/W", "SUB/*.PRG", "SUB/A.PRG", "*.PRG/"):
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
        outside = tempfile.mkdtemp(prefix="modscout-e2e-comspec-")
        self.addCleanup(shutil.rmtree, outside, True)
        log = os.path.join(outside, "args")
        script = write_file(outside, "comspec.sh",
                            b'#!/bin/sh\nprintf "%s\\n" "$@" >> "' + log.encode() + b'"\n')
        os.chmod(script, stat.S_IRWXU)
        run = run_redirected(["*.PRG/W"], stdin=b"x", cwd=self.dir, env={"COMSPEC": script})
        self.assertEqual(run.returncode, 0)
        self.assertEqual(read_file(outside, "args").split(b"\n")[:2],
                         [b"/C", b"DIR *.PRG/W  > FILETEMP.001"])
        # The note speaks of the built-in interpreter only.
        self.assertNotIn(b'a "/" is part of the name', run.stderr)


if __name__ == "__main__":
    unittest.main()
