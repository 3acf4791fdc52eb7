"""Ctrl-C means stop: at the key prompt it quits as Q does; during the run it
ends the run by SIGINT, the terminal as it was, and Ctrl-Z suspends it. A
signal that ends the run while a report is being written names that report
on standard error."""

import os
import resource
import signal
import subprocess
import time

from harness import (BIN, DONE, INTRO, TempDirTest, open_paths, process_gone, process_state,
                     read_file, wait_until, write_file)
from test_terminal import TerminalTest

ONE_CHANGE = b"one\r\n*\\ A       02 x\r\ntwo\r\nthree\r\n"
# A program file whose report takes a while to write: every line is in a
# change block.
BIG = b"*\\ A       02 x\r\ntwo\r\nthree\r\nfour\r\n" * 100000
INTRO_ROWS = [line.decode() for line in INTRO]


def cut_short_note(report, number):
    return ("modscout: %s: cut short by signal %d (%s) while being written: run modscout "
            "again to write it whole\n" % (report, number, signal.strsignal(number))).encode()


def open_names(pid):
    """The names of the files the process has open."""
    return {os.path.basename(path) for path in open_paths(pid)}


def stopped(pid):
    return process_state(pid) == "T"


def stop_while_open(pid, name, timeout=30):
    """Stops the process (SIGSTOP) at a moment when it holds the file `name`
    open; False when it never did before it ended."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and not process_gone(pid):
        if name not in open_names(pid):
            continue
        os.kill(pid, signal.SIGSTOP)
        if not wait_until(lambda: stopped(pid), timeout=5):
            return False
        if name in open_names(pid):
            return True
        os.kill(pid, signal.SIGCONT)
    return False


def signal_pending(pid, number):
    """Whether `number` waits for the process to be continued."""
    with open("/proc/%d/status" % pid) as f:
        fields = dict(line.split(":", 1) for line in f if ":" in line)
    mask = 1 << (number - 1)
    return bool((int(fields["SigPnd"], 16) | int(fields["ShdPnd"], 16)) & mask)


def no_core_dump():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def big_program_files(directory):
    for name in ("A.PRG", "B.PRG", "C.PRG"):
        write_file(directory, name, BIG)


class CtrlCOnTheTerminal(TerminalTest):
    def setUp(self):
        super().setUp()
        os.mkdir(os.path.join(self.dir, "work"))
        self.work = os.path.join(self.dir, "work")
        self.tmux.type_line("cd work")

    def terminal_mode(self, file_name):
        """The pane's terminal mode as stty tells it, with the shell idle."""
        path = os.path.join(self.dir, file_name)
        if os.path.exists(path):
            os.remove(path)
        # A mark of its own each time: an earlier one may still show.
        self.reads = getattr(self, "reads", 0) + 1
        mark = "mode-read-%d" % self.reads
        self.tmux.type_line("stty -a > ../%s; echo %s" % (file_name, mark))
        self.tmux.wait_for(lambda rows: mark in rows)
        return read_file(self.dir, file_name)

    def test_ctrl_c_at_the_prompt_quits_as_q_does(self):
        # The interrupt key is the terminal's own: moved to Ctrl-X, Ctrl-X
        # quits and Ctrl-C is a key like any other.
        for setting, key, quits in (("", "q", True), ("", "C-c", True),
                                    ("stty intr ^X; ", "C-x", True),
                                    ("stty intr ^X; ", "C-c", False)):
            with self.subTest(setting=setting, key=key):
                for name in os.listdir(self.work):
                    os.remove(os.path.join(self.work, name))
                write_file(self.work, "A.PRG", ONE_CHANGE)
                if setting:
                    self.tmux.type_line(setting.rstrip("; "))
                before = self.terminal_mode("before")
                self.start("'*.prg'; echo status=$?")
                self.tmux.wait_for(lambda rows: rows[5] == INTRO_ROWS[5])
                self.tmux.send(key)
                rows = self.tmux.wait_for(lambda rows: any(r.startswith("status=") for r in rows))
                self.assertIn("status=0", rows)
                if quits:
                    # The introduction as it stood, nothing echoed, nothing written.
                    self.assertEqual(rows[:8], INTRO_ROWS + ["status=0"])
                    self.assertEqual(os.listdir(self.work), ["A.PRG"])
                    self.assert_terminal_as_found()
                else:
                    self.assertEqual(rows[22], DONE.decode())
                    self.assertEqual(sorted(os.listdir(self.work)), ["A.PRG", "A.TXT"])
                self.assertEqual(self.terminal_mode("after"), before)
                self.tmux.type_line("stty intr ^C")

    def test_ctrl_c_during_a_report_ends_the_run_and_names_the_report(self):
        big_program_files(self.work)
        before = self.terminal_mode("before")
        # The shell in between keeps on (its trap) and tells the status; the
        # interactive shell sees no stop of its own child.
        self.start("""-c 'trap : INT; "$0" "*.prg"; echo status=$?' """)
        self.tmux.wait_for(lambda rows: rows[5] == INTRO_ROWS[5])
        pid = self.modscout_pid()
        self.tmux.send("x")
        # Stopped with B.TXT open, the key's SIGINT waits for the continue.
        self.assertTrue(stop_while_open(pid, "B.TXT"), "B.TXT was never seen open")
        self.tmux.send("C-c")
        self.assertTrue(wait_until(lambda: signal_pending(pid, signal.SIGINT)))
        os.kill(pid, signal.SIGCONT)
        rows = self.tmux.wait_for(lambda rows: any(r.startswith("status=") for r in rows))
        self.assertIn("status=130", rows)
        self.assertNotIn(DONE.decode(), rows)
        self.assertIn(cut_short_note("B.TXT", signal.SIGINT).decode().rstrip("\n"),
                      "".join(rows))
        self.assertEqual(self.terminal_mode("after"), before)
        self.assert_terminal_as_found()

    def test_ctrl_z_during_a_report_suspends_the_run_and_fg_continues_it(self):
        big_program_files(self.work)
        self.start("""-c '"$0" "*.prg"; echo status=$?' """)
        self.tmux.wait_for(lambda rows: rows[5] == INTRO_ROWS[5])
        pid = self.modscout_pid()
        self.tmux.send("x")
        self.assertTrue(stop_while_open(pid, "B.TXT"), "B.TXT was never seen open")
        self.tmux.send("C-z")
        self.assertTrue(wait_until(lambda: signal_pending(pid, signal.SIGTSTP)))
        os.kill(pid, signal.SIGCONT)
        self.tmux.wait_for(lambda rows: any("Stopped" in row for row in rows))
        self.tmux.type_line("fg")
        rows = self.tmux.wait_for(lambda rows: any(r.startswith("status=") for r in rows))
        self.assertEqual(rows[22:24], [DONE.decode(), "status=0"])
        self.assertEqual(sorted(os.listdir(self.work)),
                         ["A.PRG", "A.TXT", "B.PRG", "B.TXT", "C.PRG", "C.TXT"])

    def start(self, args):
        """Clears the shell's screen, then starts modscout (through sh when
        `args` begins with -c)."""
        self.tmux.type_line("clear")
        self.tmux.wait_for(lambda rows: rows[0] == "$" and all(r == "" for r in rows[1:]))
        if args.startswith("-c "):
            self.tmux.type_line("sh " + args + BIN)
        else:
            self.tmux.type_line(BIN + " " + args)

    def modscout_pid(self):
        """The modscout process below the pane's shell."""
        found = []

        def below(pid):
            try:
                with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                    children = [int(p) for p in f.read().split()]
            except OSError:
                return False
            for child in children:
                try:
                    if os.readlink("/proc/%d/exe" % child) == BIN:
                        found.append(child)
                        return True
                except OSError:
                    pass
                if below(child):
                    return True
            return False

        self.assertTrue(wait_until(lambda: below(self.shell_pid())), "modscout is not running")
        return found[0]


