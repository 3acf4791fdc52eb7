// Signal handling for the run:
// - every signal that ends the process by default sends the held standard
//   output, puts the terminals back as found (mode, scrolling region,
//   auto-wrap, cursor mark), writes the note set below to standard error,
//   ends a running command with the same signal, then ends the process by
//   that signal;
// - SIGTSTP puts the terminals back and stops; SIGCONT takes them back (raw
//   mode now, the screen through a repaint) when in the foreground; SIGWINCH
//   asks for a repaint;
// - a write to a closed pipe or beyond the file-size limit fails instead of
//   killing.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string_view>

namespace modscout::os {

void InstallSignalHandlers();

// The note a signal that ends the program writes: `before_signal`, the
// signal as "signal 15 (Terminated)", then `after_signal` (its line end
// included), in one write; cleared, none. Set on the program's own thread.
void SetNoteForEndingSignal(std::string_view before_signal, std::string_view after_signal);
void ClearNoteForEndingSignal();

// Ends the program by `signal_number` as its handler above does; returns
// when the signal is ignored (as found at start) or held.
void EndBySignal(int signal_number);
// Whether `signal_number` was ignored when InstallSignalHandlers ran, so that
// a started program inherits that instead of the default action.
bool SignalWasIgnoredAtStart(int signal_number);

// While alive, the signals handled above wait: for changes of the state their
// handlers read, and around starting a command.
class SignalsHeldBack {
 public:
  SignalsHeldBack();
  ~SignalsHeldBack();
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;
  // The signal mask in force before.
  const sigset_t& mask_before() const { return mask_before_; }

 private:
  sigset_t mask_before_;
};

// The command process running now (0: none), the leader of its own process
// group, which a signal that ends this program ends too; `terminal` is the
// terminal whose foreground the group has (-1: none), given back to this
// program's group then. Set and cleared with the signals held back, and
// cleared before the process is reaped.
void SetCommandProcess(pid_t process, int terminal = -1);
// A signal handler's part: sends `signal_number` to the running command's
// process group, if there is one.
void SendToCommandFromSignal(int signal_number);

}  // namespace modscout::os
