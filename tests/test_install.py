"""What `cmake --install --strip` (make install) and `cpack -G DEB` (make
package) put in place: the stripped program, the compressed manual page, and
the licence, README and changelog with their Debian forms, made from the
sources."""

import datetime
import gzip
import os
import re
import shutil
import struct
import subprocess
import tempfile
import textwrap
import unittest

from harness import BIN, TempDirTest

SOURCE = os.path.abspath(os.environ.get("MODSCOUT_SOURCE")
                         or os.path.join(os.path.dirname(__file__), ".."))
BUILD = os.environ.get("MODSCOUT_BUILD") or os.path.dirname(BIN)
DOCS = "share/doc/modscout"


def source_bytes(name):
    with open(os.path.join(SOURCE, name), "rb") as f:
        return f.read()


def cache_value(name):
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    raise AssertionError(f"{name} not in the build's cache")


def elf_section_names(path):
    """The section names of a 64-bit little-endian ELF file."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"\x7fELF" and data[4] == 2 and data[5] == 1, path
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    headers = [struct.unpack_from("<IIQQQQ", data, shoff + i * shentsize) for i in range(shnum)]
    strings_offset = headers[shstrndx][4]
    names = []
    for header in headers:
        start = strings_offset + header[0]
        names.append(data[start:data.index(b"\0", start)].decode())
    return names


def gunzip_checked(test, path):
    """The content of a gzip file, after checking that its header holds no
    name and no time stamp and marks the strongest compression."""
    with open(path, "rb") as f:
        raw = f.read()
    flags, mtime, extra_flags = raw[3], struct.unpack_from("<I", raw, 4)[0], raw[8]
    test.assertEqual(flags & 0x08, 0, f"{path}: a file name in the header")
    test.assertEqual(mtime, 0, f"{path}: a time stamp in the header")
    test.assertEqual(extra_flags, 2, f"{path}: not compressed with -9")
    return gzip.decompress(raw)


def markdown_sections(text):
    """(heading, words of its changes) per "## " section of CHANGELOG.md."""
    sections = []
    for block in re.split(r"^## ", text, flags=re.M)[1:]:
        heading, _, body = block.partition("\n")
        words = re.sub(r"^[-*] ", "", body, flags=re.M).split()
        sections.append((heading.strip(), words))
    return sections


def debian_entries(test, text):
    """(version, distribution, words of its changes, maintainer, date) per
    entry of a Debian changelog, after checking each entry's form."""
    entries = []
    pattern = re.compile(
        r"modscout \((?P<version>[^)]+)\) (?P<distribution>\S+); urgency=medium\n\n"
        r"(?P<changes>(?:  \* .*\n(?:    \S.*\n)*)+)\n"
        r" -- (?P<maintainer>.+ <[^>]+>)  (?P<date>\w{3}, \d\d \w{3} \d{4} \d\d:\d\d:\d\d \+0000)\n")
    position = 0
    while position < len(text):
        if entries:
            test.assertEqual(text[position], "\n", "no empty line between entries")
            position += 1
        found = pattern.match(text, position)
        test.assertIsNotNone(found, f"not an entry at: {text[position:position + 200]!r}")
        position = found.end()
        for line in found["changes"].splitlines():
            # A word too long for a line stands alone on it.
            if len(line.split()) > 2 or not line.startswith("  * "):
                test.assertLess(len(line), 80, line)
        words = re.sub(r"^  \* ", "", found["changes"], flags=re.M).split()
        entries.append((found["version"], found["distribution"], words, found["maintainer"],
                        found["date"]))
    return entries


