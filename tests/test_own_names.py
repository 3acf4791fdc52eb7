"""Whole runs where an output's name leads elsewhere: a name that is only
another file's alias, a file with other hard links, a symbolic link, and
another user's file in a shared directory. None of those files is written,
emptied or deleted; the run either makes a file of the name itself or ends
with the run-time error report and a note saying why."""

import os
import shutil
import tempfile

from harness import (DONE, TempDirTest, become, program_for_user, read_file, run_redirected,
                     write_file)

GUARD = 5

PATH_FILE_ACCESS = b"\r\nPath/File access error in module MODSCOUT at address "
NO_LINKS = b"; modscout does not write through links\n"

# The other user, who plants files, and the user who runs modscout.
HER = 12345
USER = 23456


def program(with_change):
    lines = [b"line%d" % i for i in range(1, 13)]
    if with_change:
        lines[4] = b"*\\ PROG0901 02 01/02/03 AB what changed"
    return b"".join(line + b"\r\n" for line in lines)


# What another user plants: the start of a report, which the run would take
# for one of its own were it not hers.
PLANTED = b" \r\nFilename - ORDPOST.PRG\r\n"


def is_report_of(report, dos_name):
    return (report.startswith(b" \r\nFilename - " + dos_name + b"\r\n")
            and b">>  *\\ PROG0901 02" in report)


class OwnNamesRun(TempDirTest):
    def fresh_directory(self):
        shutil.rmtree(self.dir)
        os.mkdir(self.dir)

    def run_finder(self):
        run = run_redirected(["*.PRG"], stdin=b"x", cwd=self.dir, timeout=GUARD)
        self.assertEqual(run.returncode, 0)
        return run


class AReportNamedByAnAlias(OwnNamesRun):
    def test_the_long_named_file_is_never_written_or_deleted(self):
        # program file, its change, the other file its report's name is the
        # alias of (or its own name in small letters), and the names after.
        cases = [
            ("customer_edit.prg", True, "customer_list.txt",
             ["CUSTOM~1.TXT", "customer_edit.prg", "customer_list.txt"]),
            ("project_a.prg", False, "project_notes.txt", ["project_a.prg", "project_notes.txt"]),
            # The report's name in another case is its own: replaced in place.
            ("a.prg", True, "a.txt", ["a.prg", "a.txt"]),
        ]
        other_bytes = b" \r\nFilename - unrelated\r\n" * 200
        for program_name, with_change, other, names_after in cases:
            with self.subTest(program=program_name, other=other):
                self.fresh_directory()
                write_file(self.dir, program_name, program(with_change))
                write_file(self.dir, other, other_bytes)
                run = self.run_finder()
                self.assertIn(DONE, run.stdout)
                self.assertEqual(run.stderr, b"")
                self.assertEqual(self.listing(), names_after)
                if other == "a.txt":
                    self.assertTrue(is_report_of(read_file(self.dir, other), b"A.PRG"))
                    continue
                self.assertEqual(read_file(self.dir, other), other_bytes)
                if with_change:
                    dos_program = program_name.upper()[:6].encode() + b"~1.PRG"
                    self.assertTrue(is_report_of(read_file(self.dir, "CUSTOM~1.TXT"),
                                                 dos_program))


