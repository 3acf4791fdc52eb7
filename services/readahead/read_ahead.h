// Read ahead: the files a list names read, and worked on, by worker threads
// before the program comes to them; the program takes the work in the
// list's order. It still opens each file itself when it comes to it, and
// takes what was made of it only when it opened that very file, unchanged
// since it was read; otherwise it does the work synchronously. The workers
// start once the files prove large on average. When the host refuses the
// program's own thread a descriptor or memory while they run, they are
// stopped and what they hold is freed, and the call is tried once more: the
// rest of the list is done synchronously, as without them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dos/names.h"
#include "services/errors/where.h"
#include "services/files/file_read_ahead.h"
#include "services/readahead/work_product.h"
#include "services/text/text.h"

namespace modscout {

class ChannelTable;
class OrderedWork;
namespace dos {
class Drive;
}  // namespace dos

class ReadAhead {
 public:
  // The list's names in order, given on the program's thread; false when
  // none is left.
  using NextName = std::function<bool(Text& name)>;

  // `workers` threads, once the files prove large (DefaultWorkers: as many
  // as pay on this machine for this run), on the files of the channels'
  // drive as the channels open them.
  ReadAhead(ChannelTable& channels, FileWork work, NextName next_name,
            size_t workers = DefaultWorkers());
  static size_t DefaultWorkers();
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next name of the list; false when it is used up.
  bool Next(Text& name);
  // Opens the file of the name Next gave last for input on `channel`, as
  // ChannelTable::OpenInput does: where a worker read that very file and it
  // still stands there unchanged, the worker's open file is taken over
  // instead of opening the name again.
  void OpenInput(const Text& name, int channel, Where where = Where::current());
  // What the work made of the file of the name Next gave last, when the
  // file now open for input on `channel` is that very file as it was read;
  // otherwise nullptr.
  std::unique_ptr<WorkProduct> TakeFor(int channel);

 private:
  // A file, `size` bytes long, read synchronously before the workers start:
  // counted toward whether they pay.
  void CountSynchronousRead(int64_t size);
  // Puts the file of `name` into the batch for the workers: false when
  // there are none (any more).
  bool GiveToWorkers(const Text& name);
  // Hands the batch to the workers with one wake-up; the names from `first`
  // on in names_ are marked as not given when the workers are gone.
  void SendBatch(size_t first);
  // Takes what was made of the file of the name given last, and the file,
  // into product_ and read_.
  void TakeProduct();
  // Stops the workers for good and frees what they hold.
  void GiveUpWorkers();
  // The host refused this thread a descriptor or memory: the workers of
  // the work ahead running on it are given up, unless it is inside a call
  // to them. Whether they were.
  static bool GiveUpOnShortage();
  // The new-handler while the workers run.
  static void OnNoMemory();

  // Set while the program's thread is inside a call to the workers.
  class InWorkersCall;

  dos::Drive& drive_;
  ChannelTable& channels_;
  FileWork work_;
  NextName next_name_;
  size_t workers_;
  std::unique_ptr<OrderedWork> ordered_;  // once the workers start
  int64_t files_judged_ = 0;
  int64_t bytes_judged_ = 0;
  // The names read and not yet given to the program, and whether each was
  // given to the workers.
  struct Listed {
    Text name;
    bool in_work = false;
  };
  std::deque<Listed> names_;
  std::vector<std::string> batch_;  // host paths not yet handed to the workers
  dos::DosPath resolved_;           // the storage of a name given to them, resolved
  // What was made of the file of the name given last, taken before its
  // turn's open, with the file read.
  std::unique_ptr<WorkProduct> product_;
  FileReadAhead read_;
  bool product_taken_ = false;
  bool names_ended_ = false;
  bool in_work_ = false;  // the name given last was given to the workers
  bool taken_ = true;     // what was made of it was taken
  bool in_workers_call_ = false;
};

}  // namespace modscout
