"""Whole runs on a shared machine: nothing outside the start directory is
written, created or deleted, a file specification never redirects, a
listing cut short is never taken for a whole one, and special files never
make a run wait."""

import os
import resource
import shutil
import signal
import socket
import tempfile

from harness import (DONE, NO_FILES, TempDirTest, read_file, run_redirected,
                     write_file)

# A hung run is stopped by this guard; the runs themselves take a fraction.
GUARD = 5

PATH_FILE_ACCESS = b"\r\nPath/File access error in module MODSCOUT at address "
FILE_NOT_FOUND = b"\r\nFile not found in module MODSCOUT at address "


def program_with_a_change():
    text = [b"line%d" % i for i in range(1, 13)]
    text[4] = b"*\\ PROG0901 02 01/02/03 AB what changed"
    return b"".join(line + b"\r\n" for line in text)


class SafetyRun(TempDirTest):
    def setUp(self):
        super().setUp()
        self.other = tempfile.mkdtemp(prefix="modscout-other-")
        self.addCleanup(shutil.rmtree, self.other, True)

    def run_finder(self, file_spec="*.PRG", env=None):
        run = run_redirected([file_spec], stdin=b"x", cwd=self.dir, env=env, timeout=GUARD)
        self.assertEqual(run.returncode, 0)
        return run

    def fresh_directory(self):
        shutil.rmtree(self.dir)
        os.mkdir(self.dir)


class NothingOutsideIsWritten(SafetyRun):
    def test_links_out_of_the_start_directory(self):
        # name in the start directory -> file in the other directory, and
        # whether the run refuses it. A report that is a link is refused; a
        # work file left as a link, dangling or not, is removed as an entry
        # before the run uses the name, and the run then makes its own.
        cases = [
            ("B.TXT", "v.txt", True),
            ("FILETEMP.001", "new1", False),
            ("FILETEMP.002", "new2", False),
            ("FILETEMP.001", "short", False),
        ]
        for name, target, refused in cases:
            with self.subTest(name=name, target=target):
                self.fresh_directory()
                write_file(self.dir, "B.PRG", program_with_a_change())
                for existing in ("v.txt", "short"):
                    write_file(self.other, existing, b"outside")
                os.symlink(os.path.join(self.other, target), os.path.join(self.dir, name))
                run = self.run_finder()
                if refused:
                    self.assertIn(PATH_FILE_ACCESS, run.stdout)
                    self.assertNotIn(DONE, run.stdout)
                    self.assertTrue(os.path.lexists(os.path.join(self.dir, name)))
                else:
                    self.assertIn(DONE, run.stdout)
                    self.assertEqual(run.stderr, b"")
                    self.assertEqual(sorted(os.listdir(self.dir)), ["B.PRG", "B.TXT"])
                self.assertEqual(sorted(os.listdir(self.other)), ["short", "v.txt"])
                for existing in ("v.txt", "short"):
                    self.assertEqual(read_file(self.other, existing), b"outside")


class SpecificationNeverRedirects(SafetyRun):
    def test_redirection_characters_are_part_of_the_name(self):
        for file_spec in ["*.PRG>A.PRG", "*.PRG>>B.PRG", "*.PRG<A.PRG", "*.PRG|B.PRG", ">A.PRG"]:
            with self.subTest(file_spec=file_spec):
                self.fresh_directory()
                write_file(self.dir, "A.PRG", program_with_a_change())
                write_file(self.dir, "B.PRG", b"program b\r\n")
                run = self.run_finder(file_spec)
                self.assertIn(NO_FILES, run.stdout)
                self.assertEqual(read_file(self.dir, "A.PRG"), program_with_a_change())
                self.assertEqual(read_file(self.dir, "B.PRG"), b"program b\r\n")
                self.assertEqual(self.listing(), ["A.PRG", "B.PRG"])

    def test_an_external_interpreter_gets_the_line_unchanged(self):
        log = os.path.join(self.other, "log")
        script = write_file(self.other, "interp",
                            b'#!/bin/sh\nprintf "%s|%s\\n" "$1" "$2" >> "' + log.encode() + b'"\n')
        os.chmod(script, 0o755)
        self.run_finder("*.PRG>A.PRG", env={"COMSPEC": script})
        with open(log, "rb") as f:
            self.assertEqual(f.read().splitlines()[0], b"/C|DIR *.PRG>A.PRG  > FILETEMP.001")


