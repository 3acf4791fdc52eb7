"""Helpers for end-to-end tests: run the real binary with redirected
standard input and output, or inside tmux on an 80x25 screen."""

import atexit
import ctypes
import os
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest
import uuid

BIN = os.environ.get("MODSCOUT_BIN") or os.path.join(
    os.path.dirname(__file__), "..", "build", "modscout")
BIN = os.path.abspath(BIN)

USAGE = b"Ver. 1.01  MODSCOUT USAGE: modscout filespec"
INTRO = [
    b"",
    b"This Program Searches PRG Files In The Current Directory",
    b"And Finds The Change Lines Which Are Then Written To A",
    b"TXT File.",
    b"",
    b"  ---  Press Q To Quit Or Any Other Key To Continue  ---",
    b"",
]
PHASE = b"Finding and Sorting PRG files"
NO_FILES = b"No QVD PRG Files In This Directory That Matched Filespec"
DONE = b"Line Change Finder All Done"


def crlf(lines):
    return b"".join(line + b"\r\n" for line in lines)


class Run:
    def __init__(self, stdout, returncode, stderr=b""):
        self.stdout = stdout
        self.returncode = returncode
        self.stderr = stderr


def run_redirected(args, stdin=b"", cwd=None, env=None, timeout=60, stderr=subprocess.PIPE,
                   preexec_fn=None, program=None):
    """Runs modscout (or the copy at `program`) with standard input from
    bytes (or from a file object, or subprocess.DEVNULL) and standard output
    captured, in a new session so that no controlling terminal exists.
    Standard error is captured apart, or where `stderr` says
    (subprocess.STDOUT: into standard output); `preexec_fn` runs in the
    child before the program starts."""
    full_env = dict(os.environ)
    full_env.pop("COMSPEC", None)
    if env:
        full_env.update(env)
    source = {"input": stdin} if isinstance(stdin, (bytes, bytearray)) else {"stdin": stdin}
    proc = subprocess.run([program or BIN] + list(args), stdout=subprocess.PIPE, stderr=stderr, cwd=cwd,
                          env=full_env, timeout=timeout, start_new_session=True,
                          preexec_fn=preexec_fn, **source)
    return Run(proc.stdout, proc.returncode, proc.stderr)


_shared_copy = None
_users_who_ran_it = set()


def become(uid):
    """What a child started by the super-user calls to run as user and group
    `uid`, without supplementary groups."""
    def change():
        os.setgroups([])
        os.setgid(uid)
        os.setuid(uid)
    return change


