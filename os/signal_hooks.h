// What the signal handlers of signals.cpp and the terminal and output code
// share. The terminal state here is the little that a handler must read,
// plain values changed with the signals held back; everything else of the
// terminal is the Terminal object's. Every function here is
// async-signal-safe.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <csignal>

namespace modscout::os {

// signals.cpp: the terminals as the handlers put them back and take them back.
struct TerminalsForSignals {
  int keyboard_fd = -1;  // standard input when it is a terminal
  struct termios keyboard_mode_at_start {};
  struct termios keyboard_raw_mode {};  // the keyboard's signals on or off, as now chosen
  volatile sig_atomic_t raw_mode_active = 0;
  int screen_fd = -1;
  volatile sig_atomic_t screen_taken_over = 0;
  // Set by SIGCONT and SIGWINCH while the screen is taken over; the byte
  // written to the wake pipe ends a key wait so that the repaint is done.
  volatile sig_atomic_t repaint_wanted = 0;
  // Set when the program was continued in the background.
  volatile sig_atomic_t take_back_pending = 0;
};
extern TerminalsForSignals g_terminals_for_signals;

// signals.cpp: whether another process group has the terminal (a job put
// in the background); the terminals taken back (raw mode now, the screen
// through a repaint) unless the job is in the background.
bool TerminalInBackground();
void TakeTerminalsBackFromSignal();

// signals.cpp: the wake pipe that ends a key wait (-1 when there is none).
void WakeKeyWait();
int WakePipeReadEnd();
void DrainWakePipe();
bool SignalIsIgnored(int signal_number);

// process.cpp: on a signal that ends this program while a command runs,
// once `signal_number` was sent on to the command's group (`group`; 0 when
// its first process has ended): the same signal to the processes that left
// the group, a moment for the command to end on it, then everything the
// command left killed and reaped.
void EndCommandFromSignal(int signal_number, pid_t group);

// standard_output.cpp: the standard output held, sent.
void SendHeldOutputFromSignal();

}  // namespace modscout::os
