"""The terminal on a shared Linux machine: key waits that sleep, signals that
leave the terminal usable, stop and continue, file-size limits, and screens
that cannot show the 80x25 layout."""

import os
import select
import signal
import stat
import subprocess
import time
import unittest

from harness import (BIN, DONE, INTRO, PHASE, TempDirTest, TmuxTest, process_gone,
                     run_redirected, wait_until, write_file)

TICKS = os.sysconf("SC_CLK_TCK")
# One program file with one change: its report is longer than 1 KiB.
ONE_CHANGE = b"one\r\n*\\ A       02 x\r\ntwo\r\nthree\r\n"
INTRO_ROWS = [line.decode() for line in INTRO]


def cpu_seconds(pid):
    """User plus system CPU time the process has used."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


class TerminalTest(TmuxTest):
    def shell_pid(self):
        return int(self.tmux._tmux("display-message", "-t", "main", "-p", "#{pane_pid}"))

    def modscout_pid(self):
        """The process the pane's shell runs in the foreground."""
        shell = self.shell_pid()
        found = []

        def child():
            with open("/proc/%d/task/%d/children" % (shell, shell)) as f:
                pids = [int(p) for p in f.read().split()]
            for pid in pids:
                try:
                    if os.readlink("/proc/%d/exe" % pid) == BIN:
                        found.append(pid)
                        return True
                except OSError:
                    pass
            return False

        self.assertTrue(wait_until(child), "modscout is not running in the pane")
        return found[0]

    def at_prompt(self, args="'*.prg'"):
        self.start(args)
        self.tmux.wait_for(lambda rows: rows[5].startswith("  ---"))
        return self.modscout_pid()

    def shell_state(self):
        """The pane's terminal mode and what its shell saw, checked in the
        pane itself: mode flags, scrolling over all rows, wrapping."""
        self.tmux.type_line("clear")
        self.tmux.wait_for(lambda rows: rows[0] == "$" and all(r == "" for r in rows[1:]))
        self.tmux.type_line(
            "seq 30; printf '%090d\\n' 0; stty -a | tr ' ;' '\\n\\n' "
            "| grep -x -- '-\\?\\(icanon\\|echo\\|isig\\)' | tr '\\n' ' '; echo")
        return self.tmux.wait_for(lambda rows: rows[-1] == "$")

    def assert_terminal_as_found(self):
        self.assertEqual(self.tmux.cursor()[2], True, "cursor mark hidden")
        rows = self.shell_state()
        # Every row scrolls (no region left), long lines wrap, the mode is
        # the shell's own.
        self.assertEqual(rows[-5:], ["30", "0" * 80, "0" * 10, "isig icanon echo", "$"])


class KeyWaitSleeps(TerminalTest):
    def test_waiting_for_a_key_uses_no_cpu(self):
        write_file(self.dir, "SUB/A.PRG", b"x\r\n")
        # The introduction's prompt, and the key wait of the error report
        # (a file specification naming a subdirectory: File not found).
        for args, waiting in (("'*.prg'", lambda rows: rows[5].startswith("  ---")),
                              ("'sub\\*.prg'", None)):
            with self.subTest(args=args):
                self.start(args)
                self.tmux.wait_for(lambda rows: rows[5].startswith("  ---"))
                pid = self.modscout_pid()
                if waiting is None:
                    self.tmux.send("x")
                    self.tmux.wait_for(lambda rows: "Hit any key to return to system" in rows)
                    waiting = lambda rows: "Hit any key to return to system" in rows
                time.sleep(0.3)  # past the report's pause
                used_before = cpu_seconds(pid)
                started = time.monotonic()
                time.sleep(1.5)
                used = cpu_seconds(pid) - used_before
                elapsed = time.monotonic() - started
                self.assertLess(used / elapsed, 0.05,
                                "%.2f s of CPU in %.2f s" % (used, elapsed))
                self.assertTrue(waiting(self.tmux.rows()))
                self.tmux.send("q")
                self.assertTrue(wait_until(lambda: process_gone(pid)))

    def test_a_key_held_behind_a_dropped_one_ends_the_wait(self):
        # Both arrive in one read: the first stands for no key and is
        # dropped, the second is held; the wait must not sleep on it.
        pid = self.at_prompt()
        self.tmux.send("S-Up", "x")
        rows = self.tmux.wait_for(lambda rows: rows[7] == PHASE.decode(), timeout=5)
        self.assertEqual(rows[:7], INTRO_ROWS)
        self.assertTrue(wait_until(lambda: process_gone(pid)))