def program_for_user(test, uid):
    """The path of a copy of the program that user and group `uid` can run.
    The build tree may lie where only its owner may enter (a clone in a home
    of mode 0700), so the copy is made once per test process in a directory
    of its own in the temporary directory, readable by all, and removed at
    the end. Skips the test, saying why, when that user cannot run the copy
    either (a temporary directory that user may not enter)."""
    global _shared_copy
    if _shared_copy is None:
        directory = tempfile.mkdtemp(prefix="modscout-bin-")
        atexit.register(shutil.rmtree, directory, True)
        os.chmod(directory, 0o755)
        _shared_copy = os.path.join(directory, "modscout")
        shutil.copyfile(BIN, _shared_copy)
        os.chmod(_shared_copy, 0o755)
    if uid not in _users_who_ran_it:
        try:
            subprocess.run([_shared_copy, "--version"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, preexec_fn=become(uid), check=True)
        except PermissionError as error:
            test.skipTest(f"user {uid} cannot run {_shared_copy}: {error.strerror}")
        _users_who_ran_it.add(uid)
    return _shared_copy


def process_state(pid):
    """The state letter of a process ("R", "S", "T" stopped, "Z" ...); "X"
    when it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):  # reaped while being read
        return "X"


def process_gone(pid):
    """Whether a process has ended (gone, or a zombie not yet reaped)."""
    return process_state(pid) in ("Z", "X")


def open_paths(pid):
    """The paths of the files process `pid` has open (none once it is gone)."""
    paths = set()
    fds = "/proc/%d/fd" % pid
    try:
        entries = os.listdir(fds)
    except OSError:
        return paths
    for entry in entries:
        try:
            paths.add(os.readlink(os.path.join(fds, entry)))
        except OSError:
            pass
    return paths


def has_open(pid, path):
    """Whether process `pid` has `path` open."""
    return path in open_paths(pid)


def listing_naming(*names):
    """A listing in the layout the finder reads, naming `names` (8.3)."""
    lines = [b"", b" Volume in drive C has no label", b" Directory of C:\\", b""]
    for name in names:
        base, ext = name.split(b".")
        lines.append(base.ljust(8) + b" " + ext.ljust(3) + b"       123 01-02-03  12:00a")
    lines.append(b"        %d File(s)   1000000 bytes free" % len(names))
    return b"".join(line + b"\r\n" for line in lines)


def long_report_program(megabytes=32):
    """A program file whose report takes the run a while to write: change
    blocks of 99 lines each, about `megabytes` long."""
    block = b"*\\ PROG0901 99 01/02/03 AB x\r\n" + b"a changed line of the program\r\n" * 99
    return block * (megabytes * 2**20 // len(block))


class CreationWatch:
    """The entries made in a directory, seen as they are made (inotify)."""

    IN_CREATE = 0x100

    def __init__(self, directory):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if libc.inotify_add_watch(self.fd, os.fsencode(directory), self.IN_CREATE) < 0:
            error = ctypes.get_errno()
            os.close(self.fd)
            raise OSError(error, "inotify_add_watch")

    def close(self):
        os.close(self.fd)

    def wait_for(self, name, timeout=15):
        """Waits until an entry `name` is made; False when none was in time."""
        wanted = os.fsencode(name)
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self.fd], [], [], remaining)[0]:
                return False
            events = os.read(self.fd, 65536)
            offset = 0
            while offset < len(events):
                _, _, _, length = struct.unpack_from("iIII", events, offset)
                made = events[offset + 16:offset + 16 + length].rstrip(b"\0")
                offset += 16 + length
                if made == wanted:
                    return True


def stop_while_writing(proc, watch, report):
    """Stops `proc` (SIGSTOP) as soon as it makes the file `report`, a path
    in the directory `watch` watches: True when it was caught with the file
    still open, so in the middle of writing it; otherwise it is continued and
    the result is False."""
    if not watch.wait_for(os.path.basename(report)):
        return False
    os.kill(proc.pid, signal.SIGSTOP)
    wait_until(lambda: process_state(proc.pid) in ("T", "Z", "X"), timeout=5)
    if process_state(proc.pid) == "T" and has_open(proc.pid, report):
        return True
    os.kill(proc.pid, signal.SIGCONT)
    return False


def logging_interpreter(test, arguments):
    """A COMSPEC program, outside the test's directory, that writes the shell
    words `arguments` ('"$@"' for all) it is given, one a line, to a log;
    the script's path and the log's, both removed after the test."""
    outside = tempfile.mkdtemp(prefix="modscout-e2e-comspec-")
    test.addCleanup(shutil.rmtree, outside, True)
    log = os.path.join(outside, "args")
    script = write_file(outside, "comspec.sh",
                        b'#!/bin/sh\nprintf "%s\\n" ' + arguments.encode() + b' >> "' +
                        log.encode() + b'"\n')
    os.chmod(script, 0o700)
    return script, log


def not_sanitized(reason):
    """Marks a test that a sanitizer's build cannot run, for `reason`: such a
    build leaves it out (tests/support/run_tests.py), every other runs it."""
    def mark(test):
        test.not_sanitized_because = reason
        return test
    return mark


def wait_until(predicate, timeout=15):
    """Waits until predicate() holds, up to `timeout` seconds; its last value."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.02)
    return predicate()


def write_file(directory, name, data):
    path = os.path.join(directory, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return path


def read_file(directory, name):
    with open(os.path.join(directory, name), "rb") as f:
        return f.read()


class TempDirTest(unittest.TestCase):
    """A test with its own empty working directory."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="modscout-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def listing(self):
        return sorted(os.listdir(self.dir))


class Tmux:
    """One tmux server with one window (80x25 unless told) running a plain shell."""

    def __init__(self, cwd, env=None, height=25):
        self.socket = "modscout-" + uuid.uuid4().hex[:12]
        self.cwd = cwd
        self.height = height
        # No history file: the shell would write one into the test's directory at its end.
        shell_env = {"PS1": "$ ", "TERM": "xterm-256color", "HOME": cwd, "HISTFILE": "/dev/null"}
        if env:
            shell_env.update(env)
        env_args = []
        for key, value in shell_env.items():
            env_args += ["-e", f"{key}={value}"]
        self._tmux("-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", str(height),
                   "-s", "main", "-c", cwd, *env_args,
                   "env", "-u", "COMSPEC", "bash", "--norc", "--noprofile", "-i")
        self._tmux("set-option", "-g", "status", "off")
        self.wait_for(lambda rows: rows[0] == "$")

    def _tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket] + list(args), check=True,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True).stdout

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def send(self, *keys):
        self._tmux("send-keys", "-t", "main", *keys)

    def type_line(self, text):
        self._tmux("send-keys", "-t", "main", "-l", text)
        self._tmux("send-keys", "-t", "main", "Enter")

    def rows(self):
        # capture-pane drops the blanks at the end of each row.
        out = self._tmux("capture-pane", "-t", "main", "-p")
        rows = out.split("\n")
        rows = (rows + [""] * self.height)[:self.height]
        return rows

    def cursor(self):
        """(row, column, visible), counted from 1."""
        out = self._tmux("display-message", "-t", "main", "-p",
                         "#{cursor_y} #{cursor_x} #{cursor_flag}")
        y, x, flag = out.split()
        return int(y) + 1, int(x) + 1, flag == "1"

    def wait_for(self, predicate, timeout=15):
        deadline = time.time() + timeout
        rows = self.rows()
        while time.time() < deadline:
            rows = self.rows()
            if predicate(rows):
                return rows
            time.sleep(0.05)
        raise AssertionError("screen never matched:\n" + "\n".join(rows))



class TmuxTest(TempDirTest):
    # The window's height and the shell's environment beyond the defaults.
    height = 25
    tmux_env = None

    def setUp(self):
        super().setUp()
        if shutil.which("tmux") is None:
            self.skipTest("tmux is not installed")
        self.tmux = Tmux(self.dir, env=self.tmux_env, height=self.height)
        self.addCleanup(self.tmux.close)

    def start(self, args):
        """Clears the shell's screen, then starts modscout on row 1."""
        self.tmux.type_line("clear")
        self.tmux.wait_for(lambda rows: rows[0] == "$" and all(r == "" for r in rows[1:]))
        self.tmux.type_line(BIN + " " + args)
