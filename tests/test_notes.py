"""Notes on standard error that say what happened: standard input used up
before the key, a change count refused for its type mark, a line too long,
a file-size limit or a full disk, a file specification naming another
directory, and the key prompt where standard output goes to a file."""

import os
import resource
import shutil
import signal
import subprocess
import tempfile
import unittest

from harness import (BIN, DONE, INTRO, NO_FILES, PHASE, TempDirTest, TmuxTest, crlf,
                     read_file, run_redirected, write_file)

ENDED_BEFORE_KEY = (b"modscout: standard input ended before a key was read: nothing was done\n"
                    b"modscout: the first byte of standard input is the key, for example:\n")
PROMPT = INTRO[5]


class InputEndedBeforeTheKey(TempDirTest):
    def run_without_key(self, args, stdin):
        proc = run_redirected(args, stdin=stdin, cwd=self.dir)
        self.assertEqual(proc.returncode, 0)
        return proc

    def test_nothing_done_and_the_way_to_give_a_key(self):
        write_file(self.dir, "A.PRG", b"*\\ A       01\r\nx\r\n")
        cases = [
            ("/dev/null", ["*.prg"], subprocess.DEVNULL, b"'*.prg'"),
            ("empty pipe", ["sub*.prg"], subprocess.PIPE, b"'sub*.prg'"),
            ("two words", ["a.prg", "b.prg"], subprocess.DEVNULL, b"'a.prg'"),
        ]
        for label, args, stdin, example in cases:
            with self.subTest(label):
                proc = self.run_without_key(args, stdin)
                self.assertEqual(proc.stdout, crlf(INTRO))
                self.assertTrue(proc.stderr.endswith(
                    ENDED_BEFORE_KEY + b"modscout:   echo | modscout " + example + b"\n"),
                    proc.stderr)
                self.assertEqual(self.listing(), ["A.PRG"])

    def test_a_key_given_gives_no_such_note(self):
        for key in (b"\n", b"q"):
            with self.subTest(key=key):
                run = run_redirected(["*.prg"], stdin=key, cwd=self.dir)
                self.assertEqual(run.stderr, b"")


class FailuresNameTheLine(TempDirTest):
    def test_type_mark_in_the_change_count(self):
        # The file as the directory shows it; the header on line 12.
        for name, field in (("ORDPOST.PRG", b" %"), ("ordpost.prg", b"&&")):
            with self.subTest(name=name, field=field):
                for entry in os.listdir(self.dir):
                    os.remove(os.path.join(self.dir, entry))
                text = [b"line %d" % i for i in range(1, 12)]
                text.append(b"*\\ ORDPOST9 " + field + b" 09/08/89 PZ changed")
                write_file(self.dir, name, b"".join(line + b"\r\n" for line in text))
                run = run_redirected(["*.prg"], stdin=b"x", cwd=self.dir)
                self.assertIn(b"\r\nType mismatch in module MODSCOUT at address ", run.stdout)
                self.assertEqual(run.stderr.decode(),
                                 "modscout: %s line 12: the change count \"%s\" holds a type "
                                 "mark\n" % (name, field.decode()))

    def test_a_line_too_long(self):
        text = b"a\r\nb\x00c\r\nd\ne\r\n" + b"x" * 40000 + b"\r\nafter\r\n"
        write_file(self.dir, "LONG.PRG", text)
        run = run_redirected(["*.prg"], stdin=b"x", cwd=self.dir)
        self.assertIn(b"\r\nIllegal function call in module MODSCOUT at address ", run.stdout)
        self.assertTrue(run.stderr.startswith(
            b"modscout: LONG.PRG line 5: the line is 32767 characters or longer; a line may "
            b"hold 32766 at most\n"), run.stderr)


    def test_a_changed_line_too_long_for_its_mark(self):
        # Read whole, but 32,767 characters at most once ">>  " stands before it.
        for length, note in ((32763, b""),
                             (32764, b"modscout: MARK.PRG line 3: the changed line is 32764 "
                                     b"characters long, too long to be marked with \">>  \": a "
                                     b"changed line may hold 32763 at most\n"),
                             (32766, b"modscout: MARK.PRG line 3: the changed line is 32766 "
                                     b"characters long, too long to be marked with \">>  \": a "
                                     b"changed line may hold 32763 at most\n")):
            with self.subTest(length=length):
                write_file(self.dir, "MARK.PRG",
                           b"before\r\n*\\ MARK     01\r\n" + b"y" * length + b"\r\nafter\r\n")
                run = run_redirected(["*.prg"], stdin=b"x", cwd=self.dir)
                self.assertEqual(run.stderr, note)
                self.assertEqual(DONE in run.stdout, not note, run.stdout[-200:])
                if note:
                    self.assertIn(b"\r\nIllegal function call in module MODSCOUT at address "
                                  b"0003:008E\r\n", run.stdout)