class SignalDuringAReport(TempDirTest):
    """Redirected runs ended by a signal: the exit by that signal, and a note
    on standard error, after standard output, naming the report cut short."""

    def test_the_note_names_the_report_cut_short(self):
        # B.TXT open: the second report, so that the first no longer counts.
        for number, open_file in ((signal.SIGTERM, "B.TXT"), (signal.SIGHUP, "B.TXT"),
                                  (signal.SIGINT, "B.TXT"), (signal.SIGQUIT, "B.TXT"),
                                  (signal.SIGTERM, None)):
            with self.subTest(signal=number, open_file=open_file):
                work = os.path.join(self.dir, "%d-%s" % (number, open_file))
                os.mkdir(work)
                big_program_files(work)
                proc = subprocess.Popen([BIN, "*.prg"], cwd=work, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        start_new_session=True, preexec_fn=no_core_dump,
                                        env={k: v for k, v in os.environ.items()
                                             if k != "COMSPEC"})
                output = b""
                try:
                    if open_file is None:
                        # Waiting for its key, which never comes: no report
                        # is open.
                        seen = b""
                        while INTRO[5] not in seen:
                            more = os.read(proc.stdout.fileno(), 4096)
                            self.assertNotEqual(more, b"")
                            seen += more
                        proc.send_signal(number)
                        output = seen
                    else:
                        proc.stdin.write(b"x")
                        proc.stdin.flush()
                        self.assertTrue(stop_while_open(proc.pid, open_file),
                                        open_file + " was never seen open")
                        proc.send_signal(number)
                        proc.send_signal(signal.SIGCONT)
                    output += proc.stdout.read()
                    self.assertEqual(proc.wait(timeout=15), -number)
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()
                    proc.stdin.close()
                    proc.stdout.close()
                if open_file is None:
                    self.assertTrue(output.endswith(INTRO[5] + b"\r\n\r\n"), output[-200:])
                    continue
                # Standard output first, up to the report's progress line.
                progress = b"Processing File - B.PRG" + b" " * 11 + b"\r\n"
                self.assertTrue(output.endswith(progress + cut_short_note(open_file, number)),
                                output[-300:])
