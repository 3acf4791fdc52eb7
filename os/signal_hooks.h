// What the signal handlers of signals.cpp and the terminal and output code
// do for each other. Every function here is async-signal-safe.
#pragma once

namespace modscout::os {

// terminal.cpp: the terminals as found at start; taken back (raw mode now,
// the screen through a repaint) unless the job is in the background; a
// repaint asked for.
void PutTerminalsBackFromSignal();
void TakeTerminalsBackFromSignal();
void AskForRepaintFromSignal();

// signals.cpp: the wake pipe that ends a key wait (-1 when there is none).
void WakeKeyWait();
int WakePipeReadEnd();
void DrainWakePipe();
bool SignalIsIgnored(int signal_number);

// standard_output.cpp: the standard output held, sent.
void SendHeldOutputFromSignal();

}  // namespace modscout::os
