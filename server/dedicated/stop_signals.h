#pragma once

// Ctrl+C, SIGTERM, SIGQUIT and SIGHUP ask the dedicated server to stop. The
// handler only raises a flag that the main loop watches; a second signal ends
// the process at once. Returns false when a handler cannot be installed.
bool installStopSignals();
bool stopRequested();
