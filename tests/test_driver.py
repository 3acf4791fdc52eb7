"""The run's dialogue: usage line, introduction, key prompt, quit key."""

import os
import signal
import subprocess
import time
import unittest

from harness import (BIN, DONE, INTRO, NO_FILES, PHASE, USAGE, CreationWatch, TempDirTest,
                     TmuxTest, crlf, long_report_program, run_redirected, stop_while_writing,
                     write_file)


class RedirectedDialogue(TempDirTest):
    def test_usage_line_for_an_empty_tail(self):
        for args in ([], ["   "], [" ", " "]):
            with self.subTest(args=args):
                run = run_redirected(args, stdin=b"x", cwd=self.dir)
                self.assertEqual(run.stdout, b"\r\n" + USAGE + b"\r\n")
                self.assertEqual(run.returncode, 0)
                self.assertEqual(self.listing(), [])

    def test_quit_key_ends_after_the_introduction(self):
        for key in (b"q", b"Q", b"q\r\n"):
            with self.subTest(key=key):
                run = run_redirected(["*.prg"], stdin=key, cwd=self.dir)
                self.assertEqual(run.stdout, crlf(INTRO))
                self.assertEqual(run.returncode, 0)
                self.assertEqual(self.listing(), [])

    def test_empty_input_ends_at_the_prompt(self):
        write_file(self.dir, "A.PRG", b"*\\ A       02\r\n")
        run = run_redirected(["*.prg"], stdin=b"", cwd=self.dir)
        self.assertEqual(run.stdout, crlf(INTRO))
        self.assertEqual(run.returncode, 0)
        self.assertEqual(self.listing(), ["A.PRG"])

    def test_any_other_key_goes_on(self):
        # A function key's bytes: the first of them is the key.
        for key in (b"\x1bOP", b"x", b"\r", b"\x00"):
            with self.subTest(key=key):
                run = run_redirected(["*.prg"], stdin=key, cwd=self.dir)
                self.assertEqual(
                    run.stdout,
                    crlf(INTRO + [PHASE, b" " * 27, b" ", NO_FILES]))
                self.assertEqual(run.returncode, 0)
                self.assertEqual(self.listing(), [])