class AnOutputReachedThroughALink(OwnNamesRun):
    def setUp(self):
        super().setUp()
        self.outside = tempfile.mkdtemp(prefix="modscout-outside-")
        self.addCleanup(shutil.rmtree, self.outside, True)

    def test_is_refused_and_the_note_says_why(self):
        important = b"important\r\n" * 100

        def hard_link_outside(name):
            target = write_file(self.outside, "important", important)
            os.link(target, os.path.join(self.dir, name))
            return lambda: read_file(self.outside, "important")

        def hard_link_to_program(name):
            os.link(os.path.join(self.dir, "BIG.PRG"), os.path.join(self.dir, name))
            return lambda: read_file(self.dir, "BIG.PRG")

        def symbolic_link_outside(name):
            target = write_file(self.outside, "important", important)
            os.symlink(target, os.path.join(self.dir, name))
            return lambda: read_file(self.outside, "important")

        # program file, the report's name, how it is linked, what the linked
        # file must still hold, and the note.
        cases = [
            ("REPORTS.PRG", "REPORTS.TXT", hard_link_outside, important,
             b"modscout: REPORTS.TXT: has other hard links" + NO_LINKS),
            ("BIG.PRG", "BIG.TXT", hard_link_to_program, program(True),
             b"modscout: BIG.TXT: has other hard links" + NO_LINKS),
            ("B.PRG", "B.TXT", symbolic_link_outside, important,
             b"modscout: B.TXT: is a symbolic link" + NO_LINKS),
        ]
        for program_name, report, link, kept, note in cases:
            with self.subTest(report=report, link=link.__name__):
                self.fresh_directory()
                shutil.rmtree(self.outside)
                os.mkdir(self.outside)
                write_file(self.dir, program_name, program(True))
                linked_bytes = link(report)
                run = self.run_finder()
                self.assertIn(PATH_FILE_ACCESS, run.stdout)
                self.assertNotIn(DONE, run.stdout)
                self.assertEqual(run.stderr, note)
                self.assertEqual(linked_bytes(), kept)
                self.assertTrue(os.path.lexists(os.path.join(self.dir, report)))
                self.assertEqual(read_file(self.dir, program_name), program(True))


class AnotherUsersFile(OwnNamesRun):
    """Her files are planted as the super-user gives them to her; the run is
    made as another user, who may write into the shared directory."""

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("needs the super-user, to give files to two other users")
        os.chmod(self.dir, 0o755)

    def shared_directory(self, mode):
        path = os.path.join(self.dir, "shared")
        shutil.rmtree(path, True)
        os.mkdir(path)
        os.chmod(path, mode)
        write_file(path, "ORDPOST.PRG", program(True))
        return path

    def plant(self, directory, name, owner, group, mode=0o666):
        path = write_file(directory, name, PLANTED)
        os.chown(path, owner, group)
        os.chmod(path, mode)

    def run_as_user(self, directory):
        run = run_redirected(["*.PRG"], stdin=b"x", cwd=directory, timeout=GUARD,
                             preexec_fn=become(USER), program=program_for_user(self, USER))
        self.assertEqual(run.returncode, 0)
        return run

    def test_in_a_sticky_directory_is_never_written(self):
        # her file, whether the run ends with the error report, and the note.
        cases = [
            ("ORDPOST.TXT", True,
             b"modscout: ORDPOST.TXT: belongs to another user in a directory with the sticky"
             b" bit; modscout does not write into other users' files\n"),
            ("FILETEMP.002", True,
             b"modscout: FILETEMP.002: belongs to another user in a directory with the sticky"
             b" bit; modscout does not write into other users' files\n"),
            ("FILETEMP.001", True,
             b"modscout: FILETEMP.001: belongs to another user in a directory with the sticky"
             b" bit; modscout does not write into other users' files\n"),
        ]
        for name, error_report, note in cases:
            with self.subTest(name=name):
                shared = self.shared_directory(0o1777)
                self.plant(shared, name, HER, HER)
                run = self.run_as_user(shared)
                self.assertNotIn(DONE, run.stdout)
                if error_report:
                    self.assertIn(PATH_FILE_ACCESS, run.stdout)
                if note is not None:
                    self.assertEqual(run.stderr, note)
                self.assertEqual(read_file(shared, name), PLANTED)
                info = os.stat(os.path.join(shared, name))
                self.assertEqual((info.st_uid, info.st_nlink), (HER, 1))

    def test_the_users_own_and_her_group_shared_files_are_written(self):
        # directory mode, the report's owner and group and its mode.
        cases = [
            (0o1777, USER, USER, 0o644),  # his own, in a sticky directory
            (0o777, HER, USER, 0o664),  # hers, of his group, in an ordinary shared one
        ]
        for mode, owner, group, file_mode in cases:
            with self.subTest(directory=oct(mode), owner=owner):
                shared = self.shared_directory(mode)
                self.plant(shared, "ORDPOST.TXT", owner, group, file_mode)
                run = self.run_as_user(shared)
                self.assertIn(DONE, run.stdout)
                self.assertEqual(run.stderr, b"")
                self.assertTrue(is_report_of(read_file(shared, "ORDPOST.TXT"), b"ORDPOST.PRG"))
                self.assertEqual(os.stat(os.path.join(shared, "ORDPOST.TXT")).st_uid, owner)
