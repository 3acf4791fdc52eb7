"""Whole runs: the reports written for program files, byte for byte."""

import os
import re
import time
import unittest

from harness import (DONE, INTRO, PHASE, TempDirTest, crlf, read_file, run_redirected,
                     write_file)
from reports import heading, marked, plain, preamble


def lines(count, prefix=b"line"):
    return [prefix + str(i).encode() for i in range(1, count + 1)]


def header(count_field, rest=b" 01/02/03 AB what changed"):
    """A change header whose columns 13 and 14 hold count_field."""
    assert len(count_field) == 2
    return b"*\\ PROG0901 " + count_field + rest


class ReportRun(TempDirTest):
    def run_finder(self, file_spec="*.prg", key=b"x"):
        run = run_redirected([file_spec], stdin=key, cwd=self.dir)
        self.assertEqual(run.returncode, 0)
        return run

    def program(self, name, text_lines, line_end=b"\r\n"):
        write_file(self.dir, name, b"".join(line + line_end for line in text_lines))

    def assertReport(self, name, expected_body):
        prg = name[:-3] + "PRG"
        self.assertEqual(read_file(self.dir, name), preamble(prg) + expected_body)


class ChangeBlocks(ReportRun):
    def test_header_on_line_five_with_two_changes(self):
        text = lines(12)
        text[4] = header(b"02")
        self.program("A.PRG", text)
        run = self.run_finder()
        self.assertReport("A.TXT", heading(b"5", text[1:4]) + marked(*text[4:7]) +
                          plain(*text[7:10]))
        self.assertEqual(self.listing(), ["A.PRG", "A.TXT"])
        self.assertTrue(run.stdout.startswith(crlf(INTRO + [PHASE, b" " * 27])))
        self.assertTrue(run.stdout.endswith(
            b"Processing File - A.PRG" + b" " * 11 + b"\r\n" + DONE + b"\r\n"))

    def test_count_fields(self):
        cases = [
            (b" 2", 2), (b"2 ", 2), (b"02", 2), (b" 0", 0), (b"AB", 0),
            (b"-1", -1), (b".5", 0.5), (b"1%", 1),
        ]
        for field, count in cases:
            with self.subTest(field=field):
                text = lines(4) + [header(field)] + lines(8, b"after")
                self.program("A.PRG", text)
                self.run_finder()
                end = 5 + count + 3
                body = heading(b"5", text[1:4])
                for number, line in enumerate(text[4:], start=1 + 4):
                    if number <= end - 3:
                        body += marked(line)
                    elif number <= end:
                        body += plain(line)
                self.assertReport("A.TXT", body)

    def test_header_alone_and_short_headers(self):
        for head in (b"*\\", b"*\\ short"):
            with self.subTest(head=head):
                text = lines(4) + [head] + lines(5, b"after")
                self.program("A.PRG", text)
                self.run_finder()
                self.assertReport("A.TXT", heading(b"5", text[1:4]) + marked(head) +
                                  plain(*text[5:8]))

    def test_not_headers(self):
        text = [b" *\\ PROG0901 02", b"\\* PROG0901 02", b"*/ PROG0901 02", b"x"]
        self.program("A.PRG", text)
        self.run_finder()
        self.assertEqual(self.listing(), ["A.PRG"])

    def test_lines_before_an_early_header_are_its_own_files(self):
        # The three lines before a header come from its own file, empty where
        # it has none; the file before it leaves nothing behind.
        earlier = [b"SECRET-%d from A" % i for i in range(1, 8)]
        own = [b"b1", b"b2", b"b3"]
        for line in (1, 2, 3, 4):
            with self.subTest(header_on_line=line):
                text = own[:line - 1] + [header(b"01"), b"after1", b"after2", b"after3"]
                self.program("A.PRG", earlier)
                self.program("B.PRG", text)
                self.run_finder()
                before = [b""] * (4 - line) + own[:line - 1]
                self.assertReport("B.TXT", heading(str(line).encode(), before) +
                                  marked(*text[line - 1:line + 1]) +
                                  plain(*text[line + 1:line + 4]))
                self.assertNotIn(b"SECRET", read_file(self.dir, "B.TXT"))
                self.assertEqual(self.listing(), ["A.PRG", "B.PRG", "B.TXT"])

    def test_header_on_line_one_of_first_and_later_file(self):
        first = [header(b"01"), b"a2", b"a3", b"a4", b"a5", b"a6", b"a7"]
        later = [header(b"00"), b"b2"]
        self.program("A.PRG", first)
        self.program("B.PRG", later)
        self.run_finder()
        self.assertReport("A.TXT", heading(b"1", [b"", b"", b""]) +
                          marked(first[0], first[1]) + plain(*first[2:5]))
        self.assertReport("B.TXT", heading(b"1", [b"", b"", b""]) + marked(later[0]) +
                          plain(later[1]))

    def test_two_headers_three_lines_apart(self):
        text = lines(12)
        text[3] = header(b"02")  # line 4
        text[6] = header(b"01")  # line 7
        self.program("A.PRG", text)
        self.run_finder()
        self.assertReport(
            "A.TXT",
            heading(b"4", text[0:3]) + marked(*text[3:6]) +
            heading(b"7", text[3:6]) + marked(*text[6:8]) + plain(*text[8:11]))

    def test_count_past_the_end(self):
        text = lines(3) + [header(b"09"), b"last"]
        self.program("A.PRG", text)
        self.run_finder()
        self.assertReport("A.TXT", heading(b"4", text[0:3]) + marked(text[3], b"last"))

    def test_line_number_form(self):
        text = lines(1233) + [header(b"00")]
        self.program("A.PRG", text)
        self.run_finder()
        self.assertReport("A.TXT", heading(b"1234", text[1230:1233]) + marked(text[1233]))


