"""A COMSPEC command takes nothing along past its end: whatever it left
running, in its process group or out of it, ends with it, and with the run
on a signal; a DEL that leaves its file is told on standard error."""

import os
import re
import shutil
import signal
import stat
import subprocess
import tempfile
import time

from harness import (BIN, DONE, TempDirTest, listing_naming, process_gone, read_file,
                     run_redirected, wait_until)

GUARD = 15


def program(changed=True):
    lines = [b"line%d" % i for i in range(1, 10)]
    if changed:
        lines[4] = b"*\\ PROG0901 02 01/02/03 AB what changed"
    return b"".join(line + b"\r\n" for line in lines)


def job(seconds):
    """A job that sleeps in a child of its own, notes both ids, says it is
    ready, and after `seconds` writes into the report. It holds none of the
    run's standard descriptors, which would keep the test waiting for it."""
    return (b"sh -c 'sleep %d & echo $$ $! >> \"$AUX/PIDS\"; echo > \"$AUX/READY\"; wait; "
            b"echo late >> A.TXT' < /dev/null > /dev/null 2>&1" % seconds)


def job_shapes(seconds):
    """How a command leaves the job behind: in its group, immune to hangups,
    in a session of its own, or as the orphan of a subshell that has ended."""
    return [
        ("plain", job(seconds) + b" &"),
        ("nohup", b"nohup " + job(seconds) + b" &"),
        ("setsid", b"setsid " + job(seconds) + b" &"),
        ("double fork", b"( " + job(seconds) + b" & )"),
    ]


class CommandRun(TempDirTest):
    def setUp(self):
        super().setUp()
        self.aux = tempfile.mkdtemp(prefix="modscout-aux-")
        self.addCleanup(shutil.rmtree, self.aux, True)

    def interpreter(self, body, directory=None):
        """A COMSPEC script: `body` runs first for every command; then DIR
        writes a listing of A.PRG and B.PRG, and DEL removes its file unless
        `body` ended the script."""
        directory = directory or self.aux
        listing = os.path.join(directory, "listing")
        with open(listing, "wb") as f:
            f.write(listing_naming(b"A.PRG", b"B.PRG"))
        script = os.path.join(directory, "interp")
        with open(script, "wb") as f:
            f.write(b'#!/bin/sh\nAUX="%s"; export AUX\n' % directory.encode() + body + b"\n"
                    b'case "$2" in DIR*) cp "' + listing.encode() + b'" FILETEMP.001 ;;\n'
                    b'"DEL "*) rm -f -- "${2#DEL }" ;; esac\n')
        os.chmod(script, stat.S_IRWXU)
        return script

    def prepare(self, directory):
        for name, changed in (("A.PRG", True), ("B.PRG", False)):
            with open(os.path.join(directory, name), "wb") as f:
                f.write(program(changed))

    def job_ids(self, directory):
        with open(os.path.join(directory, "PIDS"), "rb") as f:
            return [int(word) for word in f.read().split()]


