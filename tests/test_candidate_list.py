"""The candidate list: the listing command, the no-files answer, the names
taken from listings of several layouts."""

import os
import shutil
import stat
import tempfile
import unittest

from harness import (DONE, INTRO, NO_FILES, PHASE, TempDirTest, crlf, read_file,
                     run_redirected, write_file)

LISTINGS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "listings")

# An interpreter standing in for COMSPEC: it logs each command line it gets,
# answers DIR with a fixture listing and DEL by deleting the named file.
FAKE_INTERPRETER = """#!/bin/sh
printf '%s|%s\\n' "$1" "$2" >> "{log}"
case "$2" in
  DIR*) cp "{listing}" FILETEMP.001 ;;
  DEL\\ *) rm -f -- "${{2#DEL }}" ;;
esac
"""


class CandidateList(TempDirTest):
    def setUp(self):
        super().setUp()
        self.aux = tempfile.mkdtemp(prefix="modscout-aux-")
        self.addCleanup(shutil.rmtree, self.aux, True)
        self.log = os.path.join(self.aux, "commands.log")

    def fake_interpreter(self, listing_bytes):
        fixture = write_file(self.aux, "listing", listing_bytes)
        script = write_file(self.aux, "interp",
                            FAKE_INTERPRETER.format(log=self.log, listing=fixture).encode())
        os.chmod(script, stat.S_IRWXU)
        return script

    def commands(self):
        with open(self.log) as f:
            return f.read().splitlines()

    def run_with_listing(self, listing_bytes, file_spec="*.prg"):
        script = self.fake_interpreter(listing_bytes)
        # Names that would not open keep the run short: the report phase then
        # stops at the first candidate, leaving FILETEMP.002 for inspection.
        return run_redirected([file_spec], stdin=b"x", cwd=self.dir, env={"COMSPEC": script})

    def test_candidates_from_listing_layouts(self):
        cases = {
            "dos3.lst": [b"CUSTEDIT.PRG", b"AB.PRG", b"ORDPOST.PRG"],
            "dos6.lst": [b"CUSTEDIT.PRG", b"INVOICES.PRG"],
        }
        for fixture, names in cases.items():
            with self.subTest(fixture=fixture):
                with open(os.path.join(LISTINGS, fixture), "rb") as f:
                    run = self.run_with_listing(f.read())
                self.assertEqual(run.returncode, 0)
                self.assertIn(b"File not found in module MODSCOUT", run.stdout)
                self.assertEqual(read_file(self.dir, "FILETEMP.002"), crlf(names))
                self.assertEqual(self.commands(),
                                 ["/C|DIR *.PRG  > FILETEMP.001", "/C|DEL FILETEMP.001"])
                os.remove(os.path.join(self.dir, "FILETEMP.002"))
                os.remove(self.log)

    def test_listing_length_threshold(self):
        entry = b"AB       PRG      120   3-17-89   4:05p\r\n"
        for size, names_file in ((71, True), (70, False)):
            with self.subTest(size=size):
                listing = entry + b"x" * (size - len(entry) - 2) + b"\r\n"
                self.assertEqual(len(listing), size)
                run = self.run_with_listing(listing)
                if names_file:
                    self.assertEqual(read_file(self.dir, "FILETEMP.002"), b"AB.PRG\r\n")
                    os.remove(os.path.join(self.dir, "FILETEMP.002"))
                else:
                    self.assertTrue(run.stdout.endswith(b" \r\n" + NO_FILES + b"\r\n"))
                    self.assertEqual(self.listing(), [])
                os.remove(self.log)

    def test_long_listing_without_program_files(self):
        listing = crlf([b"", b" Volume in drive C has no label", b" Directory of  C:\\",
                        b"", b"NOTES    TXT      999   3-17-89   4:05p",
                        b"        1 File(s)  12345678 bytes free"])
        run = self.run_with_listing(listing)
        self.assertEqual(run.returncode, 0)
        self.assertTrue(run.stdout.endswith(b"Line Change Finder All Done\r\n"))
        self.assertEqual(self.listing(), [])

    def test_tail_words_reach_the_listing_command(self):
        run = self.run_with_listing(b"", file_spec="a*.prg  ")
        self.assertEqual(run.returncode, 0)
        self.assertEqual(self.commands()[0], "/C|DIR A*.PRG   > FILETEMP.001")