LISTING_DID_NOT_FIT = b"; the command's output did not fit and was taken away\n"


class NamesAsTheyAreShown(TempDirTest):
    def test_a_name_with_control_bytes_reaches_the_terminal_escaped(self):
        # Whoever may create files in the directory chooses the bytes of a
        # name; a note shows them, never sends them to the terminal.
        for host_name, shown in ((b"b\x1b[31m.prg", b"b\\x1B[31m.prg"),
                                 (b"c\x07\x9b2J.prg", b"c\\x07\\x9B2J.prg"),
                                 ("caf\u00e9.prg".encode(), b"caf\\xC3\\xA9.prg"),
                                 (b"back\\slash.prg", b"back\\\\slash.prg")):
            with self.subTest(name=host_name):
                self.setUp()
                os.mkdir(os.path.join(self.dir.encode(), host_name))
                run = run_redirected(["*.prg"], stdin=b"x", cwd=self.dir)
                self.assertIn(b"\r\nPath/File access error in module MODSCOUT", run.stdout)
                self.assertEqual(run.stderr, b"modscout: " + shown + b": Is a directory\n")


class WritesThatDoNotFit(TempDirTest):
    """The host's reason for a write that does not fit is told for the file
    it concerns, the listing as well as a report."""

    def setUp(self):
        super().setUp()
        for i in range(1, 6):
            write_file(self.dir, "F%d.PRG" % i, b"*\\ F        01\r\nchanged\r\n")

    def test_a_file_size_limit_at_any_size(self):
        # The listing of five files fits in 511 bytes, a report does not.
        for limit, stderr, message, address in (
                (1, b"FILETEMP.001: File too large" + LISTING_DID_NOT_FIT, b"File not found",
                 b"0002:001C"),
                (100, b"FILETEMP.001: File too large" + LISTING_DID_NOT_FIT, b"File not found",
                 b"0002:001C"),
                (511, b"F1.TXT: File too large\n", b"Disk full", b"0003:0042"),
                (512, b"F1.TXT: File too large\n", b"Disk full", b"0003:0053"),
                (513, b"F1.TXT: File too large\n", b"Disk full", b"0003:0053"),
                (1000, b"F1.TXT: File too large\n", b"Disk full", b"0003:0053")):
            with self.subTest(limit=limit):
                def within_limit():
                    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, resource.RLIM_INFINITY))
                for name in ("F1.TXT", "FILETEMP.002"):
                    if os.path.exists(os.path.join(self.dir, name)):
                        os.remove(os.path.join(self.dir, name))
                run = run_redirected(["*.prg"], stdin=b"x", cwd=self.dir, preexec_fn=within_limit)
                self.assertIn(b"\r\n%s in module MODSCOUT at address %s\r\n" % (message, address),
                              run.stdout)
                self.assertEqual(run.stderr, b"modscout: " + stderr)

    @unittest.skipIf(shutil.which("unshare") is None, "unshare is not installed")
    def test_a_full_disk(self):
        """A small file system of its own, mounted in a mount namespace of the
        run's own (as root, or as a user where user namespaces are allowed),
        filled up but for the room given."""
        page = os.sysconf("SC_PAGE_SIZE")  # the file system's unit of room
        script = ('mount -t tmpfs -o size=%d tmpfs "$2" && cd "$2" && cp "$3"/*.PRG . &&\n'
                  '{ cat /dev/zero > FILL 2>/dev/null; truncate -s -"$4" FILL; } &&\n'
                  'printf x | "$1" "*.prg"\n' % (16 * page))
        mount_point = tempfile.mkdtemp(prefix="modscout-full-")
        self.addCleanup(os.rmdir, mount_point)
        in_namespace = ["unshare", "--map-root-user", "--mount", "sh", "-c"]
        probe = subprocess.run(in_namespace + ['mount -t tmpfs tmpfs "$1"', "sh", mount_point],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
        if probe.returncode != 0:
            self.skipTest("no file system of its own can be mounted here: %r" % probe.stderr)
        env = dict(os.environ)
        env.pop("COMSPEC", None)
        # No room at all: the listing fails. Two pages: the listing and the
        # list fit (the listing deleted is still held open), the report not.
        for room, stderr, message in (
                (0, b"FILETEMP.001: No space left on device" + LISTING_DID_NOT_FIT,
                 b"File not found"),
                (2 * page, b"F1.TXT: No space left on device\n", b"Disk full")):
            with self.subTest(room=room):
                proc = subprocess.run(
                    in_namespace + [script, "sh", BIN, mount_point, self.dir, str(room)],
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=60,
                    start_new_session=True)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertIn(b"\r\n%s in module MODSCOUT at address " % message, proc.stdout)
                self.assertEqual(proc.stderr, b"modscout: " + stderr)


CHANGED = b"one\r\n*\\ A       01\r\ntwo\r\n"
NOT_FOUND = b"\r\nFile not found in module MODSCOUT at address "


def listed_note(dos_directory, advice):
    return (b"modscout: directory " + dos_directory +
            b" was listed, but its files are opened in the current one,\n"
            b'modscout: where a file that is missing ends the run with "File not found";\n'
            b"modscout: to read " + dos_directory + b", change to it first:\n"
            b"modscout:   " + advice + b"\n")


def slash_note(file_spec, directory, advice):
    return (b"modscout: " + file_spec +
            b': a "/" is part of the name here and matches no file;\n'
            b"modscout: to read directory " + directory + b", change to it first:\n"
            b"modscout:   " + advice + b"\n")


class SpecificationWithADirectoryPart(TempDirTest):
    """A file specification naming another directory lists it, but the names
    listed are opened in the current directory ("File not found"); one with
    a "/" matches nothing. The note says so and gives the command that reads
    that directory, and that command works."""

    def setUp(self):
        super().setUp()
        write_file(self.dir, "app/a.prg", CHANGED)
        write_file(self.dir, "My Src/b.prg", CHANGED)

    def follow(self, advice, directory, report):
        run = subprocess.run(["bash", "-c", 'modscout() { "$MODSCOUT_BIN" "$@"; }\n' + advice],
                             input=b"x", cwd=self.dir, env=dict(os.environ, MODSCOUT_BIN=BIN),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                             start_new_session=True)
        self.assertEqual(run.returncode, 0)
        self.assertEqual(run.stderr, b"")
        self.assertTrue(run.stdout.endswith(DONE + b"\r\n"), run.stdout[-200:])
        self.assertIn(b">>  *\\ A       01\r\n", read_file(self.dir, os.path.join(directory, report)))
        os.unlink(os.path.join(self.dir, directory, report))

    def test_the_note_gives_the_command_that_reads_the_directory(self):
        no_match = crlf(INTRO + [PHASE, b" " * 27, b" ", NO_FILES])
        cases = [
            # (file specification, failure note (None: nothing matched), note,
            # the directory the advice reads, the report it writes there)
            ("app\\*.prg", b"A.PRG", listed_note(b"APP", b"cd 'app' && modscout '*.PRG'"),
             "app", "A.TXT"),
            ("app", b"A.PRG", listed_note(b"APP", b"cd 'app' && modscout '*.*'"), "app", "A.TXT"),
            ("C:APP\\A.PRG", b"A.PRG", listed_note(b"APP", b"cd 'app' && modscout 'A.PRG'"),
             "app", "A.TXT"),
            ("\\mysrc~1\\", b"B.PRG",
             listed_note(b"MYSRC~1", b"cd 'My Src' && modscout '*.*'"), "My Src", "B.TXT"),
            ("app/*.prg", None,
             slash_note(b"APP/*.PRG", b"app", b"cd 'app' && modscout '*.prg'"), "app", "A.TXT"),
            ("app/", None, slash_note(b"APP/", b"app", b"cd 'app' && modscout '*.*'"),
             "app", "A.TXT"),
            ("app/-x*", None, slash_note(b"APP/-X*", b"app", b"cd 'app' && modscout -- '-x*'"),
             None, None),
        ]
        for file_spec, missing, note, directory, report in cases:
            with self.subTest(file_spec=file_spec):
                run = run_redirected([file_spec], stdin=b"x", cwd=self.dir)
                files = self.listing()
                if "FILETEMP.002" in files:
                    os.unlink(os.path.join(self.dir, "FILETEMP.002"))
                self.assertEqual(run.returncode, 0)
                if missing is None:
                    self.assertEqual(run.stdout, no_match)
                    self.assertEqual(run.stderr, note)
                    self.assertEqual(files, ["My Src", "app"])
                else:
                    self.assertIn(NOT_FOUND, run.stdout)
                    self.assertEqual(run.stderr, b"modscout: " + missing +
                                     b": No such file or directory\n" + note)
                    # The list is left, as after any run-time error.
                    self.assertEqual(files, ["FILETEMP.002", "My Src", "app"])
                if directory is not None:
                    self.follow(note.split(b"modscout:   ")[-1].decode(), directory, report)

    def test_no_such_note_where_the_current_directory_is_listed_or_nothing(self):
        write_file(self.dir, "C.PRG", CHANGED)
        for file_spec, key in ((".\\*.prg", b"x"), ("app\\..\\*.prg", b"x"),
                                   ("C:\\*.PRG", b"x"), ("app\\*.prg", b"q")):
            with self.subTest(file_spec=file_spec, key=key):
                run = run_redirected([file_spec], stdin=key, cwd=self.dir)
                self.assertEqual(run.stderr, b"")
                if key == b"x":
                    self.assertTrue(run.stdout.endswith(DONE + b"\r\n"), run.stdout[-200:])
                    os.unlink(os.path.join(self.dir, "C.TXT"))
                self.assertEqual(self.listing(), ["C.PRG", "My Src", "app"])


class PromptWhereStandardOutputIsAFile(TmuxTest):
    """Standard input is the terminal, standard output a file: the terminal
    shows the prompt all the same, and the file gets the dialogue."""

    def run_into_log(self, redirection, prompt_shown):
        write_file(self.dir, "A.PRG", b"*\\ A       01\r\nx\r\n")
        log = os.path.join(self.dir, "run.log")
        self.tmux.type_line(BIN + " '*.prg' " + redirection + "; echo status=$?")
        # Waiting for the key: what stood before the prompt has left.
        self.tmux.wait_for(lambda rows: os.path.exists(log) and PROMPT in read_file(self.dir,
                                                                                    "run.log"))
        if prompt_shown:
            rows = self.tmux.wait_for(lambda rows: PROMPT.decode() in rows)
        else:
            rows = self.tmux.rows()
            self.assertNotIn(PROMPT.decode(), rows)
        self.assertNotIn("status=0", rows)
        self.tmux.send("x")
        self.tmux.wait_for(lambda rows: "status=0" in rows)
        return read_file(self.dir, "run.log")

    def test_prompt_on_the_terminal_while_the_log_gets_the_dialogue(self):
        log = self.run_into_log("> run.log", prompt_shown=True)
        self.assertEqual(log, crlf(INTRO + [PHASE, b" " * 27, b"Processing File - A.PRG" +
                                            b" " * 11, DONE]))

    def test_prompt_not_repeated_where_standard_error_is_the_same_file(self):
        log = self.run_into_log("> run.log 2>&1", prompt_shown=False)
        self.assertEqual(log, crlf(INTRO + [PHASE, b" " * 27, b"Processing File - A.PRG" +
                                            b" " * 11, DONE]))


if __name__ == "__main__":
    unittest.main()
