#include "services/readahead/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <string>
#include <utility>

#include "dos/drive.h"
#include "os/shortage.h"
#include "os/threads.h"
#include "services/commands/command.h"
#include "services/files/channel_table.h"
#include "services/readahead/ordered_work.h"

namespace modscout {
namespace {

// More workers than this made runs slower: the host's reading of many files
// at once scales no further (docs/performance.md).
constexpr size_t kMostWorkers = 4;
constexpr size_t kFilesAhead = 64;

// Workers start once the files read synchronously prove large on average:
// the cost of a small file lies in opening it, which the program does in
// any case, and workers opening them too slow its own host calls down
// (docs/performance.md). Files up to this many are counted.
constexpr int64_t kWorthwhileAverage = 16 * 1024;
constexpr int64_t kFilesJudged = 64;

// Address space left under the process's limit below which no worker
// starts: each worker's own heap takes up to 64 MB of it, besides its stack
// and buffers.
constexpr size_t kAddressSpaceForWorkers = kMostWorkers * (64u << 20) + (16u << 20);

}  // namespace

// The processors beside the program's own, for the workers. None where
// another command interpreter runs the commands: it may change any file
// while the list is worked through, so every file is read synchronously.
size_t ReadAhead::DefaultWorkers() {
  if (!IsBuiltInInterpreter(InterpreterPath())) return 0;
  return std::min(os::UsableProcessors() - 1, kMostWorkers);
}

namespace {

// The host path of a file the drive knows by that name, else empty; `path`
// is the storage of the name resolved, kept from one name to the next.
std::string KnownHostFile(dos::Drive& drive, const Text& name, dos::DosPath& path) {
  if (dos::ResolveDosName(name, path) != dos::NameError::kNone) return {};
  std::string host_path;
  if (drive.LocateByName(path, host_path) != dos::Found::kFile) return {};
  return host_path;
}

}  // namespace

ReadAhead::ReadAhead(ChannelTable& channels, FileWork work, NextName next_name, size_t workers)
    : drive_(channels.drive()),
      channels_(channels),
      work_(std::move(work)),
      next_name_(std::move(next_name)),
      workers_(workers) {}

ReadAhead::~ReadAhead() { GiveUpWorkers(); }

namespace {

// The work ahead whose workers this thread started, while they run: the
// program's thread gives them up when it is refused a descriptor or
// memory. The workers' own threads have none: what they are refused they
// go without.
thread_local ReadAhead* t_running_workers = nullptr;

// The new-handler there was before the workers started.
std::atomic<std::new_handler> g_handler_before{nullptr};

}  // namespace

class ReadAhead::InWorkersCall {
 public:
  explicit InWorkersCall(ReadAhead& ahead) : ahead_(ahead) { ahead_.in_workers_call_ = true; }
  ~InWorkersCall() { ahead_.in_workers_call_ = false; }
  InWorkersCall(const InWorkersCall&) = delete;
  InWorkersCall& operator=(const InWorkersCall&) = delete;

