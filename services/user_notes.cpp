// The notes are kept in the order the facts came up, each fact once.
#include "services/user_notes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "os/standard_output.h"
#include "os/terminal.h"
#include "services/console/console.h"
#include "services/run_channels.h"
#include "services/run_context.h"

namespace modscout {
namespace {

// Written as it stands: there may be no memory for anything else.
constexpr std::string_view kOutOfMemoryNote =
    "modscout: Out of memory: the system refused the run more memory (see ulimit -v)\n";

// Every field's empty, zero or false value means there is nothing to say, so a default-built Notes
// gives no text and assigning one forgets everything. Only `failures` gathers several entries; the
// other notes hold one value each, and a later call replaces the earlier one.
struct Notes {
  // Whole notes without the leading "modscout: " and the line end, which UserNotesText adds.
  std::vector<std::string> failures;
  int word_count = 0;
  std::string first_word;
  bool out_of_memory = false;
  // When this is empty there is no slash note, whatever the next two fields hold.
  std::string slash_specification;
  std::string slash_directory;
  std::string slash_files;
  std::string other_dos_directory;
  // Decides whether the note on a listing elsewhere is written; the fields around it only fill in
  // its text.
  std::string other_directory;
  std::string other_files;
  bool input_ended_before_key = false;
};

// The change count announced last, for the note of its type mark.
struct ChangeCount {
  int channel = 0;  // 0: none announced
  float line_number = 0;
  std::string field;
};

// The static is built on the first call and lives as long as the process, so notes pass from one
// run to the next unless ForgetUserNotes clears them.
Notes& TheNotes() {
  static Notes notes;
  return notes;
}

ChangeCount& TheChangeCount() {
  static ChangeCount count;
  return count;
}

// Compares whole texts: the same subject with another reason is a second note. The search is
// linear, and `item` is moved from only after it.
void AddOnce(std::vector<std::string>& list, std::string item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

// A text from a file between double quotes, escaped.
std::string Quoted(std::string_view text) { return "\"" + Escaped(text, "\"") + "\""; }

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
    // A plain char may be signed; byte 0xE9 would then be negative, pass for a control character
    // and index kHex out of range.
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code >= 0x7f) {
      escaped += "\\x";
      // High half first: byte 0x1B becomes \x1B.
      escaped += kHex[code >> 4];
      escaped += kHex[code & 0xf];
    } else {
      // Doubling the backslash keeps a name that really holds the four characters \x1B apart from
      // an escaped byte. With `also` empty, find gives npos for every character and only the
      // backslash is doubled.
      if (c == '\\' || also.find(c) != std::string_view::npos) escaped += '\\';
      escaped += c;
    }
  }
  return escaped;
}

std::string ShellQuoted(std::string_view word) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the word, adds \' and opens it
  // again: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ModscoutCommand(std::string_view word) {
  // The test looks at the bare word, since the quoted one always starts with a quote. The shell
  // strips the quotes, so -A.PRG would still reach the program as an option without the "--".
  return std::string(word.starts_with('-') ? "modscout -- " : "modscout ") + ShellQuoted(word);
}

void NoteExtraWords(int word_count, std::string_view first) {
  Notes& notes = TheNotes();
  notes.word_count = word_count;
  notes.first_word = std::string(first);
}

void NoteFailure(std::string_view subject, std::string_view reason) {
  AddOnce(TheNotes().failures, std::string(subject) + ": " + std::string(reason));
}

void NoteCause(std::string_view text) { AddOnce(TheNotes().failures, std::string(text)); }

// Sets a flag and builds no string; the text is a constant that WriteUserNotes can write without
// allocating.
void NoteOutOfMemory() { TheNotes().out_of_memory = true; }

void NoteSlashInSpecification(std::string_view specification, std::string_view directory,
                              std::string_view files) {
  Notes& notes = TheNotes();
  notes.slash_specification = std::string(specification);
  notes.slash_directory = std::string(directory);
  notes.slash_files = std::string(files);
}

void NoteListingOfOtherDirectory(std::string_view dos_directory, std::string_view directory,
                                 std::string_view files) {
  Notes& notes = TheNotes();
  notes.other_dos_directory = std::string(dos_directory);
  notes.other_directory = std::string(directory);
  notes.other_files = std::string(files);
}

void NoteInputEndedBeforeKey() { TheNotes().input_ended_before_key = true; }

void RepeatPromptWhereSeen(std::string_view prompt) {
  Console& console = TheRun().console();
  // All three must hold for the prompt to be repeated: input from the console, output not on a
  // terminal, and standard error a different file from standard output.
  if (!console.StandardInputIsConsole() || os::StandardOutputIsTerminal() ||
      os::StandardErrorIsStandardOutput()) {
    return;
  }
  os::FlushStandardOutput();
  os::WriteEveryByte(2, std::string(prompt) + "\n");
  console.ForgetTerminalCursor();
}

void ReadingChangeCount(int channel, float line_number, std::string_view field) {
  ChangeCount& count = TheChangeCount();
  // Replaces the count announced before. The field is copied, so the caller's text need not
  // outlive the call.
  count.channel = channel;
  count.line_number = line_number;
  count.field.assign(field);
}

