"""Whole runs on a shared machine: nothing outside the start directory is
written, created or deleted, a file specification never redirects, a
listing cut short is never taken for a whole one, and special files never
make a run wait."""

import os
import resource
import shutil
import signal
import tempfile
import threading
import time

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
    def fifo(self, name):
        path = os.path.join(self.dir, name)
        os.mkfifo(path)
        return path

    def test_a_fifo_nobody_writes_is_an_empty_program_file(self):
        self.fifo("A.PRG")
        run = self.run_finder()
        self.assertIn(DONE, run.stdout)
        self.assertEqual(self.listing(), ["A.PRG"])

    def test_a_fifo_program_file_is_read_as_a_stream(self):
        # The reference: the same bytes in an ordinary file.
        write_file(self.dir, "A.PRG", program_with_a_change())
        self.run_finder()
        expected = read_file(self.dir, "A.TXT")
        for attempt in range(5):
            with self.subTest(attempt=attempt):
                self.fresh_directory()
                path = self.fifo("A.PRG")
                writer_id = []

                def feed():
                    writer_id.append(threading.get_native_id())
                    with open(path, "wb") as f:  # waits until the run reads
                        f.write(program_with_a_change())

                writer = threading.Thread(target=feed, daemon=True)
                writer.start()
                self.await_writer_in_open(writer_id)
                run = self.run_finder()
                writer.join(GUARD)
                if writer.is_alive():  # let the writer go before failing
                    os.close(os.open(path, os.O_RDONLY | os.O_NONBLOCK))
                self.assertFalse(writer.is_alive())
                self.assertIn(DONE, run.stdout)
                self.assertEqual(read_file(self.dir, "A.TXT"), expected)

    def await_writer_in_open(self, writer_id):
        deadline = time.monotonic() + GUARD
        while not writer_id and time.monotonic() < deadline:
            time.sleep(0.001)
        wchan = "/proc/%d/task/%d/wchan" % (os.getpid(), writer_id[0])
        waiting = ""
        told = False  # "0" means running, or a kernel that does not tell
        while waiting != "wait_for_partner" and time.monotonic() < deadline:
            with open(wchan) as f:
                waiting = f.read().strip()
            told = told or waiting not in ("", "0")
            time.sleep(0.001)
        if not told:
            self.skipTest("this kernel does not tell where a task waits")
        self.assertEqual(waiting, "wait_for_partner")

    def test_fifos_as_outputs_are_refused_at_once(self):
        cases = [
            ("B.TXT", [PATH_FILE_ACCESS]),
            ("FILETEMP.002", [PATH_FILE_ACCESS]),
            # Left from before and not removable: the run ends before the listing.
            ("FILETEMP.001", [PATH_FILE_ACCESS + b"0002:0012"]),
        ]
        for name, shown in cases:
            for with_reader in (False, True):
                with self.subTest(name=name, with_reader=with_reader):
                    self.fresh_directory()
                    write_file(self.dir, "B.PRG", program_with_a_change())
                    path = self.fifo(name)
                    reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK) if with_reader else None
                    try:
                        run = self.run_finder()
                        if reader is not None:
                            self.assertEqual(os.read(reader, 1), b"", "nothing went in")
                    finally:
                        if reader is not None:
                            os.close(reader)
                    for text in shown:
                        self.assertIn(text, run.stdout)
                    self.assertNotIn(DONE, run.stdout)