class FileBytes(ReportRun):
    def test_line_ends_of_either_kind_end_lines(self):
        # LF alone, CR alone and CR LF each end a line; an LF right after a
        # CR goes with it, but not across a NUL.
        data = header(b"00") + b"\nsecond\r*\\ PROG0901 01\r\nthird\r\x00\nfourth\n"
        write_file(self.dir, "A.PRG", data)
        self.run_finder()
        self.assertReport("A.TXT", heading(b"1", [b"", b"", b""]) + marked(header(b"00")) +
                          b"second\r\n" + heading(b"3", [b"", header(b"00"), b"second"]) +
                          marked(b"*\\ PROG0901 01", b"third") + b"\r\nfourth\r\n")

    def test_ctrl_z_ends_the_file(self):
        write_file(self.dir, "A.PRG", b"a\r\n\x1a" + header(b"00") + b"\r\n")
        write_file(self.dir, "B.PRG", b"b1\r\n" + header(b"00") + b"\r\nb3\x1ab4\r\nb5\r\n")
        self.run_finder()
        self.assertEqual(self.listing(), ["A.PRG", "B.PRG", "B.TXT"])
        self.assertReport("B.TXT", heading(b"2", [b"", b"", b"b1"]) +
                          marked(header(b"00")) + plain(b"b3"))

    def test_nul_bytes_are_dropped(self):
        write_file(self.dir, "A.PRG", b"a\x00b\r\n*\x00\\ PROG0901 0\x001\r\nc\x00\r\n")
        self.run_finder()
        self.assertReport("A.TXT", heading(b"2", [b"", b"", b"ab"]) +
                          marked(header(b"01", b""), b"c"))


class ReportFiles(ReportRun):
    def test_no_change_and_empty_files_leave_no_report(self):
        self.program("PLAIN.PRG", lines(20))
        write_file(self.dir, "EMPTY.PRG", b"")
        write_file(self.dir, "OLD.PRG", b"x\r\n")
        write_file(self.dir, "OLD.TXT", b" \r\nFilename - OLD.PRG\r\n" + b"old report " * 500)
        run = self.run_finder()
        self.assertEqual(self.listing(), ["EMPTY.PRG", "OLD.PRG", "PLAIN.PRG"])
        self.assertTrue(run.stdout.endswith(DONE + b"\r\n"))

    def test_existing_report_is_overwritten(self):
        write_file(self.dir, "A.TXT", b" \r\nFilename - A.PRG\r\n" + b"z" * 5000)
        text = lines(4) + [header(b"00")]
        self.program("A.PRG", text)
        self.run_finder()
        self.assertReport("A.TXT", heading(b"5", text[1:4]) + marked(text[4]))

    def test_work_files_are_gone_and_other_files_untouched(self):
        self.program("A.PRG", [header(b"00")])
        write_file(self.dir, "NOTES.DOC", b"keep")
        self.run_finder()
        self.assertEqual(self.listing(), ["A.PRG", "A.TXT", "NOTES.DOC"])

    def test_only_first_word_of_the_tail_counts(self):
        self.program("A.PRG", [header(b"00")])
        self.program("B.PRG", [header(b"00")])
        run = run_redirected(["a.prg", "b.prg"], stdin=b"x", cwd=self.dir)
        self.assertEqual(run.returncode, 0)
        self.assertEqual(self.listing(), ["A.PRG", "A.TXT", "B.PRG"])


LOCATION = rb"[0-9A-F]{4}:[0-9A-F]{4}"


