// Notes for the user in plain words, where the program's own messages would
// leave a Linux user guessing. They are gathered during the run and written
// to standard error only once the screen has been given back, so that they
// never garble it; a run without anything to note writes nothing there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace modscout {

// A word as a shell command line of a note shows it: in single quotes.
std::string ShellQuoted(std::string_view word);
// A text from elsewhere as a note shows it: a byte that would not show as
// itself (a control character, one that is not ASCII) written as \xHH, and
// a backslash or one of `also` after a backslash.
std::string Escaped(std::string_view text, std::string_view also = {});
// "modscout 'WORD'" as a note shows the command, "modscout -- '-WORD'" for a
// word that would be taken for an option.
std::string ModscoutCommand(std::string_view word);

// The notes of failures found in a file, `name` as the user knows it.
// A line of `length_limit` characters or more on line `line_number`.
std::string LineTooLongNote(std::string_view name, int64_t line_number, int length_limit);
// The change count `field` on line `line_number` holds a type mark.
std::string TypeMarkNote(std::string_view name, int64_t line_number, std::string_view field);
// A changed line of `length` characters on line `line_number`, too long to
// take its mark `mark` in a text of `length_limit` characters.
std::string MarkedLineTooLongNote(std::string_view name, int64_t line_number, size_t length,
                                  std::string_view mark, int length_limit);

class Notes {
 public:
  // The words the program was given, when there are any. More words than
  // the first (an unquoted *.prg the shell expanded) get a note: only
  // `first` counts; other notes name `first` in an example.
  void ExtraWords(int word_count, std::string_view first);
  // What a run-time error concerns (a file, a command) and the reason in
  // the system's words.
  void Failure(std::string_view subject, std::string_view reason);
  // A note of its own, told once however often it comes up.
  void Add(std::string_view text);
  // The system gave no more memory: the run ended with "Out of memory".
  // Asks for no memory itself.
  void OutOfMemory() { out_of_memory_ = true; }
  // A file specification holding a "/", which the built-in interpreter
  // takes as part of the name: it matches nothing. `directory` is the host
  // directory the words before the last "/" name, and `files` what names the
  // same files from within it; `directory` is empty when they name none.
  void SlashInSpecification(std::string_view specification, std::string_view directory,
                            std::string_view files);
  // A listing of another directory than the current one, whose files are
  // then looked for in the current one: the directory as the listing names
  // it ("SUB"), as the host names it from the current directory ("sub"),
  // and what names the same files from within it ("*.PRG").
  void ListingOfOtherDirectory(std::string_view dos_directory, std::string_view directory,
                               std::string_view files);
  // Standard input ended, or could not be read, before the key the program
  // waits for: nothing was done.
  void InputEndedBeforeKey() { input_ended_before_key_ = true; }
  // Another process holds the lock on the start directory: process
  // `holder` (0: not known) by its command name `command` (empty: not
  // known). A holder named "modscout" is told as another run at work there;
  // any other by its name, escaped.
  void DirectoryLocked(int64_t holder, std::string_view command);

  // The notes gathered so far, each line starting "modscout: "; empty when
  // there are none.
  std::string Text() const;
  // Writes the notes to standard error, after what standard output holds,
  // and forgets them.
  void Write();

 private:
  std::vector<std::string> failures_;
  int word_count_ = 0;
  std::string first_word_;
  bool out_of_memory_ = false;
  std::string slash_specification_;
  std::string slash_directory_;
  std::string slash_files_;
  std::string other_dos_directory_;
  std::string other_directory_;
  std::string other_files_;
  bool input_ended_before_key_ = false;
};

}  // namespace modscout