class BuiltInListing(TempDirTest):
    def test_no_files_path(self):
        write_file(self.dir, "NOTES.TXT", b"x")
        run = run_redirected(["*.prg"], stdin=b"x", cwd=self.dir)
        self.assertEqual(run.stdout, crlf(INTRO + [PHASE, b" " * 27, b" ", NO_FILES]))
        self.assertEqual(run.returncode, 0)
        self.assertEqual(self.listing(), ["NOTES.TXT"])

    def test_names_of_any_case_are_found(self):
        write_file(self.dir, "lower.prg", b"*\\ LOWER001 00\r\n")
        write_file(self.dir, "Mixed.Prg", b"no change\r\n")
        run = run_redirected(["*.prg"], stdin=b"x", cwd=self.dir)
        self.assertEqual(run.returncode, 0)
        self.assertIn(b"Processing File - LOWER.PRG", run.stdout)
        self.assertIn(b"Processing File - MIXED.PRG", run.stdout)
        self.assertEqual(self.listing(), ["LOWER.TXT", "Mixed.Prg", "lower.prg"])

    def test_only_files_whose_extension_is_prg_are_read(self):
        # Every file holds a change, so each one read would get a report.
        changed = b"first\r\n*\\ PROG0901 01 01/02/03 AB what changed\r\nchanged\r\n"
        programs = {"real.prg": b"REAL", "X.PRG": b"X", "customer_edit.prg": b"CUSTOM~1"}
        others = ["a.prgx", "ORDPOST.PRG~", "ordpost.prg_old", "notes.text"]
        reports = ["CUSTOM~1.TXT", "REAL.TXT", "X.TXT"]
        for file_spec in ("*.PRG", "*.pr?", "*.*"):
            with self.subTest(file_spec=file_spec):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                for name in list(programs) + others:
                    write_file(self.dir, name, changed)
                run = run_redirected([file_spec], stdin=b"x", cwd=self.dir)
                self.assertEqual(run.returncode, 0)
                self.assertIn(DONE, run.stdout)
                self.assertEqual(run.stdout.count(b"Processing File - "), len(programs))
                self.assertEqual(self.listing(), sorted(list(programs) + others + reports))
                for base in programs.values():
                    report = read_file(self.dir, base.decode() + ".TXT")
                    self.assertTrue(report.startswith(b" \r\nFilename - " + base + b".PRG\r\n"))
                for name in others:
                    self.assertEqual(read_file(self.dir, name), changed)

    def test_file_specification_longer_than_the_command_line(self):
        write_file(self.dir, "A.PRG", b"x\r\n")
        for file_spec, refused in (("A" * 104, False), ("A" * 105, True)):
            with self.subTest(length=len(file_spec)):
                run = run_redirected([file_spec], stdin=b"x", cwd=self.dir)
                self.assertEqual(run.returncode, 0)
                self.assertEqual(b"Illegal function call in module MODSCOUT" in run.stdout,
                                 refused)
                self.assertEqual(self.listing(), ["A.PRG"])

    def test_shell_characters_run_nothing(self):
        write_file(self.dir, "A.PRG", b"x\r\n")
        for file_spec in ("*.prg;touch pwned", "*.prg|touch pwned", "$(touch pwned)",
                     "`touch pwned`", "*.prg&&touch pwned"):
            with self.subTest(file_spec=file_spec):
                run = run_redirected([file_spec], stdin=b"x", cwd=self.dir)
                self.assertEqual(run.returncode, 0)
                self.assertEqual(self.listing(), ["A.PRG"])


if __name__ == "__main__":
    unittest.main()
