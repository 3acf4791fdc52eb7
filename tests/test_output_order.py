"""Standard output and the notes on standard error in the order they were
written, and the plain lines of a terminal shown while the run goes on."""

import fcntl
import os
import pty
import select
import signal
import struct
import subprocess
import termios
import time
import unittest

from harness import (BIN, DONE, PHASE, CreationWatch, TempDirTest, long_report_program,
                     run_redirected, stop_while_writing, write_file)


class NotesAfterStandardOutput(TempDirTest):
    """Into one pipe (2>&1), everything standard output got comes before the
    notes, as a run with the two apart shows them."""

    def run_joined(self, args, stdin):
        return run_redirected(args, stdin=stdin, cwd=self.dir, stderr=subprocess.STDOUT).stdout

    def test_notes_follow_all_of_standard_output(self):
        cases = [
            ("two words", ["a.prg", "b.prg"], b"x",
             {"A.PRG": b"*\\ A       01\r\nx\r\n", "B.PRG": b"y\r\n"}),
            ("a line too long", ["*.prg"], b"x", {"LF.PRG": b"*\\ A       01\n" + b"x" * 40000}),
            ("type mark", ["*.prg"], b"x", {"A.PRG": b"a\r\n*\\ PROG0901  %\r\n"}),
            ("a directory", ["*.prg"], b"x", {"X.PRG/": None}),
            ("no key", ["*.prg"], b"", {"A.PRG": b"a\r\n"}),
        ]
        for label, args, key, files in cases:
            with self.subTest(label):
                for entry in os.listdir(self.dir):
                    path = os.path.join(self.dir, entry)
                    if os.path.isdir(path):
                        os.rmdir(path)
                    else:
                        os.remove(path)
                for name, data in files.items():
                    if data is None:
                        os.makedirs(os.path.join(self.dir, name), exist_ok=True)
                    else:
                        write_file(self.dir, name, data)
                apart = run_redirected(args, stdin=key, cwd=self.dir)
                self.assertNotEqual(apart.stderr, b"")
                self.assertEqual(self.run_joined(args, key), apart.stdout + apart.stderr)


class LiveLinesOnATerminal(TempDirTest):
    """On a terminal that shows the dialogue as plain lines, a line is there
    as soon as it is shown. The run is stopped in the middle of writing the
    report: the progress line must be on the terminal then."""

    def read_until(self, master, output, wanted, timeout=30):
        deadline = time.monotonic() + timeout
        while wanted not in output and time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.1)
            if ready:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # the other side is closed
                    break
                if not chunk:
                    break
                output += chunk
        return output

    def test_progress_line_seen_while_the_report_is_written(self):
        cases = [("80x24", 24, "xterm"), ("TERM=dumb", 25, "dumb")]
        for label, rows, term in cases:
            with self.subTest(label):
                for entry in os.listdir(self.dir):
                    os.remove(os.path.join(self.dir, entry))
                write_file(self.dir, "A.PRG", long_report_program())
                watch = CreationWatch(self.dir)
                master, slave = pty.openpty()
                proc = None
                try:
                    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
                    env = dict(os.environ, TERM=term)
                    env.pop("COMSPEC", None)
                    # Two words: their note must come after the run's lines.
                    proc = subprocess.Popen([BIN, "*.prg", "more"], stdin=slave, stdout=slave,
                                            stderr=slave, cwd=self.dir, env=env,
                                            start_new_session=True)
                    os.close(slave)
                    slave = None
                    output = self.read_until(master, b"", b"Continue  ---")
                    os.write(master, b"x")
                    report = os.path.join(self.dir, "A.TXT")
                    self.assertTrue(stop_while_writing(proc, watch, report),
                                    "the run was not caught writing A.TXT")
                    # Nothing more comes while it is stopped: what is there was
                    # sent before.
                    output = self.read_until(master, output, b"Processing File - A.PRG",
                                             timeout=2)
                    self.assertIn(b"Processing File - A.PRG", output)
                    self.assertIn(PHASE, output)
                    self.assertNotIn(DONE, output)
                    os.kill(proc.pid, signal.SIGCONT)
                    output = self.read_until(master, output, b"modscout:   modscout '*.prg'")
                    self.assertEqual(proc.wait(timeout=30), 0)
                    self.assertGreater(output.find(b"modscout: 2 arguments given"),
                                       output.index(DONE))
                    self.assertEqual(sorted(os.listdir(self.dir)), ["A.PRG", "A.TXT"])
                finally:
                    if proc is not None and proc.poll() is None:
                        proc.kill()
                        os.kill(proc.pid, signal.SIGCONT)
                        proc.wait()
                    watch.close()
                    for fd in (slave, master):
                        if fd is not None:
                            os.close(fd)


if __name__ == "__main__":
    unittest.main()
