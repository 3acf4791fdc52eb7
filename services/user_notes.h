// Notes for the user in plain words, where the program's own messages would
// leave a Linux user guessing. They are gathered during the run and written
// to standard error only once the screen has been given back, so that they
// never garble it; a run without anything to note writes nothing there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// The words the program was given, when there are any. More words than the
// first (an unquoted *.prg the shell expanded) get a note: only `first`
// counts; other notes name `first` in an example.
void NoteExtraWords(int word_count, std::string_view first);
// What a run-time error concerns (a file, a command) and the reason in the
// system's words.
void NoteFailure(std::string_view subject, std::string_view reason);
// What a run-time error comes from, when no one file or command is its
// subject: `text` as the whole note.
void NoteCause(std::string_view text);
// The system gave no more memory: the run ended with "Out of memory". Asks
// for no memory itself.
void NoteOutOfMemory();
// A file specification holding a "/", which the built-in interpreter takes
// as part of the name: it matches nothing. `directory` is the host
// directory the words before the last "/" name, and `files` what names the
// same files from within it; `directory` is empty when they name none.
void NoteSlashInSpecification(std::string_view specification, std::string_view directory,
                              std::string_view files);
// A listing of another directory than the current one, whose files are then
// looked for in the current one: the directory as the listing names it
// ("SUB"), as the host names it from the current directory ("sub"), and
// what names the same files from within it ("*.PRG").
void NoteListingOfOtherDirectory(std::string_view dos_directory, std::string_view directory,
                                 std::string_view files);

// Standard input ended, or could not be read, before the key the program
// waits for: nothing was done.
void NoteInputEndedBeforeKey();
// The key prompt, written to standard error at once as well when standard
// input is the terminal but standard output goes elsewhere (a file, a
// pipe), so that the terminal shows what the program waits for; not when
// standard error is the very file standard output is.
void RepeatPromptWhereSeen(std::string_view prompt);
// The change count about to be read, at a change header: the program file
// open on `channel`, the header's line number and the count field. Should
// reading that field stop the run for its type mark (NoteTypeMarkRefused),
// the note names them.
void ReadingChangeCount(int channel, float line_number, std::string_view field);
// A number whose type mark it does not satisfy ("Type mismatch"): noted
// when `text` is the change count announced last.
void NoteTypeMarkRefused(std::string_view text);
// A line of `length_limit` characters or more on line `line_number` of a
// file, named as in the current directory ("Illegal function call").
void NoteLineTooLong(std::string_view name, int64_t line_number, int length_limit);
// A changed line of `length` characters on line `line_number` of the
// program file open on `channel`, too long to take its mark `mark` in a
// text of `length_limit` characters ("Illegal function call").
void NoteMarkedLineTooLong(int channel, int64_t line_number, size_t length, std::string_view mark,
                           int length_limit);

// Another process holds the lock on the start directory: process `holder`
// (0: not known) by its command name `command` (empty: not known). A holder
// named "modscout" is told as another run at work there; any other by its
// name, a byte that would not show as itself written as \xHH.
void NoteDirectoryLocked(int64_t holder, std::string_view command);

// The notes gathered so far, each line starting "modscout: "; empty when
// there are none.
std::string UserNotesText();
// Writes the notes to standard error and forgets them.
void WriteUserNotes();
void ForgetUserNotes();

}  // namespace modscout
