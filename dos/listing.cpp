// The listing: fixed header lines, an entry line of fixed fields, totals.
#include "dos/listing.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

namespace modscout::dos {
namespace {

// The listing's fixed lines.
constexpr std::string_view kVolumeLine = " Volume in drive C has no label";
constexpr std::string_view kDirectoryOf = " Directory of  ";
constexpr std::string_view kDirectoryField = " <DIR>   ";
// An entry's name: the base name blank-filled to its field, one blank, the
// extension blank-filled to its field (the 8.3 fields the alias table keeps).
constexpr size_t kBaseNameWidth = 8;
constexpr size_t kExtensionWidth = 3;
constexpr size_t kNameWidth = kBaseNameWidth + 1 + kExtensionWidth;
constexpr size_t kSizeWidth = 9;
constexpr size_t kCountWidth = 9;
constexpr size_t kFreeWidth = 9;

// The finder takes a listing shorter than 71 bytes for "nothing matched".
// The answer to no match is far below that, and every listing that names
// an entry is above it: header, one entry line (at least its name) and the
// totals.
constexpr size_t kListingThreshold = 71;
static_assert(answer::kFileNotFound.size() + kCrLf.size() < kListingThreshold);
constexpr size_t kShortestListing = kCrLf.size() + kVolumeLine.size() + kCrLf.size() +
                                    kDirectoryOf.size() + std::string_view("C:\\").size() +
                                    2 * kCrLf.size() + kNameWidth + kCrLf.size() + kCountWidth +
                                    std::string_view(" File(s) ").size() + kFreeWidth +
                                    std::string_view(" bytes free").size() + kCrLf.size();
static_assert(kShortestListing >= kListingThreshold);

int64_t ModificationTime(Drive& drive, const std::string& host_path) {
  const std::optional<HostStatus> status = drive.StatusOf(host_path);
  return status ? status->mtime : 0;
}

// Number text written by hand into a line's buffer: the same bytes as
// printf's %2d and %02d for the values a date has, and as a number
// right-aligned to a field.
char* Digits(char* end, uint64_t value) {
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

// `value` right-aligned in `width` places, blank-filled; wider when it must.
char* PutRightAligned(char* at, uint64_t value, size_t width) {
  char digits[20];
  char* const end = digits + sizeof digits;
  const char* first = Digits(end, value);
  const auto length = static_cast<size_t>(end - first);
  for (size_t i = length; i < width; ++i) *at++ = ' ';
  return std::copy(first, static_cast<const char*>(end), at);
}

// printf's %2d (blank) or %02d (zero) for a two-place number; any other
// value through printf itself.
char* PutTwoPlaces(char* at, int value, char fill) {
  if (value >= 0 && value <= 99) {
    *at++ = value < 10 ? fill : static_cast<char>('0' + value / 10);
    *at++ = static_cast<char>('0' + value % 10);
    return at;
  }
  char text[16];
  const int length = std::snprintf(text, sizeof text, fill == '0' ? "%02d" : "%2d", value);
  return std::copy(text, text + length, at);
}

// "  m-dd-yy  h:mma" in local time, into `at`; returns its end.
char* PutDateAndTime(char* at, int64_t mtime) {
  const time_t seconds = static_cast<time_t>(mtime);
  tm local{};
  localtime_r(&seconds, &local);
  const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  *at++ = ' ';
  *at++ = ' ';
  at = PutTwoPlaces(at, local.tm_mon + 1, ' ');
  *at++ = '-';
  at = PutTwoPlaces(at, local.tm_mday, '0');
  *at++ = '-';
  at = PutTwoPlaces(at, (local.tm_year + 1900) % 100, '0');
  *at++ = ' ';
  *at++ = ' ';
  at = PutTwoPlaces(at, hour, ' ');
  *at++ = ':';
  at = PutTwoPlaces(at, local.tm_min, '0');
  *at++ = local.tm_hour < 12 ? 'a' : 'p';
  return at;
}

struct ListedEntry {
  std::string_view fields;
  bool is_directory;
  uint64_t size;
  int64_t mtime;
};

// An entry's line, formatted into a buffer of its own that is reused from
// line to line. Entries of one listing often share their time: the text of
// the last one is kept.
class EntryLineFormatter {
 public:
  std::string_view Format(const ListedEntry& entry) {
    char* at = std::copy_n(entry.fields.data(), kBaseNameWidth, line_);
    *at++ = ' ';
    at = std::copy_n(entry.fields.data() + kBaseNameWidth, kExtensionWidth, at);
    at = entry.is_directory ? std::copy(kDirectoryField.begin(), kDirectoryField.end(), at)
                            : PutRightAligned(at, entry.size, kSizeWidth);
    if (date_length_ == 0 || entry.mtime != date_mtime_) {
      date_mtime_ = entry.mtime;
      date_length_ = static_cast<size_t>(PutDateAndTime(date_, entry.mtime) - date_);
    }
    at = std::copy_n(date_, date_length_, at);
    at = std::copy(kCrLf.begin(), kCrLf.end(), at);
    return {line_, static_cast<size_t>(at - line_)};
  }

 private:
  // Name, widest size, widest date fields (printf of any int) and line end.
  char line_[kNameWidth + 20 + 64 + 2];
  char date_[64];
  size_t date_length_ = 0;
  int64_t date_mtime_ = 0;
};

std::string RightAligned(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// Writes a listing as its entries come: the header before the first, the
// totals after the last, "File not found" when there is none.
class ListingWriter {
 public:
  ListingWriter(Output& out, Drive& drive, const DosPath& directory)
      : out_(out), drive_(drive), directory_(directory) {}

  void Add(const ListedEntry& entry) {
    if (count_ == 0) WriteHeader();
    out_.Write(lines_.Format(entry));
    ++count_;
  }

  void Finish() {
    if (count_ == 0) {
      out_.Write(Line(answer::kFileNotFound));
      return;
    }
    std::string totals = RightAligned(std::to_string(count_), kCountWidth);
    totals += " File(s) ";
    totals += RightAligned(std::to_string(free_bytes_), kFreeWidth);
    totals += " bytes free";
    totals += kCrLf;
    out_.Write(totals);
  }

 private:
  void WriteHeader() {
    // The free space before the listing takes any of it.
    free_bytes_ = drive_.FreeBytes();
    out_.Write(kCrLf);
    out_.Write(Line(kVolumeLine));
    out_.Write(Line(std::string(kDirectoryOf) + directory_.Text()));
    out_.Write(kCrLf);
  }

  Output& out_;
  Drive& drive_;
  const DosPath& directory_;
  size_t count_ = 0;
  uint64_t free_bytes_ = 0;
  EntryLineFormatter lines_;
};

// What a DIR name lists: a directory and the pattern for its entries.
struct Selection {
  DosPath directory;
  std::string host_directory;
  std::string pattern;
};

// The last component of a name as typed (after the drive and separators).
std::string_view TypedLeaf(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
  const size_t separator = name.find_last_of('\\');
  return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

// Returns the message to answer instead, empty on success.
std::string_view SelectForListing(Drive& drive, std::string name, Selection& selection) {
  if (name.empty() || name.back() == '\\' || (name.size() == 2 && name[1] == ':')) name += "*.*";
  DosPath path;
  if (const NameError error = ResolveCommandName(name, path, true); error != NameError::kNone) {
    return ResolutionMessage(error);
  }
  if (!HasWildcard(path.Leaf())) {
    const HostLocation location = drive.Locate(path);
    if (location.found == Found::kPathMissing) return answer::kPathNotFound;
    if (location.found == Found::kDirectory) {
      selection = {path, location.host_path, std::string(11, '?')};
      return {};
    }
  }
  // NAME alone means NAME.*; NAME. means no extension.
  const bool extension_typed = TypedLeaf(name).find('.') != std::string_view::npos;
  selection.directory = path.Parent();
  selection.pattern = PatternFields(path.Leaf(), extension_typed ? "" : "*");
  const HostLocation location = drive.Locate(selection.directory);
  if (location.found != Found::kDirectory) return answer::kPathNotFound;
  selection.host_directory = location.host_path;
  return {};
}

}  // namespace

void ListDirectory(Drive& drive, const Arguments& arguments, Output& out, ListedDirectory* listed) {
  Selection selection;
  const std::string name = arguments.names.empty() ? "" : arguments.names.front();
  if (std::string_view message = SelectForListing(drive, name, selection); !message.empty()) {
    out.Write(Line(message));
    return;
  }
  if (listed != nullptr && !selection.directory.components.empty()) {
    const bool every_entry = selection.pattern == std::string(11, '?');
    *listed = {selection.directory, selection.host_directory,
               every_entry ? std::string("*.*") : std::string(TypedLeaf(name))};
  }
  ListingWriter listing(out, drive, selection.directory);
  auto consider = [&](std::string_view dos_name, bool is_directory, uint64_t size, int64_t mtime) {
    const std::string fields = Fields(dos_name);
    if (Matches(selection.pattern, fields)) listing.Add({fields, is_directory, size, mtime});
  };
  if (!selection.directory.components.empty()) {
    consider(".", true, 0, ModificationTime(drive, selection.host_directory));
    consider("..", true, 0,
             ModificationTime(drive, drive.Locate(selection.directory.Parent()).host_path));
  }
  const std::optional<Output::Target>& target = out.target();
  drive.ListMatchingEntries(selection.directory, selection.pattern, [&](const DosEntry& entry) {
    // The listing's own file shows as it was opened: the part of the
    // listing already written into it is not counted.
    const bool own = target && entry.device == target->device && entry.inode == target->inode;
    const std::string fields = Fields(entry.dos_name);
    listing.Add({fields, entry.is_directory, own ? target->size : entry.size,
                 own ? target->mtime : entry.mtime});
  });
  listing.Finish();
}

}  // namespace modscout::dos