class Failures(ReportRun):
    def assertErrorReport(self, run, message):
        match = re.search(rb"\r\n\r\n" + message + rb" in module MODSCOUT at address (" +
                          LOCATION + rb")\r\n$", run.stdout)
        self.assertIsNotNone(match, run.stdout[-300:])
        return match.group(1)

    def test_missing_program_file(self):
        # A file specification naming a subdirectory: its names are looked up here.
        write_file(self.dir, "SUB/A.PRG", header(b"00") + b"\r\n")
        run = self.run_finder("sub\\*.prg")
        where = self.assertErrorReport(run, b"File not found")
        self.assertEqual(self.listing(), ["FILETEMP.002", "SUB"])
        self.assertTrue(where.startswith(b"0003:"))
        again = self.assertErrorReport(self.run_finder("sub\\*.prg"), b"File not found")
        self.assertEqual(where, again)

    def test_directory_named_like_a_program_file(self):
        os.mkdir(os.path.join(self.dir, "X.PRG"))
        run = self.run_finder()
        self.assertErrorReport(run, b"Path/File access error")
        self.assertEqual(self.listing(), ["FILETEMP.002", "X.PRG"])

    def test_report_that_cannot_be_written(self):
        self.program("A.PRG", [header(b"00")])
        self.program("B.PRG", [header(b"00")])
        report = write_file(self.dir, "B.TXT", b"old")
        os.chmod(report, 0o444)
        run = self.run_finder()
        self.assertErrorReport(run, b"Path/File access error")
        self.assertEqual(read_file(self.dir, "B.TXT"), b"old")
        # The report finished before the failure stays.
        self.assertReport("A.TXT", heading(b"1", [b"", b"", b""]) + marked(header(b"00")))

    def test_type_mismatch_keeps_what_was_written(self):
        text = lines(2) + [header(b" %")]
        self.program("A.PRG", text)
        run = self.run_finder()
        self.assertErrorReport(run, b"Type mismatch")
        self.assertEqual(read_file(self.dir, "A.TXT"), preamble("A.PRG"))
        self.assertIn("FILETEMP.002", self.listing())


if __name__ == "__main__":
    unittest.main()


class BuiltAhead(TempDirTest):
    """Large program files have their reports built on worker threads ahead
    of the program where three processors or more are there; on one
    processor every report is built in its turn. Both give the same. (On a
    machine of fewer processors both runs build in their turn, and still
    must agree.)"""

    def leaves(self, one_processor):
        # The program files an hour old: one written just now is never read
        # ahead.
        hour_ago = time.time() - 3600
        for name in os.listdir(self.dir):
            if name.endswith(".TXT"):
                os.unlink(os.path.join(self.dir, name))
            elif name.endswith(".PRG"):
                os.utime(os.path.join(self.dir, name), (hour_ago, hour_ago))
        preexec = (lambda: os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})) \
            if one_processor else None
        proc = run_redirected(["*.PRG"], stdin=b"x", cwd=self.dir, timeout=120,
                              preexec_fn=preexec)
        reports = {name: read_file(self.dir, name) for name in sorted(os.listdir(self.dir))
                   if name.endswith(".TXT")}
        return proc.stdout, proc.stderr, reports

    def test_reports_built_ahead_are_the_ones_built_in_turn(self):
        body = [b"plain line %d of the program" % i for i in range(800)]
        for i in range(40):
            text = list(body)
            text[3 + i] = header(b"%02d" % (i % 7))
            text[500] = header(b"01")
            if i == 30:
                text[700] = b"a\x00b\nc\n\r" + b"L" * 100
            write_file(self.dir, "P%03d.PRG" % i, crlf(text))
        write_file(self.dir, "Q000.PRG", b"x\r\n" * 10000 + crlf([header(b" %")]))
        write_file(self.dir, "Q001.PRG", crlf(body))
        one = self.leaves(one_processor=True)
        self.assertIn(b"Type mismatch", one[0])
        # The run ends at Q000's count: its report holds what was written.
        self.assertEqual(sorted(one[2]), ["P%03d.TXT" % i for i in range(40)] + ["Q000.TXT"])
        for _ in range(3):
            self.assertEqual(self.leaves(one_processor=False), one)

    def test_a_line_too_long_is_judged_alike_built_ahead_or_in_turn(self):
        """A line too long stops the report at the same line, with the same
        note, whether its body is built ahead or in its turn, wherever in
        its 64 KB blocks it grows too long."""
        body = crlf([b"plain line %d of the program" % i for i in range(800)])
        for i in range(20):
            write_file(self.dir, "P%03d.PRG" % i, body)
        for feed_at in (40000, 70000):
            write_file(self.dir, "Q000.PRG", b"x\n" + b"a" * feed_at + b"\n" + b"b" * 80000)
            one = self.leaves(one_processor=True)
            self.assertIn(b"Illegal function call", one[0])
            self.assertIn(b"Q000.PRG line 2: the line is 32767 characters or longer", one[1])
            self.assertEqual(self.leaves(one_processor=False), one)
