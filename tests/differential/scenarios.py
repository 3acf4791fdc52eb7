"""The scenarios of the differential check: each one a directory to make, and
how to run the program in it. Everything here is fixed: the same table makes
the same directories, byte for byte, on every run."""

import os
import socket
from dataclasses import dataclass, field
from typing import Callable, Optional

CRLF = b"\r\n"
# The user the scenarios that must not run as root run as, when the check
# runs as root; and another user, owner of files the first may not touch.
USER = 23456
SOMEONE_ELSE = 12345


class Tree:
    """Makes the entries of a scenario's directory. Names are bytes or str,
    relative to the directory; parents are made as needed."""

    def __init__(self, root):
        self.root = os.fsencode(root)
        self.owners = {}  # path -> uid of the entries given to someone

    def path(self, name):
        return os.path.join(self.root, os.fsencode(name))

    def _parent(self, name):
        os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)

    def file(self, name, data=b"", mode=0o644):
        self._parent(name)
        with open(self.path(name), "wb") as f:
            f.write(data)
        os.chmod(self.path(name), mode)

    def files(self, mapping):
        for name, data in mapping.items():
            self.file(name, data)

    def dir(self, name, mode=0o755):
        os.makedirs(self.path(name), exist_ok=True)
        os.chmod(self.path(name), mode)

    def link(self, name, target):
        self._parent(name)
        os.symlink(os.fsencode(target), self.path(name))

    def hardlink(self, name, existing):
        self._parent(name)
        os.link(self.path(existing), self.path(name))

    def fifo(self, name):
        self._parent(name)
        os.mkfifo(self.path(name), 0o644)

    def socket(self, name):
        self._parent(name)
        with socket.socket(socket.AF_UNIX) as s:
            s.bind(self.path(name))
        os.chmod(self.path(name), 0o755)

    def own(self, name, uid):
        """Gives an entry to user and group `uid` (applied once the tree is
        made, after the whole tree went to the scenario's user)."""
        self.owners[self.path(name)] = uid


@dataclass(frozen=True)
class Scenario:
    name: str
    setup: Callable[[Tree], None]
    args: tuple = ("*.PRG",)
    # The key bytes, or "devnull", or "closed".
    stdin: object = b"x"
    # Added to the base environment; "{dir}" stands for the scenario's directory.
    env: dict = field(default_factory=dict)
    umask: int = 0o022
    fsize: Optional[int] = None  # RLIMIT_FSIZE, SIGXFSZ ignored
    nofile: Optional[int] = None  # RLIMIT_NOFILE
    as_user: bool = False  # as USER when the check runs as root
    needs_root: bool = False  # makes other users' files: left out unless root
    # The command name of a process holding the directory's lock during the
    # run, and whether its lock is shared.
    lock: Optional[bytes] = None
    shared_lock: bool = False
    dir_mode: Optional[int] = None  # the directory's own mode once it is made
    merge_stderr: bool = False  # standard error into standard output (2>&1)
    closed: tuple = ()  # standard descriptors closed when the program starts
    timeout: float = 60


def text(*lines, end=CRLF):
    return b"".join(line + end for line in lines)


def body(count, first=1):
    return [b"line %d" % i for i in range(first, first + count)]


def header(count=b"02", rest=b" 01/02/03 AB what changed", program=b"PROG0901"):
    """A change header: the mark, the program name in columns 4-11, the
    count field from column 13."""
    return b"*\\ " + program + b" " + count + rest


def changed(at=5, count=b"02", total=12, end=CRLF):
    """`total` numbered lines with a change header as line `at`."""
    lines = body(total)
    lines[at - 1] = header(count)
    return text(*lines, end=end)


def filler(length):
    """Lines of 100 bytes (CR LF ends) and one shorter, `length` bytes in all."""
    whole, rest = divmod(length, 100)
    data = text(*[b"f" * 98] * whole)
    if rest == 1:  # a lone CR would join the next line's end; an LF ends a line too
        return data + b"\n"
    return data + (text(b"g" * (rest - 2)) if rest else b"")