class ListingCutShort(SafetyRun):
    def run_within(self, file_size_limit):
        def limit():
            # The child alone: a write past the limit then fails as on a
            # full disk instead of ending the process.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE,
                               (file_size_limit, resource.RLIM_INFINITY))
        return run_redirected(["*.PRG"], stdin=b"x", cwd=self.dir, timeout=GUARD,
                              preexec_fn=limit)

    def test_a_listing_that_does_not_fit_ends_the_run_with_the_error_report(self):
        names = ["P%04d.PRG" % i for i in range(250)]
        for limit in (4096, 0):  # the disk fills while listing; it is full already
            with self.subTest(limit=limit):
                self.fresh_directory()
                for name in names:
                    write_file(self.dir, name, b"plain line\r\n")
                run = self.run_within(limit)
                self.assertEqual(run.returncode, 0)
                self.assertIn(b"Insufficient disk space\r\n", run.stdout)
                self.assertIn(FILE_NOT_FOUND, run.stdout)
                self.assertNotIn(DONE, run.stdout)
                self.assertNotIn(NO_FILES, run.stdout)
                self.assertEqual(run.stderr, b"modscout: FILETEMP.001: File too large; the "
                                             b"command's output did not fit and was taken away\n")
                self.assertEqual(self.listing(), names)
        # With room enough the same files all get processed.
        run = self.run_finder()
        self.assertIn(DONE, run.stdout)
        self.assertEqual(run.stdout.count(b"Processing File - "), 250)


class SpecialFiles(SafetyRun):
    def socket(self, path):
        """A UNIX socket bound at `path`, as a server leaves one."""
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(sock.close)
        sock.bind(path)

    def held_fifo(self, path):
        """A FIFO held open by a writer that writes nothing: a read of it
        would wait for ever."""
        os.mkfifo(path)
        holder = os.open(path, os.O_RDWR)
        self.addCleanup(os.close, holder)

    def test_a_program_file_that_is_no_regular_file_ends_the_run_at_its_turn(self):
        fifo_outside = os.path.join(self.other, "fifo")
        cases = [
            ("FIFO held by a writer", self.held_fifo, "a FIFO"),
            ("FIFO through a link", lambda path: os.symlink(fifo_outside, path), "a FIFO"),
            ("UNIX socket", lambda path: self.socket(path), "a socket"),
            ("/dev/null through a link",
             lambda path: os.symlink("/dev/null", path), "a character device"),
        ]
        self.held_fifo(fifo_outside)
        for label, make, kind in cases:
            with self.subTest(label):
                self.fresh_directory()
                write_file(self.dir, "A.PRG", program_with_a_change())
                make(os.path.join(self.dir, "B.PRG"))
                write_file(self.dir, "C.PRG", program_with_a_change())
                run = self.run_finder()
                self.assertIn(b"Processing File - B.PRG", run.stdout)
                self.assertIn(PATH_FILE_ACCESS, run.stdout)
                self.assertNotIn(DONE, run.stdout)
                self.assertEqual(run.stderr,
                                 b"modscout: B.PRG: is %s, not a regular file\n" % kind.encode())
                self.assertTrue(os.path.exists(os.path.join(self.dir, "A.TXT")))
                self.assertFalse(os.path.lexists(os.path.join(self.dir, "C.TXT")))

    def test_special_files_as_outputs_are_refused_at_once(self):
        # name -> how the run ends; each name a FIFO with a reader and
        # without, B.TXT a socket too. The note says what the entry is.
        cases = [
            ("B.TXT", PATH_FILE_ACCESS),
            ("FILETEMP.002", PATH_FILE_ACCESS),
            # Left from before and not removable: the run ends before the listing.
            ("FILETEMP.001", PATH_FILE_ACCESS + b"0002:0012"),
        ]
        kinds = [("FIFO", False), ("FIFO", True)]
        for name, shown in cases:
            for kind, with_reader in kinds + ([("socket", False)] if name == "B.TXT" else []):
                with self.subTest(name=name, kind=kind, with_reader=with_reader):
                    self.fresh_directory()
                    write_file(self.dir, "B.PRG", program_with_a_change())
                    path = os.path.join(self.dir, name)
                    if kind == "socket":
                        self.socket(path)
                    else:
                        os.mkfifo(path)
                    reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK) if with_reader else None
                    try:
                        run = self.run_finder()
                        if reader is not None:
                            self.assertEqual(os.read(reader, 1), b"", "nothing went in")
                    finally:
                        if reader is not None:
                            os.close(reader)
                    self.assertIn(shown, run.stdout)
                    self.assertNotIn(DONE, run.stdout)
                    self.assertEqual(run.stderr, b"modscout: %s: is a %s, not a regular file\n"
                                     % (name.encode(), kind.encode()))