class Installed(unittest.TestCase):
    """One stripped install of the build into a scratch prefix."""

    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="modscout-install-")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix, "--strip"],
                       check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, True)

    def path(self, name):
        return os.path.join(self.prefix, name)

    def test_installs_the_program_manual_and_documents(self):
        installed = sorted(os.path.relpath(os.path.join(top, name), self.prefix)
                           for top, _, names in os.walk(self.prefix) for name in names)
        self.assertEqual(installed, sorted([
            "bin/modscout", "share/man/man1/modscout.1.gz",
            f"{DOCS}/LICENSE", f"{DOCS}/README.md", f"{DOCS}/CHANGELOG.md",
            f"{DOCS}/copyright", f"{DOCS}/changelog.gz"]))
        for name in ("LICENSE", "CHANGELOG.md"):
            with self.subTest(document=name):
                with open(self.path(f"{DOCS}/{name}"), "rb") as f:
                    self.assertEqual(f.read(), source_bytes(name))

    def test_readme_describes_the_installed_program(self):
        with open(self.path(f"{DOCS}/README.md"), encoding="utf-8") as f:
            installed = f.read()
        # The source's README without each part from a line starting
        # "<!-- sources only" to the line "<!-- end of sources only -->" and
        # the empty line after it.
        expected = re.sub(r"^<!-- sources only.*?^<!-- end of sources only -->\n\n?", "",
                          source_bytes("README.md").decode(), flags=re.M | re.S)
        self.assertEqual(installed, expected.rstrip("\n") + "\n")
        for source_tree_only in ("make ", "cmake", "examples/", "build/", "docs/", "tests/",
                                 "PREFIX", "<!--"):
            self.assertNotIn(source_tree_only, installed)
        for kept in ("\n## Usage\n", "modscout --version", "## Messages and exit status"):
            self.assertIn(kept, installed)

    def test_program_is_stripped_and_runs(self):
        sections = elf_section_names(self.path("bin/modscout"))
        self.assertIn(".text", sections)
        for unneeded in (".symtab", ".strtab", ".comment"):
            self.assertNotIn(unneeded, sections)
        self.assertFalse([name for name in sections if name.startswith(".debug")], sections)
        version = subprocess.run([self.path("bin/modscout"), "--version"],
                                 stdout=subprocess.PIPE, check=True).stdout
        built = subprocess.run([BIN, "--version"], stdout=subprocess.PIPE, check=True).stdout
        self.assertEqual(version, built)

    def test_manual_page_is_the_source_compressed(self):
        self.assertEqual(gunzip_checked(self, self.path("share/man/man1/modscout.1.gz")),
                         source_bytes("docs/modscout.1"))

    def test_copyright_holds_the_licence(self):
        license_text = source_bytes("LICENSE").decode()
        holder = re.search(r"^Copyright \(c\) (.+)$", license_text, re.M).group(1)
        notice = license_text.split(holder + "\n\n", 1)[1].rstrip("\n")
        with open(self.path(f"{DOCS}/copyright"), encoding="utf-8") as f:
            paragraphs = f.read().rstrip("\n").split("\n\n")
        self.assertEqual(paragraphs[0].split("\n")[0],
                         "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        files = dict(line.split(": ", 1) for line in paragraphs[1].split("\n"))
        self.assertEqual((files["Files"], files["Copyright"], files["License"]),
                         ("*", holder, "Expat"))
        self.assertEqual(len(paragraphs), 3, paragraphs)
        first, *rest = paragraphs[2].split("\n")
        self.assertEqual(first, "License: Expat")
        for line in rest:
            self.assertTrue(line.startswith(" "), line)
        unfolded = "\n".join("" if line == " ." else line[1:] for line in rest)
        self.assertEqual(unfolded, notice)

    def test_changelog_holds_every_section_of_the_project_changelog(self):
        text = gunzip_checked(self, self.path(f"{DOCS}/changelog.gz")).decode()
        entries = debian_entries(self, text)
        sections = markdown_sections(source_bytes("CHANGELOG.md").decode())
        self.assertEqual(len(entries), len(sections))
        version = cache_value("CMAKE_PROJECT_VERSION")
        maintainer = cache_value("MODSCOUT_MAINTAINER")
        for (heading, words), entry in zip(sections, entries):
            with self.subTest(section=heading):
                if heading == "Unreleased":
                    self.assertEqual(entry[:2], (version + "+unreleased", "UNRELEASED"))
                else:
                    released, day = heading.split(" - ")
                    self.assertEqual(entry[:2], (released, "unstable"))
                    date = datetime.date.fromisoformat(day)
                    self.assertEqual(entry[4], date.strftime("%a, %d %b %Y 00:00:00 +0000"))
                self.assertEqual(entry[2], words)
                self.assertEqual(entry[3], maintainer)


class Conversion(TempDirTest):
    """The Debian forms made from a LICENSE and a CHANGELOG.md of a test's
    own, by the functions the build uses."""

    def convert(self, changelog, license_text=None, version="2.0.0"):
        with open(os.path.join(self.dir, "CHANGELOG.md"), "w", encoding="utf-8") as f:
            f.write(changelog)
        if license_text is not None:
            with open(os.path.join(self.dir, "LICENSE"), "w", encoding="utf-8") as f:
                f.write(license_text)
        script = os.path.join(self.dir, "convert.cmake")
        with open(script, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(f"""\
                set(PROJECT_NAME modscout)
                set(PROJECT_VERSION {version})
                include({SOURCE}/packaging/debian.cmake)
                modscout_debian_changelog(CHANGELOG.md "A Packager <a@packager.org>"
                                          "{version}+unreleased" changelog newest)
                file(WRITE newest "${{newest}}")
                if(EXISTS LICENSE)
                  modscout_debian_copyright(LICENSE copyright)
                endif()
                """))
        run = subprocess.run(["cmake", "-P", script], cwd=self.dir, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=dict(os.environ,
                                                             SOURCE_DATE_EPOCH="1700000000"))
        return run

    def read(self, name):
        with open(os.path.join(self.dir, name), encoding="utf-8") as f:
            return f.read()

    def test_each_item_and_paragraph_is_one_change_with_its_text_as_it_stands(self):
        odd = "semicolons; [brackets](x) `*\\` a\\;b \"quotes\" ${NOT_A_VARIABLE} $ENV{HOME}"
        long_word = "x" * 90
        run = self.convert(textwrap.dedent(f"""\
            # Changelog

            Introduction, [left out](https://x).

            ## Unreleased

            - {odd}
              continued on a second line
            - {long_word} after a long word

            ## 2.0.0 - 2024-02-29

            A paragraph of its own.

            * Star item.
            """))
        self.assertEqual(run.returncode, 0, run.stderr)
        entries = debian_entries(self, self.read("changelog"))
        self.assertEqual([entry[:3] for entry in entries], [
            ("2.0.0+unreleased", "UNRELEASED",
             f"{odd} continued on a second line {long_word} after a long word".split()),
            ("2.0.0", "unstable", "A paragraph of its own. Star item.".split()),
        ])
        self.assertEqual(entries[0][4], "Tue, 14 Nov 2023 22:13:20 +0000")
        self.assertIn(f"  * {odd}\n    continued on a second line\n", self.read("changelog"))
        self.assertIn(f"\n  * {long_word}\n    after a long word\n", self.read("changelog"))
        self.assertEqual(self.read("newest"), "2.0.0+unreleased")

    def test_dates_carry_their_weekday(self):
        days = ["1970-01-01", "1999-12-31", "2000-02-29", "2000-03-01", "2023-01-31",
                "2024-02-28", "2026-12-24", "2100-03-01", "2400-02-29"]
        changelog = "".join(f"## 1.0.{i} - {day}\n\n- Change {i}.\n\n"
                            for i, day in reversed(list(enumerate(days))))
        run = self.convert(changelog, version=f"1.0.{len(days) - 1}")
        self.assertEqual(run.returncode, 0, run.stderr)
        entries = debian_entries(self, self.read("changelog"))
        for day, entry in zip(reversed(days), entries):
            with self.subTest(day=day):
                self.assertEqual(entry[4], datetime.date.fromisoformat(day).strftime(
                    "%a, %d %b %Y 00:00:00 +0000"))

    def test_changelogs_it_refuses(self):
        cases = {
            "a heading that is no version": "## Next\n\n- A change.\n",
            "Unreleased after a release": "## 2.0.0 - 2026-12-24\n\n- A.\n\n## Unreleased\n\n- B.\n",
            "a section without a change": "## Unreleased\n\n## 2.0.0 - 2026-12-24\n\n- A.\n",
            "no release": "# Changelog\n\nNothing yet.\n",
            "a month 13": "## 2.0.0 - 2026-13-01\n\n- A.\n",
        }
        for name, changelog in cases.items():
            with self.subTest(name):
                run = self.convert(changelog)
                self.assertNotEqual(run.returncode, 0, run.stderr)

    def test_copyright_of_a_licence_with_other_text(self):
        notice = "Line one; with [x] and \\ kept.\nLine two.\n\nA second paragraph."
        run = self.convert("## 2.0.0 - 2026-12-24\n\n- A.\n",
                           f"MIT License\n\nCopyright (c) 1999 Someone Else\n\n{notice}\n")
        self.assertEqual(run.returncode, 0, run.stderr)
        copyright_text = self.read("copyright")
        self.assertIn("Copyright: 1999 Someone Else\n", copyright_text)
        self.assertTrue(copyright_text.endswith(
            "License: Expat\n Line one; with [x] and \\ kept.\n Line two.\n .\n"
            " A second paragraph.\n"), copyright_text)
        run = self.convert("## 2.0.0 - 2026-12-24\n\n- A.\n", "Some Other License\n\nText.\n")
        self.assertNotEqual(run.returncode, 0)


class InstalledReadme(TempDirTest):
    """The installed README made from a README.md of a test's own, by the
    function the build uses."""

    def convert(self, readme):
        with open(os.path.join(self.dir, "README.md"), "w", encoding="utf-8") as f:
            f.write(readme)
        script = os.path.join(self.dir, "convert.cmake")
        with open(script, "w", encoding="utf-8") as f:
            f.write(f"include({SOURCE}/packaging/installed_readme.cmake)\n"
                    "modscout_installed_readme(README.md installed.md)\n")
        run = subprocess.run(["cmake", "-P", script], cwd=self.dir, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        if run.returncode != 0:
            return None
        with open(os.path.join(self.dir, "installed.md"), encoding="utf-8") as f:
            return f.read()

    def test_the_parts_about_the_sources_go_and_the_rest_stays_as_it_is(self):
        begin, end = "<!-- sources only: why -->\n", "<!-- end of sources only -->\n"
        odd = "; [a](b) `*\\` a\\;b ${NOT_A_VARIABLE} — <!-- sources only, in a line -->\n"
        cases = [
            ("no part", f"# T\n\n{odd}", f"# T\n\n{odd}"),
            ("two parts", f"# T\n\n{begin}\n## Build\n\nmake\n\n{end}\n{odd}\n{begin}{end}x\n",
             f"# T\n\n{odd}\nx\n"),
            ("a part at the end", f"# T\n\n{odd}\n{begin}\n## More\n\n{end}", f"# T\n\n{odd}"),
        ]
        for name, readme, installed in cases:
            with self.subTest(name):
                self.assertEqual(self.convert(readme), installed)

    def test_marks_that_do_not_pair_are_refused(self):
        begin, end = "<!-- sources only -->\n", "<!-- end of sources only -->\n"
        for name, readme in (("no end", f"a\n{begin}b\n"), ("no start", f"a\n{end}b\n"),
                             ("a start within", f"{begin}{begin}{end}"),
                             ("an end after the end", f"{begin}{end}{end}")):
            with self.subTest(name):
                self.assertIsNone(self.convert(readme))


@unittest.skipUnless(shutil.which("cpack") and shutil.which("dpkg-deb"), "cpack or dpkg-deb missing")
class Package(unittest.TestCase):
    """The .deb of the build, made in a scratch directory."""

    def test_package_holds_the_install_and_names_its_maintainer(self):
        out = tempfile.mkdtemp(prefix="modscout-package-")
        self.addCleanup(shutil.rmtree, out, True)
        subprocess.run(["cpack", "-G", "DEB", "-B", out, "--config",
                        os.path.join(BUILD, "CPackConfig.cmake")],
                       check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        debs = [name for name in os.listdir(out) if name.endswith(".deb")]
        self.assertEqual(len(debs), 1, debs)
        deb = os.path.join(out, debs[0])

        def field(name):
            return subprocess.run(["dpkg-deb", "-f", deb, name], check=True,
                                  stdout=subprocess.PIPE, text=True).stdout.rstrip("\n")

        self.assertEqual(field("Maintainer"), cache_value("MODSCOUT_MAINTAINER"))
        unpacked = os.path.join(out, "unpacked")
        subprocess.run(["dpkg-deb", "-x", deb, unpacked], check=True)
        with open(os.path.join(unpacked, f"usr/{DOCS}/changelog.gz"), "rb") as f:
            changelog = debian_entries(self, gzip.decompress(f.read()).decode())
        self.assertEqual(field("Version"), changelog[0][0])
        summary, *extended = field("Description").split("\n")
        self.assertTrue(summary)
        self.assertGreater(len(extended), 2)
        for line in extended:
            self.assertTrue(line.startswith(" ") and len(line) <= 80, line)
        listing = subprocess.run(["dpkg-deb", "-c", deb], check=True, stdout=subprocess.PIPE,
                                 text=True).stdout
        files = sorted(line.split()[-1] for line in listing.splitlines()
                       if line.startswith("-"))
        self.assertEqual(files, sorted(["./usr/bin/modscout", "./usr/share/man/man1/modscout.1.gz",
                                        f"./usr/{DOCS}/LICENSE", f"./usr/{DOCS}/README.md",
                                        f"./usr/{DOCS}/CHANGELOG.md", f"./usr/{DOCS}/copyright",
                                        f"./usr/{DOCS}/changelog.gz"]))


if __name__ == "__main__":
    unittest.main()
