#include "services/work_ahead.h"

#include <algorithm>
#include <string>
#include <utility>

#include "os/threads.h"
#include "services/command.h"
#include "services/drive.h"
#include "services/ordered_work.h"
#include "services/run_context.h"

namespace modscout {
namespace {

// More workers than this find the program's own thread the bottleneck.
constexpr size_t kMostWorkers = 4;
constexpr size_t kFilesAhead = 64;

// The processors beside the program's own, for the workers. None where
// another command interpreter runs the commands: it may change any file
// while the list is worked through, so every file is read in its turn.
size_t Workers() {
  if (!IsBuiltInInterpreter(CurrentInterpreterPath())) return 0;
  return std::min(os::UsableProcessors() - 1, kMostWorkers);
}

// The host path of a file the drive knows by that name, else empty.
std::string KnownHostFile(const Text& name) {
  host::DosPath path;
  if (host::ResolveDosName(name, path) != 0) return {};
  host::HostLocation location = host::RunDrive().LocateByName(path);
  if (location.found != host::Found::kFile) return {};
  return std::move(location.host_path);
}

}  // namespace

WorkAhead::WorkAhead(FileWork work, NextName next_name) : next_name_(std::move(next_name)) {
  const size_t workers = Workers();
  OrderedWork::Bounds bounds;
  bounds.files_ahead = workers > 0 ? kFilesAhead : 1;
  ordered_ = std::make_unique<OrderedWork>(workers, std::move(work), bounds);
}

WorkAhead::~WorkAhead() = default;

bool WorkAhead::Next(Text& name) {
  if (!taken_) {
    os::FileIdentity unused;
    ordered_->Take(unused);
    taken_ = true;
  }
  while (!names_ended_ && ordered_->Room() > 0) {
    Text next;
    if (!next_name_(next)) {
      names_ended_ = true;
      break;
    }
    ordered_->Add(KnownHostFile(next));
    names_.push_back(std::move(next));
  }
  if (names_.empty()) return false;
  name = std::move(names_.front());
  names_.pop_front();
  taken_ = false;
  return true;
}

std::unique_ptr<WorkProduct> WorkAhead::TakeFor(int channel) {
  if (taken_) return nullptr;
  taken_ = true;
  os::FileIdentity read;
  std::unique_ptr<WorkProduct> product = ordered_->Take(read);
  if (!product) return nullptr;
  const InputChannel* input = TheRun().channels().InputOn(channel);
  os::FileIdentity opened;
  if (input == nullptr || !input->file().file.Identify(opened) || !(opened == read)) {
    return nullptr;
  }
  return product;
}

}  // namespace modscout
