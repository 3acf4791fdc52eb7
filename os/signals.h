// Signal handling for the run:
// - every signal that ends the process by default puts the terminals back as
//   found (mode, scrolling region, auto-wrap, cursor mark), sends the held
//   standard output, ends a running command with the same signal, then ends
//   the process by that signal;
// - SIGTSTP puts the terminals back and stops; SIGCONT takes them back (raw
//   mode now, the screen through a repaint) when in the foreground; SIGWINCH
//   asks for a repaint;
// - a write to a closed pipe or beyond the file-size limit fails instead of
//   killing.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace modscout::os {

void InstallSignalHandlers();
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
