// Files read ahead of the program on background threads, in the order it
// will open them. The program still asks for every file when its turn
// comes; it takes what was read only while the path names the same file,
// unchanged since, so the bytes are the ones its own reading would give.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/host_file.h"
#include "services/plain_lines.h"

namespace modscout::host {

// A whole file read ahead, still open, its position at the end. The bytes
// buffer holds `capacity` bytes, at least one more than the file. The digest
// is what an input channel makes of the bytes, worked out on the reading
// thread.
struct ReadAheadFile {
  HostFile file;
  std::unique_ptr<char[]> bytes;
  size_t capacity = 0;
  size_t size = 0;
  BlockDigest digest;
};

class ReadAhead {
 public:
  // Files up to this size are read ahead.
  static constexpr size_t kLargestFile = 512 * 1024;
  // The bytes held at most, read but not yet taken.
  static constexpr size_t kHeldBytes = 2 * 1024 * 1024;
  // Reading ahead stops paying below this size of file on average, seen
  // over this many files at least.
  static constexpr size_t kWorthwhileAverage = 16 * 1024;
  static constexpr size_t kFilesJudged = 64;

  // `threads` 0 reads nothing ahead.
  explicit ReadAhead(int threads);
  ~ReadAhead();  // stops reading and waits for the threads
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The read-ahead of the run (RunContext::read_ahead), when it has been
  // started, else nullptr.
  static ReadAhead* IfStarted();
  // Forget and Recycle on the run's read-ahead, when it has been started.
  static void ForgetIfStarted(const std::string& host_path);
  static void RecycleIfStarted(std::unique_ptr<char[]> bytes, size_t capacity, BlockDigest digest);

  // The calls below are made on the program's thread only, which alone adds
  // and removes files: some of them need no lock for that.

  // Adds files to read, in this order, after those added before.
  void Add(std::vector<std::string> host_paths);
  // Files added and neither taken nor passed over yet.
  size_t Waiting() const;
  // Files read whole so far.
  size_t FilesRead() const;
  // Whether reading ahead pays: not once the files read so far are small on
  // the whole, since then the cost of each file lies in opening it, and
  // threads working beside the program slow its own host calls down more
  // than they save.
  bool Worthwhile() const;

  // What was read of `host_path`. Files added before it are passed over. A
  // read in progress is waited for; nothing comes when the file was not
  // added, not read, or is no longer what was read.
  std::optional<ReadAheadFile> Take(const std::string& host_path);

  // Drops what was read of `host_path`: the program itself changes it.
  void Forget(const std::string& host_path);

  // Takes back the bytes buffer of a file taken and the storage of its
  // digest, once they are no longer needed, for the next files read: fresh
  // memory costs more than reuse, and memory made on a reading thread is
  // given back there, not by the program's own thread. They are kept for
  // the reading threads at the next Add or Take.
  void Recycle(std::unique_ptr<char[]> bytes, size_t capacity, BlockDigest digest = {});

 private:
  struct State;
  void Work();

  std::unique_ptr<State> state_;
};

}  // namespace modscout::host
