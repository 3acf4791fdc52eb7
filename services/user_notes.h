// Notes for the user in plain words, where the program's own messages would
// leave a Linux user guessing. They are gathered during the run and written
// to standard error only once the screen has been given back, so that they
// never garble it; a run without anything to note writes nothing there.
#pragma once

#include <string>
#include <string_view>

namespace modscout {

// More words than the first were given (an unquoted *.prg the shell
// expanded): only `first` counts.
void NoteExtraWords(int word_count, std::string_view first);
// A program file, named as in the current directory, read with line feeds
// but no carriage return: it reads as one line.
void NoteLineFeedFile(std::string_view name);
// What a run-time error concerns (a file, a command) and the reason in the
// system's words.
void NoteFailure(std::string_view subject, std::string_view reason);
// What a run-time error comes from, when no one file or command is its
// subject: `text` as the whole note.
void NoteCause(std::string_view text);
// The reason of a failed host call (an errno, or a refusal that
// host::LastHostError tells) in words: the system's own for an errno, the
// program's for its refusals of a file to write.
std::string ReasonOf(int host_error);
// The system gave no more memory: the run ended with "Out of memory". Asks
// for no memory itself.
void NoteOutOfMemory();
// A file specification holding a "/", which the built-in interpreter takes
// as part of the name: it matches nothing.
void NoteSlashInSpecification(std::string_view specification);

// The notes gathered so far, each line starting "modscout: "; empty when
// there are none.
std::string UserNotesText();
// Writes the notes to standard error and forgets them.
void WriteUserNotes();
void ForgetUserNotes();

}  // namespace modscout
