"""A file under a report's name that the user wrote herself is never
replaced or deleted, and a report is no easier to read than its program
file."""

import os
import stat
import unittest

from harness import DONE, TempDirTest, read_file, run_redirected, write_file
from reports import preamble

ONE_CHANGE = b"one\r\n*\\ PROG0901 01 fix\r\ntwo\r\nthree\r\n"
NO_CHANGE = b"no change here\r\n"
PATH_FILE_ACCESS = b"\r\nPath/File access error in module MODSCOUT at address 0003:006D\r\n"


def note_for(name):
    return ("modscout: %s: not a change report, so it is left as it is; rename it and run "
            "again to have the change report written\n" % name).encode()


class TheUsersOwnFile(TempDirTest):
    def run_finder(self, umask=None):
        def set_umask():
            if umask is not None:
                os.umask(umask)
        return run_redirected(["*.prg"], stdin=b"x", cwd=self.dir, preexec_fn=set_umask)

    def test_only_the_programs_own_files_are_replaced_or_deleted(self):
        # what stands under the report's name, with and without a change in
        # the program file: the program's own (replaced, or deleted) or not.
        start = b" \r\nFilename - "
        cases = [
            ("empty", b"", True),
            ("a whole report of another run", preamble("TODO.PRG") + b"old\r\n" * 300, True),
            ("a report cut short", start + b"TO", True),
            ("the report's first bytes only", start[:1], True),
            ("its first line only", start[:3], True),
            ("the user's notes", b"call the customer\n", False),
            ("almost a report", b" \r\nFilename ~ TODO.PRG\r\n", False),
            ("one blank", b" ", True),
            ("a blank and LF", b" \n", False),
        ]
        for label, bytes_there, own in cases:
            for program in (ONE_CHANGE, NO_CHANGE):
                with self.subTest(label, change=program == ONE_CHANGE):
                    self.setUp()
                    write_file(self.dir, "TODO.PRG", program)
                    path = write_file(self.dir, "TODO.TXT", bytes_there)
                    os.utime(path, ns=(1_000_000_000, 2_000_000_000))
                    before = os.stat(path)
                    run = self.run_finder()
                    if own:
                        self.assertIn(DONE, run.stdout)
                        self.assertEqual(run.stderr, b"")
                        if program == ONE_CHANGE:
                            self.assertTrue(read_file(self.dir, "TODO.TXT").startswith(
                                preamble("TODO.PRG")))
                        else:
                            self.assertFalse(os.path.exists(path))
                        continue
                    self.assertTrue(run.stdout.endswith(PATH_FILE_ACCESS), run.stdout)
                    self.assertEqual(run.stderr, note_for("TODO.TXT"))
                    self.assertEqual(read_file(self.dir, "TODO.TXT"), bytes_there)
                    after = os.stat(path)
                    self.assertEqual((after.st_mode, after.st_mtime_ns, after.st_ctime_ns),
                                     (before.st_mode, before.st_mtime_ns, before.st_ctime_ns))

    def test_a_refusal_stops_the_run_at_that_report(self):
        # The reports before it are written, the list is left as after any
        # error, nothing after it is made; the name is the user's own.
        write_file(self.dir, "A.PRG", ONE_CHANGE)
        write_file(self.dir, "notes.prg", NO_CHANGE)
        write_file(self.dir, "notes.txt", b"my own notes\r\n")
        write_file(self.dir, "Z.PRG", ONE_CHANGE)
        run = self.run_finder()
        self.assertTrue(run.stdout.endswith(PATH_FILE_ACCESS), run.stdout)
        self.assertEqual(run.stderr, note_for("notes.txt"))
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["A.PRG", "A.TXT", "FILETEMP.002", "Z.PRG", "notes.prg", "notes.txt"])
        self.assertEqual(read_file(self.dir, "notes.txt"), b"my own notes\r\n")
        self.assertTrue(read_file(self.dir, "A.TXT").startswith(preamble("A.PRG")))

    def test_a_report_takes_its_program_files_permissions(self):
        # program file mode, umask, mode of an old report there (None: none),
        # the report's mode afterwards.
        cases = [
            (0o600, 0o022, None, 0o600),
            (0o644, 0o022, None, 0o644),
            (0o640, 0o022, None, 0o640),
            (0o666, 0o022, None, 0o644),
            (0o644, 0o077, None, 0o600),
            (0o755, 0o022, None, 0o644),  # only the read and write bits
            (0o600, 0o022, 0o644, 0o600),  # an old report wider: narrowed
            (0o644, 0o022, 0o600, 0o600),  # never widened
            (0o640, 0o027, 0o666, 0o640),
        ]
        for program_mode, umask, old_mode, expected in cases:
            with self.subTest(program=oct(program_mode), umask=oct(umask), old=old_mode):
                self.setUp()
                program = write_file(self.dir, "A.PRG", ONE_CHANGE)
                os.chmod(program, program_mode)
                if old_mode is not None:
                    os.chmod(write_file(self.dir, "A.TXT", preamble("A.PRG")), old_mode)
                run = self.run_finder(umask)
                self.assertIn(DONE, run.stdout)
                mode = stat.S_IMODE(os.stat(os.path.join(self.dir, "A.TXT")).st_mode)
                self.assertEqual(oct(mode), oct(expected))

    def test_a_linked_program_files_report_takes_the_permissions_of_what_it_names(self):
        private = os.path.join(self.dir, "private")
        os.mkdir(private, 0o700)
        secret = write_file(private, "SECRET.PRG", ONE_CHANGE)
        os.chmod(secret, 0o600)
        shared = os.path.join(self.dir, "shared")
        os.mkdir(shared)
        os.symlink(secret, os.path.join(shared, "LEAK.PRG"))
        run = run_redirected(["*.prg"], stdin=b"x", cwd=shared, preexec_fn=lambda: os.umask(0o022))
        self.assertIn(DONE, run.stdout)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(shared, "LEAK.TXT")).st_mode), 0o600)


if __name__ == "__main__":
    unittest.main()
