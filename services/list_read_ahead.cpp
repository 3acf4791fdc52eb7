// The list whose files are read ahead is read on its own, a piece at a time,
// a few names ahead of the program. A name that is not what the program
// opens next costs nothing but the reading: the program checks every file
// it takes.
#include "services/list_read_ahead.h"

#include <utility>
#include <vector>

#include "services/drive.h"
#include "services/host_file.h"
#include "services/run_context.h"
#include "services/system.h"

namespace modscout {
namespace {

using host::ReadAhead;

// How many listed files are handed to the read-ahead before they are opened:
// topped up in batches, once half of them are taken.
constexpr size_t kFilesAhead = 64;
constexpr size_t kListPiece = 4096;

}  // namespace

ListedNames::ListedNames(host::HostFile file, int64_t offset)
    : file_(std::move(file)), skip_(offset) {}

ListedNames::~ListedNames() = default;

bool ListedNames::Next(std::string& name) {
  while (true) {
    const size_t end = pending_.find_first_of("\r\n", position_);
    if (end != std::string::npos) {
      name.assign(pending_, position_, end - position_);
      position_ = end + 1;
      if (!name.empty()) return true;
      continue;
    }
    if (!ReadPiece()) {
      name.assign(pending_, position_);
      pending_.clear();
      position_ = 0;
      return !name.empty();
    }
  }
}

bool ListedNames::ReadPiece() {
  if (!file_.is_open()) return false;
  pending_.erase(0, position_);
  position_ = 0;
  char piece[kListPiece];
  size_t count = 0;
  if (file_.Read(piece, sizeof piece, count) != 0 || count == 0) {
    file_.Close();
    return false;
  }
  size_t from = 0;
  if (skip_ > 0) {
    from = skip_ < static_cast<int64_t>(count) ? static_cast<size_t>(skip_) : count;
    skip_ -= static_cast<int64_t>(from);
  }
  pending_.append(piece + from, count - from);
  return true;
}

namespace {

// The host path of a file the drive knows by that name.
std::optional<std::string> KnownHostFile(const Text& name) {
  host::DosPath path;
  if (host::ResolveDosName(name, path) != 0) return std::nullopt;
  host::HostLocation location = host::RunDrive().LocateByName(path);
  if (location.found != host::Found::kFile) return std::nullopt;
  return std::move(location.host_path);
}

// Hands the next listed files that the drive knows to the read-ahead.
void KeepFilesAhead() {
  std::unique_ptr<ListedNames>& listed = TheRun().listed_names();
  if (!listed || !listed->reading_ahead) return;
  ReadAhead& read_ahead = TheRun().read_ahead();
  size_t waiting = read_ahead.Waiting();
  if (waiting > kFilesAhead / 2) return;
  if (!read_ahead.Worthwhile()) {
    listed.reset();
    return;
  }
  std::vector<std::string> host_paths;
  std::string name;
  for (; waiting < kFilesAhead; ++waiting) {
    if (!listed->Next(name)) {
      listed.reset();
      break;
    }
    if (std::optional<std::string> host_path = KnownHostFile(name)) {
      host_paths.push_back(std::move(*host_path));
    }
  }
  read_ahead.Add(std::move(host_paths));
}

}  // namespace

void FollowList(const std::string& list_host_path, int64_t offset) {
  std::unique_ptr<ListedNames>& listed = TheRun().listed_names();
  listed.reset();
  // Another command interpreter may change any file while the list is
  // worked through; the files are then read in their turn only.
  if (!IsBuiltInInterpreter(CurrentInterpreterPath())) return;
  host::HostFile file;
  if (file.OpenForReading(list_host_path, /*ordinary_only=*/true) != 0) return;
  listed = std::make_unique<ListedNames>(std::move(file), offset);
}

void NoteOpenedInTurn(int64_t size) {
  RunContext* run = InstalledRun();
  if (run == nullptr) return;
  std::unique_ptr<ListedNames>& listed = run->listed_names();
  if (!listed || listed->reading_ahead) return;
  ++listed->files_in_turn;
  listed->bytes_in_turn += size > 0 ? static_cast<uint64_t>(size) : 0;
  if (listed->bytes_in_turn >= ReadAhead::kWorthwhileAverage * listed->files_in_turn) {
    listed->reading_ahead = true;
    // The files opened in turn after the first were the list's first names.
    std::string name;
    for (size_t i = 1; i < listed->files_in_turn && listed->Next(name); ++i) {
    }
    KeepFilesAhead();
  } else if (listed->files_in_turn >= ReadAhead::kFilesJudged) {
    listed.reset();
  }
}

void StopFollowingList() {
  if (RunContext* run = InstalledRun()) run->listed_names().reset();
}

std::optional<host::ReadAheadFile> TakeReadAhead(const std::string& host_path) {
  ReadAhead* read_ahead = ReadAhead::IfStarted();
  if (read_ahead == nullptr) return std::nullopt;
  std::optional<host::ReadAheadFile> read = read_ahead->Take(host_path);
  KeepFilesAhead();
  return read;
}

}  // namespace modscout