class PipedDialogue(TempDirTest):
    """Standard input and output as pipes: a program driving modscout sees
    each prompt before modscout waits for the answer."""

    def read_until(self, proc, wanted, timeout=15):
        seen = b""
        deadline = time.monotonic() + timeout
        os.set_blocking(proc.stdout.fileno(), False)
        while wanted not in seen and time.monotonic() < deadline:
            chunk = proc.stdout.read()
            if chunk:
                seen += chunk
            else:
                time.sleep(0.01)
        return seen

    def test_prompt_arrives_before_the_key_is_read(self):
        proc = subprocess.Popen([BIN, "*.prg"], cwd=self.dir, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, start_new_session=True)
        try:
            seen = self.read_until(proc, crlf(INTRO))
            self.assertEqual(seen, crlf(INTRO))
            proc.stdin.write(b"q")
            proc.stdin.close()
            self.assertEqual(proc.wait(timeout=15), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()

    def test_output_held_is_written_when_a_signal_ends_the_run(self):
        # The run is stopped in the middle of writing A.TXT, its progress row
        # held, and ended there.
        write_file(self.dir, "A.PRG", long_report_program())
        watch = CreationWatch(self.dir)
        self.addCleanup(watch.close)
        proc = subprocess.Popen([BIN, "*.PRG"], cwd=self.dir, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, start_new_session=True)
        try:
            proc.stdin.write(b"x")
            proc.stdin.close()
            caught = stop_while_writing(proc, watch, os.path.join(self.dir, "A.TXT"))
            self.assertTrue(caught, "the run was not caught writing A.TXT")
            proc.terminate()
            os.kill(proc.pid, signal.SIGCONT)
            self.assertEqual(proc.wait(timeout=15), -signal.SIGTERM)
            self.assertTrue(proc.stdout.read().endswith(
                b"\r\nProcessing File - A.PRG" + b" " * 11 + b"\r\n"))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()


class ScreenDialogue(TmuxTest):
    def test_usage_path_does_not_clear_the_screen(self):
        self.tmux.type_line("echo before")
        self.tmux.wait_for(lambda rows: "before" in rows)
        self.tmux.type_line(BIN)
        rows = self.tmux.wait_for(lambda rows: rows[5] == "$")
        self.assertEqual(rows[:6], ["$ echo before", "before", "$ " + BIN, "",
                                    USAGE.decode(), "$"])
        self.assertEqual(self.tmux.cursor(), (6, 3, True))

    def test_introduction_rows_and_quit(self):
        self.start("'*.prg'")
        rows = self.tmux.wait_for(lambda rows: rows[5].startswith("  ---"))
        self.assertEqual(rows[:7], [line.decode() for line in INTRO])
        self.assertTrue(all(r == "" for r in rows[7:]))
        row, column, visible = self.tmux.cursor()
        self.assertEqual((row, column, visible), (8, 1, False))
        # Keys that stand for no key-table entry do not end the wait.
        self.tmux.send("S-Up")
        self.tmux.send("M-Up")
        time.sleep(0.5)
        self.assertEqual(self.tmux.rows()[7], "")
        self.tmux.send("q")
        self.tmux.wait_for(lambda rows: rows[7] == "$")
        self.assertEqual(self.tmux.cursor(), (8, 3, True))
        self.assertEqual(os.listdir(self.dir), [])

    def test_whole_run_rows_and_terminal_restored(self):
        write_file(self.dir, "A.PRG", b"one\r\n*\\ A       02 x\r\ntwo\r\nthree\r\n")
        self.start("'*.prg'")
        self.tmux.wait_for(lambda rows: rows[5].startswith("  ---"))
        self.tmux.send("F1")
        rows = self.tmux.wait_for(lambda rows: rows[22] == DONE.decode() and rows[23] == "$")
        self.assertEqual(rows[7], PHASE.decode())
        self.assertEqual(rows[8], "")
        self.assertEqual(rows[10].rstrip(), "Processing File - A.PRG")
        self.assertEqual(self.tmux.cursor(), (24, 3, True))
        # The shell gets its terminal back: typed text echoes, lines are edited.
        self.tmux.type_line("echo restored")
        self.tmux.wait_for(lambda rows: "restored" in rows)
        self.assertEqual(sorted(os.listdir(self.dir)), ["A.PRG", "A.TXT"])

    def test_error_report_waits_for_a_key(self):
        # A file specification naming a subdirectory: its names are looked up here.
        write_file(self.dir, "SUB/A.PRG", b"x\r\n")
        self.start("'sub\\*.prg'; echo status=$?")
        self.tmux.wait_for(lambda rows: rows[5].startswith("  ---"))
        self.tmux.send("x")
        rows = self.tmux.wait_for(lambda rows: rows[14] == "Hit any key to return to system")
        self.assertEqual(rows[10], "Processing File - A.PRG")
        self.assertEqual(rows[11], "")
        self.assertRegex(rows[12],
                         r"^File not found in module MODSCOUT at address 0003:[0-9A-F]{4}$")
        self.assertEqual(rows[13], "")
        # Keys typed before the wait begins (after a brief pause) are discarded.
        time.sleep(1)
        self.assertFalse(any(r.startswith("status=") for r in self.tmux.rows()))
        self.tmux.send("F5")
        rows = self.tmux.wait_for(lambda rows: "status=0" in rows)
        # After the screen is given back, the notes on standard error name the
        # file and the directory listed.
        self.assertEqual(rows[15:17], ["modscout: A.PRG: No such file or directory",
                                       "modscout: directory SUB was listed, but its files are "
                                       "opened in the current one,"])
        self.assertEqual(rows[19:22],
                         ["modscout:   cd 'SUB' && modscout '*.PRG'", "status=0", "$"])


if __name__ == "__main__":
    unittest.main()