class LeftRunning(CommandRun):
    def start_jobs(self, directory, shapes):
        """Shell lines that start each job during DIR and wait until it is ready."""
        os.mkfifo(os.path.join(directory, "READY"))
        return b"\n".join(b'case "$2" in DIR*) %s\nread ready < "$AUX/READY" ;; esac' % shape
                          for shape in shapes)

    def test_what_the_command_left_ends_with_it(self):
        seconds = 1
        runs = []
        for label, shape in job_shapes(seconds):
            with self.subTest(label):
                work = tempfile.mkdtemp(dir=self.dir)
                aux = tempfile.mkdtemp(dir=self.aux)
                self.prepare(work)
                script = self.interpreter(self.start_jobs(aux, [shape]), aux)
                run = run_redirected(["*.PRG"], stdin=b"x", cwd=work, timeout=GUARD,
                                     env={"COMSPEC": script})
                self.assertIn(DONE, run.stdout)
                self.assertEqual(run.stderr, b"")
                ids = self.job_ids(aux)
                self.assertEqual(len(ids), 2)
                # Reaped before the run ended: gone already.
                for pid in ids:
                    self.assertTrue(process_gone(pid), "process %d of the job runs on" % pid)
                report = read_file(work, "A.TXT")
                self.assertNotIn(b"late", report)
                runs.append((label, work, report))
        # Long enough for any job left to have written.
        time.sleep(seconds + 1)
        for label, work, report in runs:
            with self.subTest(label):
                self.assertEqual(read_file(work, "A.TXT"), report)
                self.assertEqual(sorted(os.listdir(work)), ["A.PRG", "A.TXT", "B.PRG"])

    def test_a_signal_ends_the_run_and_everything_the_command_left(self):
        # The command either ends on the signal sent on to it, or ignores it
        # (and so do its jobs): then it is killed after a moment, before the
        # jobs would write.
        seconds = 3
        works = []
        for label, first in [("ends on it", b""), ("ignores it", b"trap '' TERM")]:
            with self.subTest(label):
                aux = tempfile.mkdtemp(dir=self.aux)
                work = tempfile.mkdtemp(dir=self.dir)
                self.prepare(work)
                started = os.path.join(aux, "started")
                shapes = [shape for _, shape in job_shapes(seconds)]
                body = first + b"\n" + self.start_jobs(aux, shapes) + (
                    b'\necho $$ >> "$AUX/PIDS"; touch "%s"; sleep 60\n' % started.encode())
                script = self.interpreter(body, aux)
                proc = subprocess.Popen([BIN, "*.PRG"], cwd=work, stdin=subprocess.PIPE,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        env=dict(os.environ, COMSPEC=script),
                                        start_new_session=True)
                try:
                    proc.stdin.write(b"x")
                    proc.stdin.close()
                    self.assertTrue(wait_until(lambda: os.path.exists(started)))
                    proc.send_signal(signal.SIGTERM)
                    self.assertEqual(proc.wait(timeout=GUARD), -signal.SIGTERM)
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()
                ids = self.job_ids(aux)
                self.assertEqual(len(ids), 2 * len(shapes) + 1)
                for pid in ids:
                    self.assertTrue(process_gone(pid), "process %d runs on" % pid)
                works.append((label, work))
        time.sleep(seconds + 1)
        for label, work in works:
            with self.subTest(label):
                self.assertEqual(sorted(os.listdir(work)), ["A.PRG", "B.PRG"])

    def test_a_child_the_starter_left_is_none_of_the_commands(self):
        # A shell that starts a job and then becomes modscout leaves it that
        # job as its child: no command started it, so it runs on.
        self.prepare(self.dir)
        script = self.interpreter(b"")
        pid_file = os.path.join(self.aux, "starter.pid")
        env = dict(os.environ, COMSPEC=script)
        run = subprocess.run(
            ["sh", "-c", 'sleep 60 < /dev/null > /dev/null 2>&1 & echo $! > "$1"; exec "$2" "*.PRG"',
             "sh", pid_file, BIN], input=b"x", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            cwd=self.dir, env=env, timeout=GUARD, start_new_session=True)
        pid = int(read_file(self.aux, "starter.pid"))
        try:
            self.assertIn(DONE, run.stdout)
            self.assertEqual(run.stderr, b"")
            self.assertFalse(process_gone(pid))
        finally:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def test_commands_are_waited_for_when_sigchld_was_ignored(self):
        # Ignored by the starter, SIGCHLD would have the command reaped unseen:
        # its status lost, its id free for another process.
        self.prepare(self.dir)
        script = self.interpreter(b'case "$2" in DIR*) exit 3 ;; esac')
        run = run_redirected(["*.PRG"], stdin=b"x", cwd=self.dir, timeout=GUARD,
                             env={"COMSPEC": script},
                             preexec_fn=lambda: signal.signal(signal.SIGCHLD, signal.SIG_IGN))
        self.assertRegex(run.stderr, rb"^modscout: FILETEMP.001: no ordinary file of this user "
                                     rb"that the command created \(.*/interp exited with "
                                     rb"status 3\)\n$")


class DeleteThatFails(CommandRun):
    def test_a_file_still_there_after_del_is_noted_and_the_run_goes_on(self):
        cases = [
            ("does nothing", b"exit 0", b"exited with status 0"),
            ("fails", b"exit 1", b"exited with status 1"),
            ("is killed", b"kill -9 $$", b"was ended by signal 9 (Killed)"),
        ]
        for label, action, ended in cases:
            with self.subTest(label):
                work = tempfile.mkdtemp(dir=self.dir)
                aux = tempfile.mkdtemp(dir=self.aux)
                self.prepare(work)
                script = self.interpreter(b'case "$2" in "DEL "*) ' + action + b" ;; esac", aux)
                run = run_redirected(["*.PRG"], stdin=b"x", cwd=work, timeout=GUARD,
                                     env={"COMSPEC": script})
                self.assertIn(DONE, run.stdout)
                notes = run.stderr.decode().splitlines()
                self.assertEqual(len(notes), 3, notes)
                for note, name in zip(notes, ["FILETEMP.001", "B.TXT", "FILETEMP.002"]):
                    self.assertRegex(note, "^modscout: %s: still there after \"DEL %s\" "
                                           r"\(.*/interp %s\)$"
                                     % (re.escape(name), re.escape(name),
                                        re.escape(ended.decode())))
                self.assertEqual(sorted(os.listdir(work)),
                                 ["A.PRG", "A.TXT", "B.PRG", "B.TXT", "FILETEMP.001",
                                  "FILETEMP.002"])

    def test_a_del_that_removes_its_file_says_nothing(self):
        self.prepare(self.dir)
        run = run_redirected(["*.PRG"], stdin=b"x", cwd=self.dir, timeout=GUARD,
                             env={"COMSPEC": self.interpreter(b"")})
        self.assertIn(DONE, run.stdout)
        self.assertEqual(run.stderr, b"")
        self.assertEqual(sorted(os.listdir(self.dir)), ["A.PRG", "A.TXT", "B.PRG"])
