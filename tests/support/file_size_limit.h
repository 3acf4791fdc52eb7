// Test helper: a full disk without a full disk. A child process may let its
// files grow to a given size only; with SIGXFSZ ignored (in the child alone)
// a write past that size takes what fits and then fails with EFBIG, which the
// program takes for a full disk.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace modscout::testing {

// Runs `body` in a child process whose files may not grow past `limit`
// bytes, and returns the text it returned; a child that ended otherwise is
// reported in the text instead.
inline std::string InChildWithFileSizeLimit(rlim_t limit,
                                            const std::function<std::string()>& body) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no child";
  if (child == 0) {
    ::close(pipe_ends[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit file_size{};
    ::getrlimit(RLIMIT_FSIZE, &file_size);
    file_size.rlim_cur = limit;
    std::string result = ::setrlimit(RLIMIT_FSIZE, &file_size) == 0 ? body() : "no limit";
    const char* bytes = result.data();
    size_t left = result.size();
    while (left > 0) {
      const ssize_t written = ::write(pipe_ends[1], bytes, left);
      if (written <= 0) break;
      bytes += written;
      left -= static_cast<size_t>(written);
    }
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string result;
  char piece[4096];
  ssize_t count;
  while ((count = ::read(pipe_ends[0], piece, sizeof piece)) > 0) result.append(piece, count);
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result += "[child ended with status " + std::to_string(status) + "]";
  }
  return result;
}

}  // namespace modscout::testing