 private:
  ReadAhead& ahead_;
};

bool ReadAhead::GiveUpOnShortage() {
  ReadAhead* const ahead = t_running_workers;
  if (ahead == nullptr || ahead->in_workers_call_) return false;
  ahead->GiveUpWorkers();
  os::ReturnFreedMemory();
  return true;
}

void ReadAhead::OnNoMemory() {
  if (GiveUpOnShortage()) return;  // the allocation is tried once more
  const std::new_handler before = g_handler_before.load();
  if (before == nullptr) throw std::bad_alloc();
  before();
}

void ReadAhead::GiveUpWorkers() {
  if (t_running_workers == this) {
    t_running_workers = nullptr;
    os::SetShortageRelief(nullptr);
    std::set_new_handler(g_handler_before.load());
  }
  ordered_.reset();
  product_.reset();
  read_.file = os::File();
  workers_ = 0;
}

bool ReadAhead::GiveToWorkers(const Text& name) {
  if (!ordered_) return false;
  try {
    std::string host_path = KnownHostFile(drive_, name, resolved_);
    // Finding it may have given the workers up.
    if (!ordered_) return false;
    batch_.push_back(std::move(host_path));
  } catch (const std::bad_alloc&) {
    // Only the workers wanted it.
    GiveUpWorkers();
    os::ReturnFreedMemory();
    return false;
  }
  return true;
}

void ReadAhead::SendBatch(size_t first) {
  if (ordered_ && !batch_.empty()) {
    try {
      const InWorkersCall in_call(*this);
      ordered_->Add(batch_);
    } catch (const std::bad_alloc&) {
      GiveUpWorkers();
      os::ReturnFreedMemory();
    }
  }
  batch_.clear();
  if (ordered_) return;
  // Those not handed over are done in their turn.
  for (size_t i = first; i < names_.size(); ++i) names_[i].in_work = false;
}

void ReadAhead::TakeProduct() {
  if (product_taken_ || !in_work_ || !ordered_) return;
  product_taken_ = true;
  const InWorkersCall in_call(*this);
  product_ = ordered_->Take(read_);
}

bool ReadAhead::Next(Text& name) {
  if (!taken_) TakeProduct();
  product_.reset();
  read_.file = os::File();
  taken_ = true;
  // Names are read ahead only for the workers, in batches once half of
  // those ahead are taken, so that the workers are seldom woken.
  size_t room = ordered_ ? ordered_->Room() : names_.empty() ? 1 : 0;
  if (ordered_ && room < kFilesAhead / 2 && !names_.empty()) room = 0;
  const size_t first = names_.size();
  for (; room > 0 && !names_ended_ && (ordered_ || names_.empty()); --room) {
    Text next;
    if (!next_name_(next)) {
      names_ended_ = true;
      break;
    }
    const bool in_work = GiveToWorkers(next);
    names_.push_back({std::move(next), in_work});
  }
  SendBatch(first);
  if (names_.empty()) return false;
  name = std::move(names_.front().name);
  in_work_ = names_.front().in_work;
  names_.pop_front();
  taken_ = false;
  product_taken_ = false;
  return true;
}

void ReadAhead::OpenInput(const Text& name, int channel, Where where) {
  if (!taken_) TakeProduct();
  channels_.OpenInput(name, channel, product_ ? &read_ : nullptr, where);
  // Not taken over: the file the program opened is the one read, or not.
  read_.file = os::File();
}

std::unique_ptr<WorkProduct> ReadAhead::TakeFor(int channel) {
  if (taken_) return nullptr;
  taken_ = true;
  const InputChannel* input = channels_.InputOn(channel);
  if (!product_taken_ && (!in_work_ || !ordered_)) {
    if (!ordered_ && input != nullptr) CountSynchronousRead(input->file().file.size_at_open());
    return nullptr;
  }
  TakeProduct();
  std::unique_ptr<WorkProduct> product = std::move(product_);
  if (!product) return nullptr;
  // The file the program opened, as it was then.
  if (input == nullptr || !(input->file().file.identity_at_open() == read_.identity)) {
    return nullptr;
  }
  return product;
}

void ReadAhead::CountSynchronousRead(int64_t size) {
  if (workers_ == 0 || files_judged_ >= kFilesJudged) return;
  ++files_judged_;
  bytes_judged_ += std::max<int64_t>(size, 0);
  if (bytes_judged_ < kWorthwhileAverage * files_judged_) return;
  // Under a limit of address space near what the run maps, the workers'
  // stacks, buffers and heaps, even given up at the first shortage, may
  // leave the program's heap laid out so that a later block no longer fits
  // where the run without them fits: there the files are read in their turn.
  if (os::AddressSpaceLeft() < kAddressSpaceForWorkers) {
    workers_ = 0;
    return;
  }
  OrderedWork::Bounds bounds;
  bounds.files_ahead = kFilesAhead;
  bounds.leave_oldest = true;
  try {
    ordered_ = std::make_unique<OrderedWork>(workers_, work_, bounds);
  } catch (const std::bad_alloc&) {
    workers_ = 0;
    return;
  }
  t_running_workers = this;
  g_handler_before.store(std::set_new_handler(&ReadAhead::OnNoMemory));
  os::SetShortageRelief(&ReadAhead::GiveUpOnShortage);
  // The names read already go to the workers too.
  for (Listed& listed : names_) listed.in_work = GiveToWorkers(listed.name);
  SendBatch(0);
}

}  // namespace modscout
