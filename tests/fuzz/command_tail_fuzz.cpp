// The command tail and the built-in interpreter's DIR and DEL on a scratch
// drive: any words the program may be started with, made into the tail and
// into the finder's listing and deletion commands, or any command line as
// it stands. Nothing may crash, nothing outside the drive may change (the
// drive holds links to a directory and a file beside it, and a dangling
// one), and the listing file, once deleted, is gone. With the environment
// entry MODSCOUT_FUZZ_WITHOUT_LINKS the drive holds no links.
//
// Input: a mode byte, then the words (split at NUL bytes).
//   mode 0: the finder's listing command, then its deletion of the listing
//   mode 1: DEL with the tail
//   mode 2: DIR with the tail, shown on the console
//   mode 3: the words as a command line, unchanged
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dos/drive.h"
#include "dos/interpreter.h"
#include "services/text/text.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/host_files.h"
#include "tests/support/printable.h"

namespace modscout::fuzz {
namespace {

using testing::Printable;
using testing::ReadBytes;
using testing::WriteBytes;

namespace fs = std::filesystem;

// The finder's commands go through RunCommand, which refuses longer ones.
constexpr size_t kLongestCommand = 124;

fs::path Root() { return ScratchDirectory("modscout-fuzz-tail"); }
fs::path Drive() { return Root() / "drive"; }
fs::path Outside() { return Root() / "outside"; }

// Everything outside the drive: each entry with its kind, size, time and bytes.
std::map<std::string, std::string> Snapshot() {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(Root())) {
    if (entry.path() != Drive()) entries[entry.path().string()] = "top";
  }
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Outside())) {
    struct stat status {};
    if (::lstat(entry.path().c_str(), &status) != 0) Fail("lstat", entry.path().string());
    entries[entry.path().string()] =
        std::to_string(status.st_mode) + " " + std::to_string(status.st_size) + " " +
        std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec) + " " +
        (S_ISREG(status.st_mode) ? ReadBytes(entry.path()) : "");
  }
  return entries;
}

const std::map<std::string, std::string>& Before() {
  static const std::map<std::string, std::string> before = Snapshot();
  return before;
}

// The drive's entries made afresh.
void MakeDrive() {
  fs::create_directories(Drive());
  for (const fs::directory_entry& entry : fs::directory_iterator(Drive())) {
    fs::remove_all(entry.path());
  }
  fs::create_directories(Drive() / "SUB");
  WriteBytes(Drive() / "A.PRG", "*\\ A 01\r\nline\r\n");
  WriteBytes(Drive() / "B.PRG", "");
  WriteBytes(Drive() / "lower.prg", "x\r\n");
  WriteBytes(Drive() / "A LONG NAME.PRG", "long\r\n");
  WriteBytes(Drive() / "REPORT.TXT", "report\r\n");
  WriteBytes(Drive() / "SUB" / "C.PRG", "c\r\n");
  if (std::getenv("MODSCOUT_FUZZ_WITHOUT_LINKS") != nullptr) return;
  fs::create_directory_symlink("../outside", Drive() / "OUT");
  fs::create_symlink("../outside/KEEP.PRG", Drive() / "LINK.PRG");
  fs::create_symlink("../outside/NEW.TXT", Drive() / "DANGLE.TXT");
}

void Run(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const int mode = data[0] & 3;
  std::vector<std::string> words = {"modscout"};
  words.emplace_back();
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      words.emplace_back();
    } else {
      words.back() += static_cast<char>(data[i]);
    }
  }
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  const Text tail =
      NormaliseCommandTail(RawCommandTail(static_cast<int>(argv.size()), argv.data()));
  Check(tail.size() <= 126, "a command tail longer than 126", Printable(tail));
  Check(tail.empty() || tail[0] != ' ', "a tail starting with a blank", Printable(tail));
  for (char c : tail) {
    Check(c != '\r' && c != '\0' && !(c >= 'a' && c <= 'z'), "a tail character left",
          Printable(tail));
  }

  std::string command;
  switch (mode) {
    case 0:
      command = "DIR " + tail + "  > FILETEMP.001";
      break;
    case 1:
      command = "DEL " + tail;
      break;
    case 2:
      command = "DIR " + tail;
      break;
    default:
      command.assign(reinterpret_cast<const char*>(data + 1), size - 1);
      break;
  }
  if (command.size() > kLongestCommand) return;

  MakeDrive();
  {
    dos::Drive drive(Drive().string());
    std::string console;
    const dos::ConsoleWriter to_console = [&](std::string_view bytes) { console += bytes; };
    dos::RunBuiltInCommand(command, to_console, drive);
    if (mode == 0) {
      dos::RunBuiltInCommand("DEL FILETEMP.001", to_console, drive);
      std::error_code ignored;
      Check(!fs::exists(fs::symlink_status(Drive() / "FILETEMP.001", ignored)),
            "the listing is still there after DEL FILETEMP.001", Printable(command));
    }
  }
  Check(Snapshot() == Before(), "something outside the drive changed", Printable(command));
}

}  // namespace
}  // namespace modscout::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace modscout::fuzz;
  fs::create_directories(Outside() / "DIR");
  WriteBytes(Outside() / "KEEP.PRG", "outside\r\n");
  WriteBytes(Outside() / "DIR" / "D.PRG", "outside too\r\n");
  MakeDrive();
  Before();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return modscout::fuzz::RunInput(&modscout::fuzz::Run, data, size);
}
