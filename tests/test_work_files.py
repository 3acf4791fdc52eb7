"""The work files are this run's own: what is left of FILETEMP.001 and
FILETEMP.002 from before is never acted on, a listing is read only when the
command made it, one run works in a directory at a time, and the command
interpreter's processes end with the run."""

import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

from harness import (BIN, DONE, TempDirTest, TmuxTest, become, listing_naming, process_gone,
                     program_for_user, read_file, run_redirected, wait_until, write_file)

GUARD = 15
REPORT_ERROR = rb"\r\n%s in module MODSCOUT at address ([0-9A-F]{4}:[0-9A-F]{4})\r\n$"
# The users of the two-user cases, when the tests run as root.
SOMEONE_ELSE = 12345
THE_USER = 23456


def program(changed_line=5):
    text = [b"line%d" % i for i in range(1, 13)]
    text[changed_line - 1] = b"*\\ PROG0901 02 01/02/03 AB what changed"
    return b"".join(line + b"\r\n" for line in text)


class WorkFileRun(TempDirTest):
    def setUp(self):
        super().setUp()
        self.aux = tempfile.mkdtemp(prefix="modscout-aux-")
        self.addCleanup(shutil.rmtree, self.aux, True)

    def run_finder(self, file_spec="*.PRG", env=None, as_user=False):
        if not as_user:
            return run_redirected([file_spec], stdin=b"x", cwd=self.dir, env=env,
                                  timeout=GUARD)
        return run_redirected([file_spec], stdin=b"x", cwd=self.dir, env=env, timeout=GUARD,
                              preexec_fn=become(THE_USER),
                              program=program_for_user(self, THE_USER))

    def interpreter(self, body):
        script = write_file(self.aux, "interp", b"#!/bin/sh\n" + body)
        os.chmod(script, stat.S_IRWXU | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
        return script

    def assert_error(self, stdout, message, address=None):
        found = re.search(REPORT_ERROR % message, stdout)
        self.assertIsNotNone(found, stdout)
        if address is not None:
            self.assertEqual(found.group(1).decode(), address)


class LeftFromBefore(WorkFileRun):
    def test_a_stale_listing_is_removed_not_read(self):
        # A read-only listing of another run names other program files.
        write_file(self.dir, "CUSTEDIT.PRG", program())
        write_file(self.dir, "REPORTS.PRG", program())
        write_file(self.dir, "REPORTS.TXT", b"the user's own notes")
        write_file(self.dir, "S/A.PRG", program())
        write_file(self.dir, "S/A.TXT", b"kept")
        stale = write_file(self.dir, "FILETEMP.001", listing_naming(b"REPORTS.PRG", b"S\\A.PRG"))
        os.chmod(stale, 0o444)
        run = self.run_finder("CUSTEDIT.PRG")
        self.assertIn(DONE, run.stdout)
        self.assertEqual(run.stderr, b"")
        self.assertEqual(read_file(self.dir, "REPORTS.TXT"), b"the user's own notes")
        self.assertEqual(read_file(self.dir, "S/A.TXT"), b"kept")
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["CUSTEDIT.PRG", "CUSTEDIT.TXT", "REPORTS.PRG", "REPORTS.TXT", "S"])

    def test_what_cannot_be_removed_ends_the_run_first(self):
        # name and kind of the entry left there -> what the note says.
        cases = [
            ("FILETEMP.001", "directory", b"modscout: FILETEMP.001: Is a directory\n"),
            ("FILETEMP.001", "fifo", b"modscout: FILETEMP.001: is a FIFO, not a regular file\n"),
            ("FILETEMP.002", "directory", b"modscout: FILETEMP.002: Is a directory\n"),
        ]
        for name, kind, note in cases:
            with self.subTest(name=name, kind=kind):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                write_file(self.dir, "A.PRG", program())
                write_file(self.dir, "A.TXT", b"old report")
                path = os.path.join(self.dir, name)
                os.mkdir(path) if kind == "directory" else os.mkfifo(path)
                run = self.run_finder()
                self.assert_error(run.stdout, b"Path/File access error",
                                  "0002:0012" if name == "FILETEMP.001" else "0002:0026")
                self.assertEqual(run.stderr, note)
                self.assertEqual(read_file(self.dir, "A.TXT"), b"old report")

    def test_two_users(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to act as two users (chown, setuid)")
        # A read-only directory, and another user's listing in a sticky
        # directory: neither can be removed, so nothing else is touched.
        cases = [
            ("read-only directory", 0o555, THE_USER, b"Permission denied"),
            ("sticky directory", 0o1777, SOMEONE_ELSE,
             b"belongs to another user in a directory with the sticky bit; modscout does not "
             b"write into other users' files"),
        ]
        for label, mode, owner, reason in cases:
            with self.subTest(label):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                write_file(self.dir, "A.PRG", program())
                write_file(self.dir, "A.TXT", b"old report")
                write_file(self.dir, "FILETEMP.001", listing_naming(b"A.PRG"))
                for name in os.listdir(self.dir):
                    os.chown(os.path.join(self.dir, name), THE_USER, THE_USER)
                os.chown(os.path.join(self.dir, "FILETEMP.001"), owner, owner)
                os.chmod(os.path.join(self.dir, "FILETEMP.001"), 0o644)
                os.chown(self.dir, THE_USER if mode == 0o555 else 0, 0)
                os.chmod(self.dir, mode)
                run = self.run_finder(as_user=True)
                self.assert_error(run.stdout, b"Path/File access error", "0002:0012")
                self.assertEqual(run.stderr, b"modscout: FILETEMP.001: " + reason + b"\n")
                self.assertEqual(read_file(self.dir, "A.TXT"), b"old report")
                self.assertEqual(read_file(self.dir, "FILETEMP.001"), listing_naming(b"A.PRG"))
                os.chmod(self.dir, 0o755)

    def test_a_refused_listing_ends_the_run(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to run as a user the directory refuses (setuid)")
        # Nothing left from before, but the directory takes no new file.
        write_file(self.dir, "A.PRG", program())
        os.chown(self.dir, THE_USER, THE_USER)
        os.chmod(self.dir, 0o555)
        try:
            run = self.run_finder(as_user=True)
        finally:
            os.chmod(self.dir, 0o755)
        self.assertIn(b"File creation error\r\n", run.stdout)
        self.assert_error(run.stdout, b"Path/File access error", "0002:0015")
        self.assertEqual(run.stderr, b"modscout: FILETEMP.001: Permission denied\n")
        self.assertEqual(sorted(os.listdir(self.dir)), ["A.PRG"])


class MadeByTheCommand(WorkFileRun):
    def test_a_listing_the_command_did_not_make_is_not_read(self):
        # The interpreter's doing -> how the note says it ended.
        cases = [
            ("fails", b"exit 3\n", b"exited with status 3"),
            ("killed", b"kill -9 $$\n", b"was ended by signal 9 (Killed)"),
            ("links it", b"ln -s AUX/elsewhere FILETEMP.001\n", b"exited with status 0"),
            ("hard link", b"ln AUX/listing FILETEMP.001\n", b"exited with status 0"),
        ]
        write_file(self.aux, "elsewhere", listing_naming(b"A.PRG"))
        write_file(self.aux, "listing", listing_naming(b"A.PRG"))
        for label, body, ended in cases:
            with self.subTest(label):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                write_file(self.dir, "A.PRG", program())
                # Left from before: removed ahead of the command.
                write_file(self.dir, "FILETEMP.001", listing_naming(b"A.PRG"))
                body = body.replace(b"AUX", self.aux.encode()).rstrip(b"\n")
                script = self.interpreter(b'case "$2" in DIR*) ' + body + b" ;; esac\n")
                run = self.run_finder(env={"COMSPEC": script})
                self.assert_error(run.stdout, b"File not found", "0002:001C")
                self.assertRegex(run.stderr,
                                 rb"^modscout: FILETEMP.001: no ordinary file of this user that "
                                 rb"the command created \(.*/interp " + re.escape(
                                     ended) + rb"\)\n$")
                self.assertFalse(os.path.exists(os.path.join(self.dir, "A.TXT")))

    def test_a_listing_the_command_made_is_read(self):
        write_file(self.aux, "listing", listing_naming(b"A.PRG"))
        write_file(self.dir, "A.PRG", program())
        listing = os.path.join(self.aux, "listing").encode()
        script = self.interpreter(b'case "$2" in DIR*) cp ' + listing + b' FILETEMP.001 ;;\n'
                                  b'DEL\\ *) rm -f -- "${2#DEL }" ;; esac\n')
        run = self.run_finder(env={"COMSPEC": script})
        self.assertIn(DONE, run.stdout)
        self.assertEqual(run.stderr, b"")
        self.assertEqual(sorted(os.listdir(self.dir)), ["A.PRG", "A.TXT"])

    def test_a_list_replaced_while_in_use_is_not_read(self):
        # The interpreter's DEL of the listing swaps the list for one naming
        # another file: the report phase refuses it.
        write_file(self.aux, "listing", listing_naming(b"A.PRG"))
        write_file(self.dir, "A.PRG", program())
        write_file(self.dir, "B.PRG", program())
        write_file(self.dir, "B.TXT", b"the user's B.TXT")
        listing = os.path.join(self.aux, "listing").encode()
        script = self.interpreter(
            b'case "$2" in DIR*) cp ' + listing + b' FILETEMP.001 ;;\n'
            b'"DEL FILETEMP.001") rm -f FILETEMP.001 FILETEMP.002;'
            b' printf "B.PRG\\r\\n" > FILETEMP.002 ;; esac\n')
        run = self.run_finder(env={"COMSPEC": script})
        self.assert_error(run.stdout, b"File not found", "0003:00A4")
        self.assertEqual(run.stderr, b"modscout: FILETEMP.002: not the file this run wrote: "
                                     b"it was replaced meanwhile\n")
        self.assertEqual(read_file(self.dir, "B.TXT"), b"the user's B.TXT")


class OneRunAtATime(WorkFileRun):
    def start_holding_run(self):
        """A run whose interpreter waits inside the listing command, holding
        the directory, until the gate is opened; returns it and the gate."""
        gate = os.path.join(self.aux, "gate")
        os.mkfifo(gate)
        started = os.path.join(self.aux, "started")
        script = self.interpreter(b'touch "%s"; read line < "%s"\n' % (started.encode(),
                                                                        gate.encode()))
        env = dict(os.environ, COMSPEC=script)
        proc = subprocess.Popen([BIN, "*.PRG"], cwd=self.dir, stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                                start_new_session=True)
        proc.stdin.write(b"x")
        proc.stdin.close()

        def release():
            with open(gate, "w") as f:
                f.write("go\n")
            proc.wait(timeout=GUARD)

        self.assertTrue(wait_until(lambda: os.path.exists(started)))
        return proc, release

    def test_a_second_run_ends_at_once_naming_the_first(self):
        write_file(self.dir, "A.PRG", program())
        first, release = self.start_holding_run()
        try:
            second = self.run_finder()
            self.assert_error(second.stdout, b"Permission denied", "0002:0012")
            self.assertEqual(second.stderr, b"modscout: another modscout run (process %d) is "
                                            b"working in this directory\n" % first.pid)
            # What takes no lock goes ahead meanwhile.
            for args, stdin in [(["*.PRG"], b"q"), ([], b""), (["--help"], b"")]:
                with self.subTest(args=args):
                    run = run_redirected(args, stdin=stdin, cwd=self.dir, timeout=GUARD)
                    self.assertEqual(run.stderr, b"")
                    self.assertNotIn(b"Permission denied", run.stdout)
        finally:
            release()
        self.assertFalse(os.path.exists(os.path.join(self.dir, "A.TXT")))
        # Once the first has ended, the directory is free again.
        run = self.run_finder()
        self.assertIn(DONE, run.stdout)
        self.assertEqual(sorted(os.listdir(self.dir)), ["A.PRG", "A.TXT"])

    def test_another_holder_of_the_lock_is_named_by_its_command(self):
        # A process that names itself, as any user's may: bytes that would
        # not show as themselves are written out.
        renamed = ("import fcntl, os, sys\n"
                   "open('/proc/self/comm', 'w').write('lock\\x1b[2Jer')\n"
                   "fcntl.flock(os.open(sys.argv[1], os.O_RDONLY), fcntl.LOCK_EX)\n"
                   "print('held', flush=True)\n"
                   "sys.stdin.read()\n")
        write_file(self.dir, "A.PRG", program())
        for label, command, shown in (
                ("renamed", [sys.executable, "-c", renamed, self.dir], b"lock\\x1B[2Jer"),
                ("flock", ["flock", self.dir, "sleep", "60"], b"flock")):
            with self.subTest(label):
                if shutil.which(command[0]) is None:
                    self.skipTest("%s is not installed" % command[0])
                holder = subprocess.Popen(command, stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE, start_new_session=True)
                try:
                    self.assertTrue(wait_until(
                        lambda: re.search(rb"FLOCK .* %d " % holder.pid,
                                          read_file("/proc", "locks"))))
                    run = self.run_finder()
                    self.assert_error(run.stdout, b"Permission denied", "0002:0012")
                    self.assertEqual(run.stderr, b"modscout: %s (process %d) holds a lock on this "
                                                 b"directory; modscout works only in a directory "
                                                 b"it can lock\n" % (shown, holder.pid))
                finally:
                    os.killpg(holder.pid, signal.SIGKILL)  # flock's sleep as well
                    holder.wait()
        self.assertEqual(os.listdir(self.dir), ["A.PRG"])


class CommandEndsWithTheRun(WorkFileRun):
    def test_a_signal_ends_the_command_and_what_it_started(self):
        started = os.path.join(self.aux, "child.pid")
        late = os.path.join(self.dir, "FILETEMP.001")
        # The interpreter starts a process that would write the listing
        # later, notes its id, then waits.
        script = self.interpreter(
            b'(sleep 3; echo late > "%s") &\necho $! > "%s"\nexec sleep 60\n'
            % (late.encode(), started.encode()))
        proc = subprocess.Popen([BIN, "*.PRG"], cwd=self.dir, stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=dict(os.environ, COMSPEC=script), start_new_session=True)
        try:
            proc.stdin.write(b"x")
            proc.stdin.close()
            self.assertTrue(wait_until(lambda: os.path.exists(started) and
                                       read_file(self.aux, "child.pid").strip() != b""))
            child = int(read_file(self.aux, "child.pid"))
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=GUARD), -signal.SIGTERM)
            self.assertTrue(wait_until(lambda: process_gone(child)),
                            "a process the command started was left running")
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self.assertFalse(os.path.exists(late))