def big_program(megabytes, every=500, end=CRLF, with_headers=True):
    """A program file of about `megabytes` MB with a change header every
    `every` lines."""
    lines = []
    size = 0
    i = 0
    while size < megabytes * 2**20:
        i += 1
        if with_headers and i % every == 0:
            line = header(b"%02d" % (i // every % 7), rest=b" 01/02/03 AB change %d" % i)
        else:
            line = b"      REPLACE field%d WITH value%d  && program line %d" % (i % 13, i % 7, i)
        lines.append(line)
        size += len(line) + len(end)
    return text(*lines, end=end)


def shown(name):
    """A name in printable ASCII, other bytes as \\xNN."""
    raw = os.fsencode(name).decode("latin-1")
    return "".join(c if " " < c <= "~" else "\\x%02x" % ord(c) for c in raw)


def files(mapping, then=None):
    """A setup making these files (name -> bytes), then calling `then`."""
    def setup(t):
        t.files(mapping)
        if then:
            then(t)
    return setup


ONE = changed()
NONE = text(*body(6))
# The usual directory: two changed program files and one without change.
USUAL = {"A.PRG": ONE, "B.PRG": NONE, "C.PRG": changed(at=2, count=b"01")}
OLD_REPORT = b" \r\nFilename - A.PRG\r\n \r\nan old report\r\n"
NOTES = b"my own notes, not a report\r\n"

# A logging COMSPEC program: writes each word it is given to cmd.log, then
# does the command: DIR writes a listing of the *.PRG files here in the
# built-in listing's layout into the redirection's file, DEL removes its file.
# $1 holds the switch. BEFORE and AFTER are shell lines spliced in.
COMSPEC_SCRIPT = b"""#!/bin/sh
printf '[%s]\\n' "$@" >> cmd.log
BEFORE
case $2 in
  "DIR "*)
    target=${2##*> }
    {
      printf '\\r\\n Volume in drive C has no label\\r\\n Directory of  C:\\\\\\r\\n\\r\\n'
      n=0
      for f in *.PRG; do
        [ -e "$f" ] || continue
        printf '%-8s PRG       123 01-02-03  12:00a\\r\\n' "${f%.PRG}"
        n=$((n + 1))
      done
      printf '%9d File(s)   1000000 bytes free\\r\\n' "$n"
    } > "$target"
    ;;
  "DEL "*)
    rm -f -- "${2#DEL }"
    ;;
esac
AFTER
"""


def comspec(before=b"", after=b"", name="shell.sh"):
    script = COMSPEC_SCRIPT.replace(b"BEFORE", before).replace(b"AFTER", after)

    def setup(t):
        t.files(USUAL)
        t.file(name, script, 0o755)
    return setup


def options():
    dash = files(dict(USUAL, **{"-A.PRG": ONE}))
    cases = [
        ("none", ()), ("h", ("-h",)), ("help", ("--help",)), ("V", ("-V",)),
        ("version", ("--version",)), ("unknown-long", ("--bogus",)), ("unknown-short", ("-x",)),
        ("unknown-joined", ("-hV",)), ("help-with-value", ("--help=1",)),
        ("double-dash-alone", ("--",)), ("dash-alone", ("-",)), ("dash-dash-file", ("--", "-A.PRG")),
        ("dash-file-unquoted", ("-A.PRG",)), ("dash-dash-help", ("--", "--help")),
        ("help-after-pattern", ("*.PRG", "--help")), ("help-before-pattern", ("--help", "*.PRG")),
        ("help-then-unknown", ("-h", "--bogus")), ("unknown-then-help", ("--bogus", "-h")),
        ("version-after-dash-dash-pattern", ("*.PRG", "--", "-V")),
        ("two-words", ("A.PRG", "B.PRG")), ("three-words", ("C.PRG", "A.PRG", "B.PRG")),
        ("pattern-and-empty-word", ("*.PRG", "")), ("empty-word", ("",)), ("blank-word", (" ",)),
        ("leading-blank", (" *.PRG",)), ("trailing-blank", ("*.PRG ",)),
        ("blank-inside", ("A.PRG B.PRG",)), ("many-words", tuple("ABC") * 20),
    ]
    return [Scenario("options/" + label, dash, args=args) for label, args in cases]


def keys():
    cases = [
        ("Q", b"Q"), ("q", b"q"), ("x", b"x"), ("CR", b"\r"), ("LF", b"\n"), ("blank", b" "),
        ("ctrl-c", b"\x03"), ("ctrl-z", b"\x1a"), ("ctrl-backslash", b"\x1c"), ("escape", b"\x1b"),
        ("arrow", b"\x1b[A"), ("function-key", b"\x1bOP"), ("NUL", b"\x00"), ("high-byte", b"\xff"),
        ("Q-then-more", b"Qxyz"), ("x-then-Q", b"xQ"), ("empty-pipe", b""), ("devnull", "devnull"),
        ("closed", "closed"),
    ]
    return [Scenario("keys/" + label, files(USUAL), stdin=key) for label, key in cases]


def patterns():
    mixed = {
        "A.PRG": ONE, "B.PRG": changed(at=3), "AB.PRG": changed(at=6), "ABC.PRG": NONE,
        "lower.prg": changed(at=4), "Mixed.Prg": changed(at=7), "x.prgx": ONE, "NOTE.TXT": NOTES,
        "README": NOTES, "Z.PR": ONE, "sub/A.PRG": changed(at=2), "sub/S.PRG": ONE,
    }
    pattern_list = [
        "*.PRG", "*.prg", "A*.*", "?.PRG", "??.PRG", "A", "A.", "A.PRG", "a.prg", "*", "*.*",
        "*.", ".PRG", "*.PR?", "*.P*", "*.PR", "A*B.PRG", "LOWER.PRG", "lower.prg", "NOPE.PRG",
        "S.PRG", "sub\\*.prg", "SUB\\*.PRG", "sub\\S.PRG", "sub/*.prg", "sub", "SUB\\",
        "\\*.PRG", "C:*.PRG", "C:\\*.PRG", "D:*.PRG", "..\\*.PRG", ".\\*.PRG", "*.PRG>A.PRG",
        "<", "|", "A.PRG|B", '"*.PRG"', "*.PRG\t", b"A\xff.PRG", b"*.PRG\xff",
    ]
    cases = [(shown(s), s) for s in pattern_list]
    # About the longest file specification taken.
    for length in (103, 104, 105, 130, 1000):
        cases.append(("long-%d" % length, "*.PRG".rjust(length, "?")))
    return [Scenario("patterns/" + label.replace("/", "_"), files(mixed), args=(pattern,))
            for label, pattern in cases]


def names():
    aliases = {"programfile%02d.prg" % i: changed(at=i % 9 + 1) for i in range(1, 13)}
    cases = [
        ("high-byte", {b"a\xff.prg": ONE}),
        ("utf-8", {"\u00e9t\u00e9.prg": ONE}),
        ("blank", {"a b.prg": ONE}),
        ("newline", {b"a\nb.prg": ONE}),
        ("escape", {b"a\x1b[2J.prg": ONE}),
        ("hidden", {".hidden.prg": ONE, "SHOWN.PRG": ONE}),
        ("long-name", {"verylongname.prg": ONE}),
        ("long-name-and-list", {"customer_edit.prg": ONE, "customer_list.txt": NOTES}),
        ("two-dots", {"notes.old.prg": ONE}),
        ("long-extensions", {"a.prgx": ONE, "ORDPOST.PRG~": ONE, "ordpost.prg_old": ONE,
                             "b.program": ONE}),
        ("case-pair", {"A.PRG": ONE, "a.prg": changed(at=3)}),
        ("lower", {"lower.prg": ONE}),
        ("dos-odd-characters", {"A+B.PRG": ONE, "A[1].PRG": ONE, "A;B.PRG": ONE, "A,B.PRG": ONE,
                                "A=B.PRG": ONE, "A'B.PRG": ONE}),
        ("dos-devices", {"NUL.PRG": ONE, "CON.PRG": ONE, "AUX.PRG": ONE, "LPT1.PRG": ONE}),
        ("work-file-look-alike", {"FILETEMP.PRG": ONE, "FILETEMP.TXT": OLD_REPORT}),
        ("longest-host-name", {"n" * 251 + ".prg": ONE}),
        ("aliases", aliases),
        ("eight-three-edges", {"ABCDEFGH.PRG": ONE, "ABCDEFGHI.PRG": ONE, "A.B.PRG": ONE,
                               "A.PRG.PRG": ONE, ".PRG": ONE}),
    ]
    return [Scenario("names/" + label, files(mapping)) for label, mapping in cases]


def many():
    def spread(count, make, prefix="F"):
        return {"%s%03d.PRG" % (prefix, i): make(i) for i in range(count)}

    sized = lambda kb: lambda i: big_program(kb / 1024, every=40 + i % 50)
    mixed = spread(66, sized(24))
    mixed["ZBIG.PRG"] = big_program(2)
    mixed["ZMID.PRG"] = big_program(0.9)
    cases = [
        ("dozens-changed", spread(60, lambda i: changed(at=i % 10 + 1))),
        ("dozens-unchanged", spread(60, lambda i: NONE)),
        ("hundreds-mixed", spread(300, lambda i: changed(at=i % 11 + 1) if i % 3 else NONE)),
        ("forty-of-40k", spread(40, sized(40))),
        ("seventy-of-20k", spread(70, sized(20))),
        ("large-average-and-over-1mb", mixed),
        ("two-of-1-5mb", spread(2, lambda i: big_program(1.5, every=300 + i))),
    ]
    return [Scenario("many/" + label, files(mapping)) for label, mapping in cases]


def contents():
    """One program file A.PRG, one way of writing it each."""
    cases = [
        ("no-header", NONE),
        ("empty", b""),
        ("only-crlf", CRLF),
        ("only-cr", b"\r"),
        ("only-lf", b"\n\n\n"),
        ("mark-alone", b"*\\"),
        ("mark-alone-line", text(b"*\\")),
        ("mark-only-star", text(b"*", b"\\*", b" *\\ PROG0901 02 x", b"*/ PROG0901 02 x")),
        ("header-short", text(b"a", b"*\\ PROG09", b"b", b"c")),
        ("header-ends-at-13", text(b"a", b"*\\ PROG0901 2", b"b", b"c")),
        ("header-line-1", changed(at=1)),
        ("header-line-2", changed(at=2)),
        ("header-line-3", changed(at=3)),
        ("header-line-4", changed(at=4)),
        ("header-last-line", changed(at=12, count=b"00")),
        ("count-past-end", changed(at=10, count=b"05")),
        ("header-only", text(header())),
        ("header-without-end", header()),
        ("last-line-without-end", changed()[:-2]),
        ("overlapping", text(*body(3), header(b"05"), b"x1", header(b"02"), b"x2", b"x3", b"x4",
                             *body(5, 10))),
        ("header-in-after-lines", text(*body(3), header(b"01"), b"x1", b"y1", header(b"01"),
                                       b"x2", *body(4, 20))),
        ("consecutive-headers", text(b"a", *[header(b"01")] * 4, *body(4))),
        ("header-every-line", text(*[header(b"01")] * 30)),
        ("many-headers", text(*[l for i in range(200) for l in (header(b"%02d" % (i % 4)),
                                                                b"changed %d" % i, b"plain")])),
        ("lf-ends", changed(end=b"\n")),
        ("cr-ends", changed(end=b"\r")),
        ("lf-cr-ends", changed(end=b"\n\r")),
        ("cr-cr-lf-ends", changed(end=b"\r\r\n")),
        ("mixed-ends", b"a\r\nb\nc\r" + header() + b"\nd\r\ne\rf\n\rg\r\n"),
        ("trailing-blanks", text(b"a   ", header(b"01") + b"   ", b"b\t", b"  ")),
        ("nul-in-lines", text(b"a\x00b", header(b"02"), b"\x00", b"c\x00\x00d", b"e")),
        ("nul-in-count", text(b"a", header(b"\x002"), b"b", b"c")),
        ("nul-after-cr", b"a\r\x00b\r\n" + header() + b"\r\n\x00\r\nc\r\n"),
        ("nul-file", b"\x00" * 100),
        ("eof-mark-at-end", changed() + b"\x1a"),
        ("eof-mark-inside", text(b"a", b"b\x1ac", header(), b"d", b"e")),
        ("eof-mark-before-header", text(b"a", b"\x1a", header(), b"d", b"e")),
        ("eof-mark-alone", b"\x1a"),
        ("high-bytes", text(b"\xe4\xf6\xfc", header(b"01", rest=b" \xff\xfe"), b"\x80\x81")),
        ("lower-case-mark-line", text(b"a", b"*\\ prog0901 02 lower case", b"b", b"c")),
        ("tab-before-count", text(b"a", b"*\\ PROG0901\t02 x", b"b", b"c")),
    ]
    # The count field, columns 13 and 14 (what follows them is copied as it stands).
    counts = [b"00", b"01", b"02", b"09", b" 2", b"2 ", b"  ", b"1 ", b"&H10", b"&H", b"&O7",
              b"1e3", b"1e", b"1d", b"5%", b"5!", b"5#", b"5&", b" %", b" !", b" #", b" &", b"%5",
              b"-1", b"-9", b"99", b"+3", b".5", b"5.", b"ab", b"\t2", b"0x"]
    for count in counts:
        label = count.decode().replace(" ", "_").replace("\t", "tab")
        cases.append(("count-" + label, changed(at=4, count=count, total=20)))
    # Lines near the longest a line may be, plain and changed.
    for length in (32765, 32766, 32767, 32768, 70000):
        cases.append(("plain-line-%d" % length,
                      text(b"a", b"x" * length, *body(3), header(b"01"), b"c", b"d")))
    for length in (32766, 32767):
        cases.append(("line-before-header-%d" % length,
                      text(b"a", b"x" * length, header(b"01"), b"c", b"d")))
        cases.append(("line-after-block-%d" % length,
                      text(b"a", header(b"01"), b"c", b"x" * length, b"d")))
        cases.append(("lf-line-%d" % length, text(b"a", b"x" * length, header(), end=b"\n")))
    for length in (32762, 32763, 32764, 32765):
        cases.append(("changed-line-%d" % length, text(b"a", header(b"01"), b"y" * length, b"b")))
        cases.append(("header-line-%d" % length,
                      text(b"a", header(b"01").ljust(length, b"h"), b"b")))
    # The 64 KB blocks the file is read in: a line end, a header and a long
    # line across a block's end.
    block = 65536
    cases += [
        ("cr-lf-across-block", filler(block - 3) + b"x\r\n" + text(header(), b"a", b"b")),
        ("header-at-block", filler(block) + text(header(), b"a", b"b")),
        ("header-across-block", filler(block - 10) + text(header(), b"a", b"b")),
        ("long-line-across-block", filler(block - 100) + text(b"x" * 32766, header(), b"a")),
        ("too-long-across-block", filler(block - 100) + text(b"x" * 32767, header(), b"a")),
        ("nul-across-block", filler(block - 2) + b"\x00\x00\x00" + CRLF + text(header(), b"a")),
    ]
    cases += [
        ("large-3mb", big_program(3)),
        ("large-3mb-no-header", big_program(3, with_headers=False)),
        ("large-4mb-lf", big_program(4, every=97, end=b"\n")),
    ]
    return [Scenario("content/" + label, files({"A.PRG": data})) for label, data in cases]


def threshold():
    """Reports of the preamble alone (no change), below the length kept
    (1047): the name stands three times in the preamble, which is 1045 bytes
    long with the longest 8.3 name."""
    stems = ["A", "ABCDE", "ABCDEF", "ABCDEFG", "ABCDEFGH"]
    cases = [("stem-%d" % len(stem), {stem + ".PRG": NONE}) for stem in stems]
    cases += [
        ("all-stems", {stem + ".PRG": NONE for stem in stems}),
        ("alias-stem", {"customer_edit.prg": NONE}),
        ("empty-long-stem", {"ABCDEFGH.PRG": b""}),
    ]
    return [Scenario("threshold/" + label, files(mapping)) for label, mapping in cases]


def existing():
    def with_one(then, program=ONE):
        return files({"A.PRG": program}, then)

    def link_to_sub(name, target_name, data=OLD_REPORT):
        def make(t):
            t.file("sub/" + target_name, data)
            t.link(name, "sub/" + target_name)
        return make

    def hardlinked(name, data=b""):
        def make(t):
            t.file(name, data)
            t.hardlink("sub/other", name)
        return make

    def fifo_in_sub(t):
        t.fifo("sub/fifo")
        t.link("A.PRG", "sub/fifo")

    def others(name, data, mode=0o644):
        def make(t):
            t.file(name, data, mode)
            t.own(name, SOMEONE_ELSE)
        return make

    as_user = dict(as_user=True)
    cases = [
        ("report-replaced", with_one(lambda t: t.file("A.TXT", OLD_REPORT)), {}),
        ("report-deleted", with_one(lambda t: t.file("A.TXT", OLD_REPORT), NONE), {}),
        ("report-empty", with_one(lambda t: t.file("A.TXT")), {}),
        ("report-cut-short", with_one(lambda t: t.file("A.TXT", b" \r\nFil")), {}),
        ("report-one-blank", with_one(lambda t: t.file("A.TXT", b" ")), {}),
        ("report-read-only", with_one(lambda t: t.file("A.TXT", OLD_REPORT, 0o444)), {}),
        ("report-wider-narrowed", with_one(lambda t: t.file("A.TXT", OLD_REPORT, 0o666)), {}),
        ("report-lower-case", files({"a.prg": ONE, "a.txt": OLD_REPORT}), {}),
        ("notes-refused", files({"TODO.PRG": ONE, "TODO.TXT": NOTES}), {}),
        ("notes-beside-unchanged", files({"TODO.PRG": NONE, "TODO.TXT": NOTES}), {}),
        ("notes-lower-case", files({"a.prg": ONE, "a.txt": NOTES}), {}),
        ("notes-then-more-files", files({"A.PRG": ONE, "A.TXT": NOTES, "B.PRG": ONE}), {}),
        ("notes-almost-report", with_one(lambda t: t.file("A.TXT", b" \r\nFilename-")), {}),
        ("report-hard-linked", with_one(hardlinked("A.TXT", OLD_REPORT)), {}),
        ("program-hard-linked", files({}, hardlinked("A.PRG", ONE)), {}),
        ("report-symlink", with_one(link_to_sub("A.TXT", "target.txt")), {}),
        ("report-symlink-dangling", with_one(lambda t: t.link("A.TXT", "sub/missing.txt")), {}),
        ("report-symlink-device", with_one(lambda t: t.link("A.TXT", "/dev/null")), {}),
        ("report-directory", with_one(lambda t: t.dir("A.TXT")), {}),
        ("report-fifo", with_one(lambda t: t.fifo("A.TXT")), dict(timeout=15)),
        ("program-symlink", files({}, link_to_sub("A.PRG", "real.prg", ONE)), {}),
        ("program-symlink-dangling", files({}, lambda t: t.link("A.PRG", "sub/missing.prg")), {}),
        ("program-symlink-dir", files({"sub/x": b""}, lambda t: t.link("A.PRG", "sub")), {}),
        ("program-symlink-device", files({}, lambda t: t.link("A.PRG", "/dev/null")), {}),
        ("program-directory", files({"A.PRG": ONE}, lambda t: t.dir("X.PRG")), {}),
        ("program-directory-lower", files({"A.PRG": ONE}, lambda t: t.dir("x.prg")), {}),
        ("program-fifo", files({"A.PRG": ONE}, lambda t: t.fifo("X.PRG")), dict(timeout=15)),
        ("program-fifo-through-link", files({}, fifo_in_sub), dict(timeout=15)),
        ("program-socket", files({"A.PRG": ONE}, lambda t: t.socket("X.PRG")), {}),
        ("program-unreadable-root", files({}, lambda t: t.file("A.PRG", ONE, 0o000)), {}),
        ("program-unreadable", files({}, lambda t: t.file("A.PRG", ONE, 0o000)), as_user),
        ("program-of-someone-else", files({}, others("A.PRG", ONE, 0o600)),
         dict(as_user=True, needs_root=True)),
        ("report-unreadable", with_one(lambda t: t.file("A.TXT", OLD_REPORT, 0o000)), as_user),
        ("directory-read-only-root", files(USUAL), dict(dir_mode=0o555)),
        ("directory-read-only", files(USUAL), dict(dir_mode=0o555, as_user=True)),
        ("directory-sticky-others-report", with_one(others("A.TXT", OLD_REPORT)),
         dict(dir_mode=0o1777, as_user=True, needs_root=True)),
        ("directory-sticky-others-listing", with_one(others("FILETEMP.001", b"old")),
         dict(dir_mode=0o1777, as_user=True, needs_root=True)),
        ("directory-sticky-own-report", with_one(lambda t: t.file("A.TXT", OLD_REPORT)),
         dict(dir_mode=0o1777, as_user=True)),
        ("report-of-someone-else", with_one(others("A.TXT", OLD_REPORT)),
         dict(as_user=True, needs_root=True)),
    ]
    # What is left of a work file from before.
    for work in ("FILETEMP.001", "FILETEMP.002"):
        short = work[-3:]
        cases += [
            (short + "-file", with_one(lambda t, w=work: t.file(w, b"stale\r\n")), {}),
            (short + "-read-only", with_one(lambda t, w=work: t.file(w, b"stale\r\n", 0o444)), {}),
            (short + "-symlink", with_one(link_to_sub(work, "keep", b"keep me\r\n")), {}),
            (short + "-hard-linked", with_one(hardlinked(work, b"stale\r\n")), {}),
            (short + "-directory", with_one(lambda t, w=work: t.dir(w)), {}),
            (short + "-directory-not-empty", with_one(lambda t, w=work: t.file(w + "/x", b"x")),
             {}),
            (short + "-fifo", with_one(lambda t, w=work: t.fifo(w)), dict(timeout=15)),
            (short + "-lower-case", with_one(lambda t, w=work: t.file(w.lower(), b"stale")), {}),
        ]
    cases += [
        ("both-work-files", with_one(lambda t: (t.file("FILETEMP.001", b"a"),
                                                t.file("FILETEMP.002", b"B.PRG\r\n"))), {}),
        ("listing-look-alike", with_one(lambda t: t.file("FILETEMP.001", b"\r\n Volume in drive "
                                                         b"C has no label\r\nB        PRG\r\n")),
         {}),
    ]
    return [Scenario("existing/" + label, setup, **extra) for label, setup, extra in cases]


def modes():
    result = []
    for program_mode in (0o600, 0o644, 0o640, 0o666, 0o444, 0o700, 0o604):
        for umask in (0o022, 0o077, 0o002):
            setup = files({}, lambda t, m=program_mode: t.file("A.PRG", ONE, m))
            result.append(Scenario("modes/prg-%03o-umask-%03o" % (program_mode, umask), setup,
                                   umask=umask))
    # An old report's own mode against its program file's.
    for program_mode, report_mode in ((0o600, 0o666), (0o644, 0o600), (0o640, 0o604)):
        def setup(t, p=program_mode, r=report_mode):
            t.file("A.PRG", ONE, p)
            t.file("A.TXT", OLD_REPORT, r)
        result.append(Scenario("modes/prg-%03o-old-report-%03o" % (program_mode, report_mode),
                               setup))
    # The program file behind a symbolic link gives its mode.
    def linked(t):
        t.file("sub/real.prg", ONE, 0o600)
        t.link("A.PRG", "sub/real.prg")
    result.append(Scenario("modes/prg-link-to-600", linked))
    return result


def interpreters():
    shell = "{dir}/shell.sh"
    cases = [
        ("unset", files(USUAL), {}),
        ("command-com", files(USUAL), {"COMSPEC": "COMMAND.COM"}),
        ("command-com-lower", files(USUAL), {"COMSPEC": "command.com"}),
        ("command-com-path", files(USUAL), {"COMSPEC": "C:\\COMMAND.COM"}),
        ("empty", files(USUAL), {"COMSPEC": ""}),
        ("bin-sh", files(USUAL), {"COMSPEC": "/bin/sh"}),
        ("missing", files(USUAL), {"COMSPEC": "/nonexistent/interpreter"}),
        ("exits-1", files(USUAL), {"COMSPEC": "/bin/false"}),
        ("exits-0-no-listing", files(USUAL), {"COMSPEC": "/bin/true"}),
        ("directory", files(USUAL), {"COMSPEC": "{dir}"}),
        ("not-executable", files(USUAL, lambda t: t.file("shell.sh", b"#!/bin/sh\n", 0o644)),
         {"COMSPEC": shell}),
        ("logging", comspec(), {"COMSPEC": shell}),
        ("logging-relative", comspec(), {"COMSPEC": "./shell.sh"}),
        ("logging-bare-name", comspec(), {"COMSPEC": "shell.sh"}),
        ("logging-exits-1", comspec(after=b"exit 1"), {"COMSPEC": shell}),
        ("logging-killed", comspec(after=b"kill -9 $$"), {"COMSPEC": shell}),
        ("logging-noisy", comspec(before=b"echo out from $2; echo err from $2 >&2"),
         {"COMSPEC": shell}),
        ("logging-del-keeps", comspec(before=b'case $2 in "DEL "*) exit 0;; esac'),
         {"COMSPEC": shell}),
        ("logging-listing-symlink",
         comspec(after=b'case $2 in "DIR "*) mv FILETEMP.001 sub.lst; ln -s sub.lst FILETEMP.001;; '
                       b'esac'), {"COMSPEC": shell}),
        ("logging-listing-hard-linked",
         comspec(after=b'case $2 in "DIR "*) ln FILETEMP.001 copy.lst;; esac'), {"COMSPEC": shell}),
        ("logging-listing-directory",
         comspec(after=b'case $2 in "DIR "*) rm FILETEMP.001; mkdir FILETEMP.001;; esac'),
         {"COMSPEC": shell}),
        ("logging-background-job", comspec(after=b"sleep 30 > /dev/null 2>&1 &"),
         {"COMSPEC": shell}),
    ]
    result = [Scenario("comspec/" + label, setup, env=env) for label, setup, env in cases]
    result.append(Scenario("comspec/logging-odd-pattern", comspec(), args=("*.PRG>A.PRG",),
                           env={"COMSPEC": shell}))
    result.append(Scenario("comspec/logging-no-match", comspec(), args=("NOPE.PRG",),
                           env={"COMSPEC": shell}))
    return result


def limits():
    three = {"A.PRG": ONE, "B.PRG": changed(at=3, count=b"04"), "C.PRG": NONE,
             "D.PRG": changed(at=1)}
    many_names = {"P%03d.PRG" % i: NONE for i in range(250)}
    workers = {"W%03d.PRG" % i: big_program(0.04, every=30 + i) for i in range(40)}
    result = []
    for limit in (0, 1, 100, 512, 1024, 1100, 1300, 2000, 2600, 4096, 8192):
        result.append(Scenario("limits/fsize-%d" % limit, files(three), fsize=limit))
    for limit in (4096, 16384):
        result.append(Scenario("limits/fsize-%d-long-listing" % limit, files(many_names),
                               fsize=limit))
    result.append(Scenario("limits/fsize-1m-large-report", files({"A.PRG": big_program(3)}),
                           fsize=2**20))
    # Below 4 the dynamic loader itself fails, before the program starts.
    for limit in (4, 5, 6, 7, 8, 9, 10, 12, 16, 64):
        result.append(Scenario("limits/nofile-%d" % limit, files(three), nofile=limit))
    for limit in (6, 8, 10, 11, 12, 13, 14, 16, 24):
        result.append(Scenario("limits/nofile-%d-workers" % limit, files(workers), nofile=limit))
    result.append(Scenario("limits/nofile-5-comspec", comspec(), nofile=5,
                           env={"COMSPEC": "{dir}/shell.sh"}))
    return result


def locks():
    cases = [
        ("another-run", dict(lock=b"modscout")),
        ("other-program", dict(lock=b"lockholder")),
        ("odd-command-name", dict(lock=b"lock\x1b[2Jer")),
        ("shared", dict(lock=b"lockholder", shared_lock=True)),
        ("key-q-takes-none", dict(lock=b"lockholder", stdin=b"q")),
        ("usage-takes-none", dict(lock=b"lockholder", args=())),
        ("help-takes-none", dict(lock=b"lockholder", args=("--help",))),
        ("as-user", dict(lock=b"lockholder", as_user=True)),
        ("no-match", dict(lock=b"lockholder", args=("NOPE.PRG",))),
    ]
    return [Scenario("lock/" + label, files(USUAL), **extra) for label, extra in cases]


def streams():
    cases = [
        ("merged-clean", files(USUAL), dict(merge_stderr=True)),
        ("merged-error", files(USUAL, lambda t: t.dir("X.PRG")), dict(merge_stderr=True)),
        ("merged-words", files(USUAL), dict(merge_stderr=True, args=("A.PRG", "B.PRG"))),
        ("merged-no-key", files(USUAL), dict(merge_stderr=True, stdin="devnull")),
        ("stdout-closed", files(USUAL), dict(closed=(1,))),
        ("stderr-closed", files(USUAL, lambda t: t.dir("X.PRG")), dict(closed=(2,))),
        ("all-closed", files(USUAL), dict(closed=(0, 1, 2))),
        ("help-stdout-closed", files(USUAL), dict(closed=(1,), args=("--help",))),
        ("term-dumb", files(USUAL), dict(env={"TERM": "dumb"})),
        ("term-xterm", files(USUAL), dict(env={"TERM": "xterm-256color", "LINES": "25",
                                                "COLUMNS": "80"})),
        ("term-unknown", files(USUAL), dict(env={"TERM": "no-such-terminal"})),
        ("subdirectory-notes", files({"sub/A.PRG": ONE}), dict(args=("sub\\*.prg",))),
    ]
    return [Scenario("streams/" + label, setup, **extra) for label, setup, extra in cases]


def all_scenarios():
    table = (options() + keys() + patterns() + names() + many() + contents() + threshold() +
             existing() + modes() + interpreters() + limits() + locks() + streams())
    seen = set()
    for scenario in table:
        assert scenario.name not in seen, scenario.name
        seen.add(scenario.name)
    return table