class SignalsLeaveTheTerminalUsable(TerminalTest):
    def test_ending_signals_restore_then_end_by_the_signal(self):
        for number in (signal.SIGQUIT, signal.SIGABRT, signal.SIGTERM, signal.SIGHUP,
                       signal.SIGINT, signal.SIGUSR1, signal.SIGALRM, signal.SIGXCPU,
                       signal.SIGRTMIN):
            with self.subTest(signal=number):
                self.tmux.type_line("ulimit -c 0")
                pid = self.at_prompt()
                os.kill(pid, number)
                self.assertTrue(wait_until(lambda: process_gone(pid)))
                # Asked on a line of its own: after a death by SIGINT the
                # shell drops the rest of the command line.
                self.tmux.type_line("echo status=$?")
                self.tmux.wait_for(lambda rows: ("status=%d" % (128 + number)) in rows)
                self.assert_terminal_as_found()

    def test_stop_gives_the_terminal_back_and_continue_takes_it_again(self):
        write_file(self.dir, "A.PRG", ONE_CHANGE)
        pid = self.at_prompt()
        os.kill(pid, signal.SIGTSTP)
        self.tmux.wait_for(lambda rows: any("Stopped" in r for r in rows))
        self.assertTrue(wait_until(lambda: self.tmux.rows()[self.tmux.cursor()[0] - 1] == "$"))
        self.assert_terminal_as_found()
        self.tmux.type_line("fg")
        # The screen is drawn anew from the program's rows; the shell's lines
        # are gone.
        rows = self.tmux.wait_for(
            lambda rows: rows[:7] == INTRO_ROWS and all(r == "" for r in rows[7:]))
        self.assertEqual(self.tmux.cursor(), (8, 1, False))
        # One key, without Enter, goes on.
        self.tmux.send("x")
        rows = self.tmux.wait_for(lambda rows: rows[22] == DONE.decode() and rows[23] == "$")
        self.assertEqual(rows[7], PHASE.decode())
        self.assertEqual(rows[10].rstrip(), "Processing File - A.PRG")
        self.assertEqual(self.tmux.cursor(), (24, 3, True))

    def test_continued_in_the_background_then_brought_back(self):
        # In the background the terminal stays the shell's (the job stops
        # again when it reads the keyboard); fg gives the screen back.
        pid = self.at_prompt()
        os.kill(pid, signal.SIGTSTP)
        self.tmux.wait_for(lambda rows: any("Stopped" in r for r in rows))
        self.tmux.type_line("bg")
        self.tmux.wait_for(lambda rows: any(r.endswith("&") for r in rows))
        self.tmux.type_line("echo typed-to-the-shell")
        self.tmux.wait_for(lambda rows: "typed-to-the-shell" in rows)
        self.tmux.type_line("fg")
        self.tmux.wait_for(lambda rows: rows[:7] == INTRO_ROWS and all(r == "" for r in rows[7:]))
        self.tmux.send("q")
        self.assertTrue(wait_until(lambda: process_gone(pid)))
        self.assert_terminal_as_found()

    def test_size_change_repaints_the_screen(self):
        pid = self.at_prompt()
        tty = self.tmux._tmux("display-message", "-t", "main", "-p", "#{pane_tty}").strip()
        with open(tty, "wb") as f:
            f.write(b"\x1b[3;1HGARBLED\x1b[20;5Hmore")
        self.tmux.wait_for(lambda rows: rows[2].startswith("GARBLED"))
        os.kill(pid, signal.SIGWINCH)
        self.tmux.wait_for(lambda rows: rows[:7] == INTRO_ROWS and all(r == "" for r in rows[7:]))
        self.tmux.send("q")
        self.assertTrue(wait_until(lambda: process_gone(pid)))