class KeysReachTheCommand(TmuxTest):
    """On a terminal the command's group has the keyboard while it runs: the
    interrupt key ends it and modscout with it, the stop key stops both."""

    def start_waiting_command(self, then="; echo status=$?"):
        self.started = os.path.join(self.dir, "started")
        script = write_file(self.dir, "interp",
                            b'#!/bin/sh\necho $$ > "%s"\nexec sleep 60\n' % self.started.encode())
        os.chmod(script, stat.S_IRWXU)
        os.mkdir(os.path.join(self.dir, "work"))
        write_file(self.dir, "work/A.PRG", program())
        self.tmux.type_line("cd work")
        self.start("'*.prg'" + then)
        self.tmux.wait_for(lambda rows: rows[5].startswith("  ---  Press Q"))

    def start(self, args):
        self.tmux.type_line("clear")
        self.tmux.wait_for(lambda rows: rows[0] == "$" and all(r == "" for r in rows[1:]))
        self.tmux.type_line("COMSPEC=../interp " + BIN + " " + args)

    def command_pid(self):
        self.assertTrue(wait_until(lambda: os.path.exists(self.started) and
                                   read_file(self.dir, "started").strip() != b""))
        return int(read_file(self.dir, "started"))

    def test_interrupt_ends_the_command_and_the_run(self):
        self.start_waiting_command(then="")
        self.tmux.send("x")
        child = self.command_pid()
        self.tmux.send("C-c")
        self.assertTrue(wait_until(lambda: process_gone(child)))
        # Ended as by SIGINT, before the run went on to read a listing. (The
        # shell drops the rest of a command line after a death by SIGINT.)
        self.tmux.wait_for(lambda rows: rows[self.tmux.cursor()[0] - 1] == "$")
        self.tmux.type_line("echo status=$?")
        rows = self.tmux.wait_for(lambda rows: "status=130" in rows)
        self.assertFalse(any("in module MODSCOUT" in row or "modscout:" in row for row in rows))
        self.assertEqual(os.listdir(os.path.join(self.dir, "work")), ["A.PRG"])

    def stop_and_continue(self, between):
        """Ctrl-Z while the command runs, the shell lines `between`, then fg:
        the command has the keyboard again, and Ctrl-C ends it and the run."""
        self.start_waiting_command(then="")
        self.tmux.send("x")
        child = self.command_pid()
        self.tmux.send("C-z")
        self.tmux.wait_for(lambda rows: any("Stopped" in row for row in rows))
        self.assertFalse(process_gone(child))
        for line in between:
            self.tmux.type_line(line)
            time.sleep(0.5)
        self.tmux.type_line("fg")
        time.sleep(0.5)
        self.tmux.send("C-c")
        self.assertTrue(wait_until(lambda: process_gone(child)))
        self.tmux.wait_for(lambda rows: rows[self.tmux.cursor()[0] - 1] == "$")
        self.tmux.type_line("echo status=$?")
        self.tmux.wait_for(lambda rows: "status=130" in rows)

    def test_stop_key_stops_the_run_and_fg_continues_it(self):
        self.stop_and_continue([])

    def test_continued_in_the_background_it_waits_for_fg(self):
        self.stop_and_continue(["bg"])

if __name__ == "__main__":
    import unittest
    unittest.main()
