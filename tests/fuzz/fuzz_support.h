// Shared by the fuzz targets: run-time errors as exceptions, a scratch
// directory for the process, and a way to stop on a broken invariant.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "services/error_report.h"

namespace modscout::fuzz {

// A service that raises a run-time error throws this instead of ending.
struct RunTimeError {
  int number;
};

inline void ThrowRunTimeError(int number, Where) { throw RunTimeError{number}; }

inline void ThrowOnRunTimeErrors() { SetErrorHookForTesting(&ThrowRunTimeError); }

// The error number that `call` raised, or 0 when it completed.
template <class Call>
int RaisedBy(Call&& call) {
  try {
    call();
  } catch (const RunTimeError& error) {
    return error.number;
  }
  return 0;
}

// A broken invariant: says which, and aborts so that the fuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "fuzz invariant broken: %s %s\n", what, detail.c_str());
  std::abort();
}

inline void Check(bool holds, const char* what, const std::string& detail = "") {
  if (!holds) Fail(what, detail);
}

// One fuzz input through `run`, for targets on which no input may raise a
// run-time error: one that escapes is a finding.
inline int RunInput(void (*run)(const uint8_t*, size_t), const uint8_t* data, size_t size) {
  try {
    run(data, size);
  } catch (const RunTimeError& error) {
    Fail("unexpected run-time error", std::to_string(error.number));
  }
  return 0;
}

// A fresh directory under the system's temporary directory, made once per
// process and removed at its exit; the process works inside it.
inline const std::filesystem::path& ScratchDirectory(const char* name) {
  // Never destroyed: the removal at exit still needs it.
  static const std::filesystem::path* const directory = [name] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(name) + ".XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make the scratch directory");
    return new std::filesystem::path(pattern);
  }();
  static const bool removed_at_exit = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::current_path("/", ignored);
      std::filesystem::remove_all(*directory, ignored);
    });
    return true;
  }();
  (void)removed_at_exit;
  return *directory;
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write", path.string());
}

// Every byte of a file; empty when it cannot be read.
inline std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Printable form of bytes for a failure message.
inline std::string Escaped(std::string_view bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      shown += code;
    }
  }
  return shown;
}

}  // namespace modscout::fuzz
