// Shared by the fuzz targets: an entry that takes an escaping run-time
// error for a finding, a scratch directory for the process, and a way to
// stop on a broken invariant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "services/errors/run_error.h"
#include "tests/support/temporary_directory.h"

namespace modscout::fuzz {

// A broken invariant: says which, and aborts so that the fuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "fuzz invariant broken: %s %s\n", what, detail.c_str());
  std::abort();
}

inline void Check(bool holds, const char* what, const std::string& detail = "") {
  if (!holds) Fail(what, detail);
}

// One fuzz input through `run`, for targets on which no input may raise a
// run-time error: one that a service throws and that escapes is a finding.
inline int RunInput(void (*run)(const uint8_t*, size_t), const uint8_t* data, size_t size) {
  try {
    run(data, size);
  } catch (const RunError& error) {
    Fail("unexpected run-time error", std::to_string(error.number()) + " " + error.note());
  }
  return 0;
}

// A fresh directory under the system's temporary directory, made on first
// use and removed at the process's exit.
inline const std::filesystem::path& ScratchDirectory(const char* name) {
  static const testing::TemporaryDirectory directory(name);
  return directory.root();
}

}  // namespace modscout::fuzz