void NoteTypeMarkRefused(std::string_view text) {
  const ChangeCount& count = TheChangeCount();
  // A refused number is matched to the announced count by its text alone; any difference, even a
  // blank, means no note.
  if (count.channel == 0 || count.field != text) return;
  // The run is tested before its channels are asked for. Without a run, or without an input file
  // on the channel, there is no name to show and the note is dropped.
  const InputChannel* input =
      InstalledRun() != nullptr ? RunChannels().InputOn(count.channel) : nullptr;
  if (input == nullptr) return;
  // The cast makes the number print as 12 and not 12.000000.
  NoteFailure(LineOf(ShownName(input->file().host_path), static_cast<int64_t>(count.line_number)),
              "the change count " + Quoted(count.field) + " holds a type mark");
}

void NoteLineTooLong(std::string_view name, int64_t line_number, int length_limit) {
  // With a limit of 256 the note says "256 characters or longer" and "255 at most".
  NoteFailure(LineOf(name, line_number), "the line is " + std::to_string(length_limit) +
                                             " characters or longer; a line may hold " +
                                             std::to_string(length_limit - 1) + " at most");
}

void NoteMarkedLineTooLong(int channel, int64_t line_number, size_t length, std::string_view mark,
                           int length_limit) {
  const InputChannel* input = InstalledRun() != nullptr ? RunChannels().InputOn(channel) : nullptr;
  if (input == nullptr) return;
  // The room left is the limit less the mark: a limit of 255 and a mark of 3 characters leave 252.
  NoteFailure(LineOf(ShownName(input->file().host_path), line_number),
              "the changed line is " + std::to_string(length) +
                  " characters long, too long to be marked with " + Quoted(mark) +
                  ": a changed line may hold " +
                  std::to_string(length_limit - static_cast<int>(mark.size())) + " at most");
}

void NoteDirectoryLocked(int64_t holder, std::string_view command) {
  const std::string process = std::to_string(holder);
  // Needs a known process number; a holder of 0 falls through to the general wording even when the
  // name is "modscout".
  if (holder > 0 && command == "modscout") {
    NoteCause("another modscout run (process " + process + ") is working in this directory");
    return;
  }
  // Holder 0 gives "another process", 42 without a name "process 42", and 42 with "vi" gives "vi
  // (process 42)".
  const std::string who = holder <= 0       ? std::string("another process")
                          : command.empty() ? "process " + process
                                            : Escaped(command) + " (process " + process + ")";
  NoteCause(who +
            " holds a lock on this directory; modscout works only in a directory it can lock");
}

// The kinds of note come in the fixed order below, not in the order they were noted; only the
// failures keep theirs. Nothing is changed, so it can be called again before the notes are
// forgotten.
std::string UserNotesText() {
  const Notes& notes = TheNotes();
  std::string text;
  // This text already has its prefix and line end, unlike the failures after it.
  if (notes.out_of_memory) text += kOutOfMemoryNote;
  for (const std::string& failure : notes.failures) text += "modscout: " + failure + "\n";
  if (notes.word_count > 1) {
    text += "modscout: " + std::to_string(notes.word_count) +
            " arguments given, only the first counts: '" + notes.first_word +
            "'\n"
            "modscout: (the shell expands an unquoted *.prg); quote the file specification:\n"
            "modscout:   modscout '*.prg'\n";
  }
  if (!notes.slash_specification.empty()) {
    text += "modscout: " + notes.slash_specification +
            ": a \"/\" is part of the name here and matches no file;\n";
    if (notes.slash_directory.empty()) {
      text += "modscout: the listing takes no switches, and only the current directory is read\n";
    } else {
      text += "modscout: to read directory " + notes.slash_directory +
              ", change to it first:\n"
              "modscout:   cd " +
              ShellQuoted(notes.slash_directory) + " && " + ModscoutCommand(notes.slash_files) +
              "\n";
    }
  }
  if (!notes.other_directory.empty()) {
    text += "modscout: directory " + notes.other_dos_directory +
            " was listed, but its files are opened in the current one,\n"
            "modscout: where a file that is missing ends the run with \"File not found\";\n"
            "modscout: to read " +
            notes.other_dos_directory +
            ", change to it first:\n"
            "modscout:   cd " +
            ShellQuoted(notes.other_directory) + " && " + ModscoutCommand(notes.other_files) + "\n";
  }
  if (notes.input_ended_before_key) {
    // With no word given, the example falls back to *.prg: echo | modscout '*.prg'.
    const std::string word = notes.first_word.empty() ? "*.prg" : notes.first_word;
    text +=
        "modscout: standard input ended before a key was read: nothing was done\n"
        "modscout: the first byte of standard input is the key, for example:\n"
        "modscout:   echo | " +
        ModscoutCommand(word) + "\n";
  }
  return text;
}

void WriteUserNotes() {
  // What standard output holds comes first: the two may be one file.
  os::FlushStandardOutput();
  // The whole text is built before any byte is written, so running out of memory while building it
  // leaves no half-written notes.
  try {
    const std::string text = UserNotesText();
    if (!text.empty()) os::WriteEveryByte(2, text);
  } catch (const std::bad_alloc&) {
    // No memory for the notes: the one of the memory, which needs none, alone.
    if (TheNotes().out_of_memory) os::WriteEveryByte(2, kOutOfMemoryNote);
  }
  // Reached after the catch as well, so a second call finds nothing to write.
  ForgetUserNotes();
}

// Clears the announced change count too, so that a later refused number is not matched with a
// count from before.
void ForgetUserNotes() {
  TheNotes() = Notes();
  TheChangeCount() = ChangeCount();
}

}  // namespace modscout
