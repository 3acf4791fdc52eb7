"""Reports built ahead on worker threads never change a run's result: with
descriptors or memory short, a worker that cannot open, allocate or start
leaves its file to the run's own turn, and the program, refused a
descriptor or memory while workers hold some, stops them and tries again.
Every run under a limit at which the run without workers ends as it does
without limits ends so with them too."""

import hashlib
import os
import resource
import time
import unittest

from harness import DONE, TempDirTest, crlf, not_sanitized, run_redirected, write_file

# Runs of the program with its workers, at each limit.
RUNS = 6


def header(count):
    return b"*\\ PROG0901 %02d 01/02/03 AB what changed" % count


def program_text(number):
    """About 500 KB, a change block every few lines, so that the bodies built
    ahead are about as large as the files."""
    text = [b"plain line %d of program %d, with a few more words in it" % (i, number)
            for i in range(8000)]
    for at in range(number % 6, len(text) - 10, 7):
        text[at] = header(at % 5)
    return crlf(text)


def one_processor():
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})


class UnderLimits(TempDirTest):
    """Where three processors or more are there, the reports are built
    ahead; on fewer, every run builds them in its turn and the runs under
    limits must end as the unlimited one all the same."""

    def setUp(self):
        super().setUp()
        # Written an hour ago: a file written just now is never read ahead.
        hour_ago = time.time() - 3600
        for number in range(24):
            name = "P%03d.PRG" % number
            write_file(self.dir, name, program_text(number))
            os.utime(os.path.join(self.dir, name), (hour_ago, hour_ago))

    def outcome(self, limit=None, without_workers=False):
        """A run's exit status, standard output and error and reports (as
        digests), under `limit` (a resource and its value) when given."""
        for name in os.listdir(self.dir):
            if name.endswith(".TXT"):
                os.unlink(os.path.join(self.dir, name))

        def before_start():
            if without_workers:
                one_processor()
            if limit is not None:
                resource.setrlimit(limit[0], (limit[1], limit[1]))

        run = run_redirected(["*.PRG"], stdin=b"x", cwd=self.dir, preexec_fn=before_start)
        reports = {}
        for name in sorted(os.listdir(self.dir)):
            if name.endswith(".TXT"):
                with open(os.path.join(self.dir, name), "rb") as f:
                    reports[name] = hashlib.sha256(f.read()).hexdigest()
        return run.returncode, run.stdout, run.stderr, reports

    def lowest_limit(self, which, low, high, unlimited):
        """The lowest limit from low to high at which the run without
        workers ends as without limits; None when even high is too low."""
        if self.outcome((which, high), without_workers=True) != unlimited:
            return None
        while low < high:
            middle = (low + high) // 2
            if self.outcome((which, middle), without_workers=True) == unlimited:
                high = middle
            else:
                low = middle + 1
        return low

    def assertSameAtEachLimit(self, which, limits, unlimited):
        for limit in limits:
            with self.subTest(limit=limit):
                # The run without workers ends as without limits there.
                self.assertEqual(self.outcome((which, limit), without_workers=True), unlimited)
                for _ in range(RUNS):
                    self.assertEqual(self.outcome((which, limit)), unlimited)

    def unlimited(self):
        unlimited = self.outcome()
        self.assertEqual(unlimited[0], 0)
        self.assertIn(DONE, unlimited[1])
        self.assertEqual(len(unlimited[3]), 24)
        self.assertEqual(self.outcome(without_workers=True), unlimited)
        return unlimited

    def test_same_with_and_without_workers(self):
        """Without limits, the run whose reports are built ahead ends as the
        one that builds each in its turn (also in a sanitizer's build)."""
        self.unlimited()

    @not_sanitized("a sanitizer's checks take descriptors of their own (a pipe to probe memory) and "
                   "end the run when the limit leaves none")
    def test_few_descriptors(self):
        """At the fewest descriptors the run needs, and a few more than
        that: the workers hold one each while they read."""
        unlimited = self.unlimited()
        lowest = self.lowest_limit(resource.RLIMIT_NOFILE, 3, 64, unlimited)
        self.assertIsNotNone(lowest)
        self.assertSameAtEachLimit(resource.RLIMIT_NOFILE,
                                   [lowest + extra for extra in (0, 1, 2, 3, 4, 6)], unlimited)

    @not_sanitized("a sanitizer maps far more address space than any limit the test sets")
    def test_little_memory(self):
        """At the least address space the run needs and up to 400 MB more.
        Within 272 MB of what the run maps no worker starts (a worker's
        stack, buffers and bodies take a few MB, its heap up to 64 MB);
        above that they start, and give way at the first shortage."""
        unlimited = self.unlimited()
        megabyte = 1 << 20
        lowest = self.lowest_limit(resource.RLIMIT_AS, megabyte, 1024 * megabyte, unlimited)
        self.assertIsNotNone(lowest, "the run needs more than 1 GB of address space")
        extras = (0, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 66, 70, 80, 272, 280, 300, 340, 400)
        self.assertSameAtEachLimit(resource.RLIMIT_AS,
                                   [lowest + extra * megabyte for extra in extras], unlimited)


if __name__ == "__main__":
    unittest.main()
