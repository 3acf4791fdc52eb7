// The 8.3 view of a large host directory: building the name map of a
// directory of 100,000 entries, a lookup once it is built, a walk of all
// its entries, files noted as created and removed, name resolution, and
// DEL of one name.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/drive.h"
#include "dos/interpreter.h"

namespace {

using modscout::dos::DosEntry;
using modscout::dos::DosPath;
using modscout::dos::Drive;
using modscout::dos::Found;
using modscout::dos::ResolveDosName;

constexpr int kEntries = 100000;

// One directory of kEntries empty files, made once: a third plain 8.3
// names, a third long names sharing a few alias groups, a third case
// twins of the plain names.
class LargeDirectory {
 public:
  LargeDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dosnames-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    char name[64];
    for (int i = 0; i < kEntries; ++i) {
      switch (i % 3) {
        case 0:
          std::snprintf(name, sizeof name, "F%07d.PRG", i / 3);
          break;
        case 1:
          std::snprintf(name, sizeof name, "report_section_%d.text", i / 3);
          break;
        default:
          std::snprintf(name, sizeof name, "f%07d.prg", i / 3);
          break;
      }
      const int fd = ::open((path_ + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (fd < 0) std::abort();
      ::close(fd);
    }
  }
  ~LargeDirectory() { std::filesystem::remove_all(path_); }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

LargeDirectory& Directory() {
  static LargeDirectory directory;
  return directory;
}

DosPath Resolved(const char* name) {
  DosPath path;
  if (ResolveDosName(name, path) != modscout::dos::NameError::kNone) std::abort();
  return path;
}

// A fresh drive per iteration: the first lookup reads the directory and
// builds its map.
void BM_BuildNameMap(benchmark::State& state) {
  const std::string& root = Directory().path();
  const DosPath name = Resolved("F0012345.PRG");
  for (auto _ : state) {
    Drive drive(root);
    benchmark::DoNotOptimize(drive.Locate(name));
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_BuildNameMap)->Unit(benchmark::kMillisecond);

// Lookups in a built map: a plain name, an alias, and a missing name.
void BM_Lookup(benchmark::State& state) {
  Drive drive(Directory().path());
  const DosPath names[] = {Resolved("F0012345.PRG"), Resolved("REPOR~99"), Resolved("MISSING.TXT")};
  if (drive.Locate(names[0]).found != Found::kFile) std::abort();
  if (drive.Locate(names[1]).found != Found::kFile) std::abort();
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(drive.Locate(names[next]));
    next = (next + 1) % 3;
  }
}
BENCHMARK(BM_Lookup);

// Every entry of the directory in listing order, each looked up on the host.
void BM_WalkDirectory(benchmark::State& state) {
  Drive drive(Directory().path());
  for (auto _ : state) {
    int seen = 0;
    drive.ForEachMatchingEntry(DosPath{}, "???????????", [&seen](const DosEntry&) { ++seen; });
    if (seen != kEntries) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_WalkDirectory)->Unit(benchmark::kMillisecond);

// 50,000 new names noted in a built map and removed again: each one right
// after it was created (as reports without changes are), or all created
// first and then all removed.
void BM_NoteCreatedAndRemoved(benchmark::State& state) {
  constexpr int kNoted = 50000;
  const bool all_first = state.range(0) != 0;
  Drive drive(Directory().path());
  if (drive.Locate(Resolved("F0012345.PRG")).found != Found::kFile) std::abort();
  std::vector<DosPath> paths(kNoted);
  unsigned round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    char name[16];
    for (int i = 0; i < kNoted; ++i) {
      std::snprintf(name, sizeof name, "Q%07d.%03u", i, round % 1000);
      paths[i] = Resolved(name);
    }
    ++round;
    state.ResumeTiming();
    if (all_first) {
      for (const DosPath& path : paths) drive.NoteCreated(path);
      for (const DosPath& path : paths) drive.NoteRemoved(path);
    } else {
      for (const DosPath& path : paths) {
        drive.NoteCreated(path);
        drive.NoteRemoved(path);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kNoted);
}
BENCHMARK(BM_NoteCreatedAndRemoved)
    ->ArgName("all_first")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// Typed names as the program resolves them: a file of the start
// directory, one in a subdirectory, a pattern.
void BM_ResolveName(benchmark::State& state) {
  const char* const names[] = {"P0001234.TXT", "c:sub\\report.prg", "*.PRG"};
  size_t next = 0;
  for (auto _ : state) {
    DosPath path;
    benchmark::DoNotOptimize(ResolveDosName(names[next], path, true));
    next = (next + 1) % 3;
  }
}
BENCHMARK(BM_ResolveName);

// DEL of one name in the large directory, as the command line the
// program runs for each report without changes; the file is made again
// between removals, outside the timing.
void BM_DeleteOneName(benchmark::State& state) {
  Drive drive(Directory().path());
  const DosPath path = Resolved("DELME.TXT");
  const std::string host_path = Directory().path() + "/DELME.TXT";
  std::string console;
  const auto write = [&console](std::string_view bytes) { console += bytes; };
  for (auto _ : state) {
    state.PauseTiming();
    const int fd = ::open(host_path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    ::close(fd);
    drive.NoteCreated(path);
    state.ResumeTiming();
    modscout::dos::RunBuiltInCommand("DEL DELME.TXT", write, drive);
  }
  if (!console.empty()) std::abort();
}
BENCHMARK(BM_DeleteOneName);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