class KeyboardHungUp(TempDirTest):
    def test_the_wait_ends_the_run_when_the_keyboard_is_gone(self):
        # The terminal's other end closes while the prompt waits, and no
        # SIGHUP comes (it is ignored, and the terminal is no controlling
        # one): the run ends as at the end of redirected input.
        master, slave = os.openpty()
        proc = subprocess.Popen(
            [BIN, "*.prg"], cwd=self.dir, stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
            start_new_session=True, env=dict(os.environ, TERM="xterm"),
            preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        os.close(slave)
        try:
            seen = b""
            deadline = time.monotonic() + 15
            while b"Press Q" not in seen and time.monotonic() < deadline:
                ready, _, _ = select.select([master], [], [], 0.1)
                if ready:
                    seen += os.read(master, 4096)
                    if b"\x1b[6n" in seen:
                        seen = seen.replace(b"\x1b[6n", b"")
                        os.write(master, b"\x1b[1;1R")
            self.assertIn(b"Press Q", seen)
            os.close(master)
            master = -1
            self.assertEqual(proc.wait(timeout=5), 0)
        finally:
            if master >= 0:
                os.close(master)
            if proc.poll() is None:
                proc.kill()
                proc.wait()


class SignalEndsTheCommandToo(TempDirTest):
    def test_command_under_an_external_interpreter_is_ended(self):
        # The interpreter notes its process id, then waits for ever.
        interpreter = write_file(self.dir, "shell/interp",
                                 b"#!/bin/sh\necho $$ > ../interp.pid\nexec sleep 120\n")
        os.chmod(interpreter, stat.S_IRWXU)
        work = os.path.join(self.dir, "work")
        os.makedirs(work)
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGUSR2):
            with self.subTest(signal=number):
                pid_file = os.path.join(self.dir, "interp.pid")
                if os.path.exists(pid_file):
                    os.remove(pid_file)
                proc = subprocess.Popen([BIN, "*.prg"], cwd=work, stdin=subprocess.PIPE,
                                        stdout=subprocess.DEVNULL, start_new_session=True,
                                        env=dict(os.environ, COMSPEC="../shell/interp"))
                try:
                    proc.stdin.write(b"x")
                    proc.stdin.close()
                    self.assertTrue(wait_until(lambda: os.path.exists(pid_file) and
                                               open(pid_file).read().strip() != ""))
                    with open(pid_file) as f:
                        child = int(f.read())
                    proc.send_signal(number)
                    self.assertEqual(proc.wait(timeout=15), -number)
                    self.assertTrue(wait_until(lambda: process_gone(child)),
                                    "the command was left running")
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()


class FileSizeLimit(TempDirTest):
    def test_a_refused_write_is_disk_full(self):
        write_file(self.dir, "A.PRG", ONE_CHANGE)
        # 1 KiB: the work files fit, the report does not.
        proc = subprocess.run(["bash", "-c", 'ulimit -f 1; exec "$0" "*.prg"', BIN],
                              input=b"x", stdout=subprocess.PIPE, cwd=self.dir,
                              start_new_session=True, timeout=60)
        self.assertEqual(proc.returncode, 0)
        self.assertRegex(proc.stdout,
                         rb"\r\nDisk full in module MODSCOUT at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$")
        self.assertEqual(os.path.getsize(os.path.join(self.dir, "A.TXT")), 1024)


class PlainLinesWhereTheScreenCannotBeDrawn(TmuxTest):
    """Below 80x25, or on a terminal that cannot place the cursor, the
    dialogue comes as plain lines and the final message stays readable."""

    # Put before the command, for a setting the shell itself must not get.
    prefix = ""

    def plain_run(self):
        write_file(self.dir, "A.PRG", ONE_CHANGE)
        command = self.prefix + BIN + " '*.prg'; echo status=$?"
        self.tmux.type_line("printf '\\033[H\\033[2J'")
        self.tmux.wait_for(lambda rows: rows[0] == "$" and all(r == "" for r in rows[1:]))
        self.tmux.type_line(command)
        self.tmux.wait_for(lambda rows: rows[6].startswith("  ---"))
        self.tmux.send("x")
        rows = self.tmux.wait_for(lambda rows: "status=0" in rows)
        end = rows.index("status=0")
        self.assertEqual(rows[:end], ["$ " + command] + INTRO_ROWS + [
            PHASE.decode(), "", "Processing File - A.PRG", DONE.decode()])
        self.assertEqual(rows[end + 1], "$")
        self.assertEqual(sorted(os.listdir(self.dir)), ["A.PRG", "A.TXT"])


class PlainLinesOnASmallScreen(PlainLinesWhereTheScreenCannotBeDrawn):
    height = 20

    def test_whole_run(self):
        self.plain_run()


class PlainLinesOnADumbTerminal(PlainLinesWhereTheScreenCannotBeDrawn):
    prefix = "TERM=dumb "

    def test_whole_run(self):
        self.plain_run()


if __name__ == "__main__":
    unittest.main()
