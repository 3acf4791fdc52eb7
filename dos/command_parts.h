// What the built-in commands share: their answers, their words, the 8.3
// fields their name patterns match, and the output they write into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/interpreter.h"
#include "dos/names.h"

namespace modscout::dos {

inline constexpr std::string_view kCrLf = "\r\n";

// The interpreter's answers (apart from the run-time error numbers of the
// same names).
namespace answer {
inline constexpr std::string_view kBadCommand = "Bad command or file name";
inline constexpr std::string_view kFileNotFound = "File not found";
inline constexpr std::string_view kPathNotFound = "Path not found";
inline constexpr std::string_view kInvalidDrive = "Invalid drive specification";
inline constexpr std::string_view kParameterMissing = "Required parameter missing";
inline constexpr std::string_view kAccessDenied = "Access denied";
inline constexpr std::string_view kFileCreationError = "File creation error";
// Redirected output that could not be written whole.
inline constexpr std::string_view kInsufficientDiskSpace = "Insufficient disk space";
inline constexpr std::string_view kWriteFault = "Write fault error writing drive C";
// DEL of every file would ask this; nothing can answer, so the answer is N.
inline constexpr std::string_view kDeleteAllRefused = "Are you sure (Y/N)?N";
}  // namespace answer

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// `text` and a line end.
std::string Line(std::string_view text);

// The answer to a name that does not resolve.
std::string_view ResolutionMessage(NameError error);

// A command's words after the verb: names only. The commands take no
// switches: a slash is a character of its word, like any other.
struct Arguments {
  std::vector<std::string> names;
};

// Splits a command into words at blanks: returns the first word, the verb
// (empty when there is no word at all), and puts the words after it into
// `arguments`.
std::string_view SplitCommand(std::string_view command, Arguments& arguments);
// Resolves a name typed in a command, as ResolveDosName does, except that a
// slash is no separator: it is a character of the name, which the DOS rules
// refuse (a bad name, which names no file).
NameError ResolveCommandName(std::string_view name, DosPath& path, bool allow_wildcards);
// Whether `word` is `verb` (capitals) in any case.
bool IsVerb(std::string_view word, std::string_view verb);

// A name's 8.3 fields as DOS keeps them: base padded to 8, extension to 3.
std::string Fields(std::string_view dos_name);
// A pattern's 8.3 fields: a star fills the rest of its field with '?'.
// Without an extension given, the extension is `missing_extension`.
std::string PatternFields(std::string_view leaf, std::string_view missing_extension);
// '?' matches any character, the blank padding included.
bool Matches(std::string_view pattern, std::string_view fields);
bool HasWildcard(std::string_view text);
// A pattern of '?' alone.
bool NamesEverything(std::string_view pattern);

// A command's output on its way to the console or the redirection target,
// handed on in pieces of about kPieceSize bytes, so that a long listing is
// never held whole.
class Output {
 public:
  // The redirection target as it stood when opened.
  struct Target {
    uint64_t device;
    uint64_t inode;
    uint64_t size;
    int64_t mtime;
  };

  explicit Output(ConsoleWriter deliver, std::optional<Target> target = std::nullopt)
      : deliver_(std::move(deliver)), target_(target) {}

  void Write(std::string_view bytes) {
    if (bytes.empty()) return;
    // Room for a whole piece once there is output at all.
    if (buffer_.capacity() < kPieceSize) buffer_.reserve(kPieceSize + 256);
    buffer_ += bytes;
    if (buffer_.size() >= kPieceSize) Flush();
  }

  void Flush() {
    if (buffer_.empty()) return;
    deliver_(buffer_);
    buffer_.clear();
  }

  const std::optional<Target>& target() const { return target_; }

 private:
  static constexpr size_t kPieceSize = 64 * 1024;

  ConsoleWriter deliver_;
  std::optional<Target> target_;
  std::string buffer_;
};

}  // namespace modscout::dos
