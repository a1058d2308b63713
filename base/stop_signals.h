#pragma once
// Signals that ask a program to stop as its own way out would (the
// dedicated server's stop, the game program's closed window). The handler
// only raises a flag that the program's loop watches; a second signal ends
// the process at once.
#include <initializer_list>

// Installs the handler for each of `signals`; SIGHUP stays ignored when the
// program was started with it ignored (nohup). SIGPIPE is ignored. Returns
// false when a handler cannot be installed.
bool installStopSignals(std::initializer_list<int> signals);
bool stopRequested();
