#include "services/work_ahead.h"

#include <algorithm>
#include <string>
#include <utility>

#include "os/threads.h"
#include "services/command.h"
#include "services/host/drive_errors.h"
#include "services/run_context.h"
#include "services/workers/ordered_work.h"

namespace modscout {
namespace {

// More workers than this made runs slower here: the host's reading of many
// files at once scales no further (on 2,000 files of 100 KB, five took 1.09
// times as long as four, eight 1.56 times).
constexpr size_t kMostWorkers = 4;
constexpr size_t kFilesAhead = 64;

// Workers start once the files taken in their turn prove large on average:
// the cost of a small file lies in opening it, which the program does in
// any case, and workers opening them too slow its own host calls down (with
// workers on every file, 10,000 files of 1 KB took 2.4 times as long).
// Files up to this many are judged.
constexpr int64_t kWorthwhileAverage = 16 * 1024;
constexpr int64_t kFilesJudged = 64;

}  // namespace

// The processors beside the program's own, for the workers. None where
// another command interpreter runs the commands: it may change any file
// while the list is worked through, so every file is read in its turn.
size_t WorkAhead::DefaultWorkers() {
  if (!IsBuiltInInterpreter(InterpreterPath())) return 0;
  return std::min(os::UsableProcessors() - 1, kMostWorkers);
}

namespace {

// The host path of a file the drive knows by that name, else empty.
std::string KnownHostFile(dos::Drive& drive, const Text& name) {
  dos::DosPath path;
  if (host::ResolveDosName(name, path) != 0) return {};
  dos::HostLocation location = drive.LocateByName(path);
  if (location.found != dos::Found::kFile) return {};
  return std::move(location.host_path);
}

}  // namespace

WorkAhead::WorkAhead(FileWork work, NextName next_name, size_t workers)
    : drive_(TheRun().drive()),
      channels_(TheRun().channels()),
      work_(std::move(work)),
      next_name_(std::move(next_name)),
      workers_(workers) {}

WorkAhead::~WorkAhead() = default;

bool WorkAhead::Next(Text& name) {
  if (!taken_ && in_work_) {
    os::FileIdentity unused;
    ordered_->Take(unused);
  }
  taken_ = true;
  // Names are read ahead only for the workers, in batches once half of
  // those ahead are taken, so that the workers are seldom woken.
  size_t room = ordered_ ? ordered_->Room() : names_.empty() ? 1 : 0;
  if (ordered_ && room < kFilesAhead / 2 && !names_.empty()) room = 0;
  for (; room > 0 && !names_ended_; --room) {
    Text next;
    if (!next_name_(next)) {
      names_ended_ = true;
      break;
    }
    if (ordered_) ordered_->Add(KnownHostFile(drive_, next));
    names_.push_back({std::move(next), ordered_ != nullptr});
  }
  if (names_.empty()) return false;
  name = std::move(names_.front().name);
  in_work_ = names_.front().in_work;
  names_.pop_front();
  taken_ = false;
  return true;
}

std::unique_ptr<WorkProduct> WorkAhead::TakeFor(int channel) {
  if (taken_) return nullptr;
  taken_ = true;
  const InputChannel* input = channels_.InputOn(channel);
  if (!in_work_) {
    if (!ordered_ && input != nullptr) JudgeInTurn(input->file().file.size_at_open());
    return nullptr;
  }
  os::FileIdentity read;
  std::unique_ptr<WorkProduct> product = ordered_->Take(read);
  if (!product) return nullptr;
  // The file opened in its turn, as it was then.
  if (input == nullptr || !(input->file().file.identity_at_open() == read)) return nullptr;
  return product;
}

void WorkAhead::JudgeInTurn(int64_t size) {
  if (workers_ == 0 || files_judged_ >= kFilesJudged) return;
  ++files_judged_;
  bytes_judged_ += std::max<int64_t>(size, 0);
  if (bytes_judged_ < kWorthwhileAverage * files_judged_) return;
  OrderedWork::Bounds bounds;
  bounds.files_ahead = kFilesAhead;
  bounds.leave_oldest = true;
  ordered_ = std::make_unique<OrderedWork>(workers_, work_, bounds);
  // The names read already go to the workers too.
  for (Listed& listed : names_) {
    ordered_->Add(KnownHostFile(drive_, listed.name));
    listed.in_work = true;
  }
}

}  // namespace modscout
