// The notes are kept in the order the facts came up, each fact once.
#include "services/notes/user_notes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "os/file.h"
#include "os/standard_output.h"

namespace modscout {
namespace {

// Written as it stands: there may be no memory for anything else.
constexpr std::string_view kOutOfMemoryNote =
    "modscout: Out of memory: the system refused the run more memory (see ulimit -v)\n";

// A text from a file between double quotes, escaped.
std::string Quoted(std::string_view text) { return "\"" + Escaped(text, "\"") + "\""; }

// The form "NAME line N" that opens each note about a line of a file, so that these notes read
// alike.
std::string LineOf(std::string_view name, int64_t line_number) {
  return std::string(name) + " line " + std::to_string(line_number);
}

}  // namespace

// A text from elsewhere, a byte that would not show as itself written as
// \xHH, and a backslash or one of `also` after a backslash.
std::string Escaped(std::string_view text, std::string_view also) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (char c : text) {
    // Where char is signed, a byte such as 0xE9 would be negative, and the shift below would index
    // before the table. As unsigned it gives 'E' (14) and '9' (9), so "\xE9".
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code >= 0x7f) {
      escaped += "\\x";
      escaped += kHex[code >> 4];
      escaped += kHex[code & 0xf];
    } else {
      // Backslashes are escaped too, so that a text which itself holds the four characters \x41
      // comes out as \\x41 and can't be mistaken for an escaped byte.
      if (c == '\\' || also.find(c) != std::string_view::npos) escaped += '\\';
      escaped += c;
    }
  }
  return escaped;
}

std::string ShellQuoted(std::string_view word) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote in the word closes them, adds an
  // escaped quote and opens them again: it's becomes 'it'\''s'. An empty word still gives '',
  // which the shell passes on as an argument.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ModscoutCommand(std::string_view word) {
  // Quoting alone can't protect a leading dash, since the shell strips the quotes before the
  // program gets the word.
  return std::string(word.starts_with('-') ? "modscout -- " : "modscout ") + ShellQuoted(word);
}

std::string LineTooLongNote(std::string_view name, int64_t line_number, int length_limit) {
  return LineOf(name, line_number) + ": the line is " + std::to_string(length_limit) +
         " characters or longer; a line may hold " + std::to_string(length_limit - 1) + " at most";
}

std::string TypeMarkNote(std::string_view name, int64_t line_number, std::string_view field) {
  return LineOf(name, line_number) + ": the change count " + Quoted(field) + " holds a type mark";
}

std::string MarkedLineTooLongNote(std::string_view name, int64_t line_number, size_t length,
                                  std::string_view mark, int length_limit) {
  // The mark counts toward the limit: with a limit of 255 and a mark of 3 characters the note
  // names 252. The size is cast to int because in unsigned arithmetic a mark longer than the limit
  // would wrap to a huge number.
  return LineOf(name, line_number) + ": the changed line is " + std::to_string(length) +
         " characters long, too long to be marked with " + Quoted(mark) +
         ": a changed line may hold " +
         std::to_string(length_limit - static_cast<int>(mark.size())) + " at most";
}

void Notes::ExtraWords(int word_count, std::string_view first) {
  word_count_ = word_count;
  // Copied, since the note is put together later, when the caller's text may be gone.
  first_word_ = std::string(first);
}

void Notes::Failure(std::string_view subject, std::string_view reason) {
  Add(std::string(subject) + ": " + std::string(reason));
}

void Notes::Add(std::string_view text) {
  // Notes are compared by their whole text, so two failures of one subject with different reasons
  // both stay. The search is linear, in step with keeping the order of arrival.
  if (std::find(failures_.begin(), failures_.end(), text) == failures_.end()) {
    failures_.emplace_back(text);
  }
}

void Notes::SlashInSpecification(std::string_view specification, std::string_view directory,
                                 std::string_view files) {
  // One specification is held: a later call replaces it. Text() tells the note when this string is
  // not empty.
  slash_specification_ = std::string(specification);
  slash_directory_ = std::string(directory);
  slash_files_ = std::string(files);
}

void Notes::ListingOfOtherDirectory(std::string_view dos_directory, std::string_view directory,
                                    std::string_view files) {
  other_dos_directory_ = std::string(dos_directory);
  other_directory_ = std::string(directory);
  other_files_ = std::string(files);
}

void Notes::DirectoryLocked(int64_t holder, std::string_view command) {
  const std::string process = std::to_string(holder);
  if (holder > 0 && command == "modscout") {
    Add("another modscout run (process " + process + ") is working in this directory");
    return;
  }
  // The process number decides first: without one the command name is left out even when given.
  // Holder 4321 with command "vim" reads "vim (process 4321)", and with an empty command "process
  // 4321".
  const std::string who = holder <= 0       ? std::string("another process")
                          : command.empty() ? "process " + process
                                            : Escaped(command) + " (process " + process + ")";
  Add(who + " holds a lock on this directory; modscout works only in a directory it can lock");
}

std::string Notes::Text() const {
  std::string text;
  // This note brings its own prefix and line end, because Write() may have to send it alone.
  if (out_of_memory_) text += kOutOfMemoryNote;
  for (const std::string& failure : failures_) text += "modscout: " + failure + "\n";
  if (word_count_ > 1) {
    text += "modscout: " + std::to_string(word_count_) +
            " arguments given, only the first counts: '" + first_word_ +
            "'\n"
            "modscout: (the shell expands an unquoted *.prg); quote the file specification:\n"
            "modscout:   modscout '*.prg'\n";
  }
  if (!slash_specification_.empty()) {
    text += "modscout: " + slash_specification_ +
            ": a \"/\" is part of the name here and matches no file;\n";
    if (slash_directory_.empty()) {
      text += "modscout: the listing takes no switches, and only the current directory is read\n";
    } else {
      text += "modscout: to read directory " + slash_directory_ +
              ", change to it first:\n"
              "modscout:   cd " +
              ShellQuoted(slash_directory_) + " && " + ModscoutCommand(slash_files_) + "\n";
    }
  }
  if (!other_directory_.empty()) {
    text += "modscout: directory " + other_dos_directory_ +
            " was listed, but its files are opened in the current one,\n"
            "modscout: where a file that is missing ends the run with \"File not found\";\n"
            "modscout: to read " +
            other_dos_directory_ +
            ", change to it first:\n"
            "modscout:   cd " +
            ShellQuoted(other_directory_) + " && " + ModscoutCommand(other_files_) + "\n";
  }
  if (input_ended_before_key_) {
    // The example repeats the user's own first word, and falls back on *.prg when ExtraWords()
    // gave none.
    const std::string word = first_word_.empty() ? "*.prg" : first_word_;
    text +=
        "modscout: standard input ended before a key was read: nothing was done\n"
        "modscout: the first byte of standard input is the key, for example:\n"
        "modscout:   echo | " +
        ModscoutCommand(word) + "\n";
  }
  return text;
}

void Notes::Write() {
  // What standard output holds comes first: the two may be one file.
  os::FlushStandardOutput();
  // Building the text needs memory and may throw. It is complete before the first byte is written,
  // so a failure while building leaves no half-written notes ahead of the fallback.
  try {
    const std::string text = Text();
    if (!text.empty()) os::WriteEveryByte(2, text);
  } catch (const std::bad_alloc&) {
    // No memory for the notes: the one of the memory, which needs none, alone.
    if (out_of_memory_) os::WriteEveryByte(2, kOutOfMemoryNote);
  }
  *this = Notes();
}

}  // namespace modscout
