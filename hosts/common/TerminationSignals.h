// SIGTERM and SIGHUP (a desktop logout, a closed terminal, a service manager)
// end a host as its own Quit does: a save on its way reaches the store (or its
// entry stays kept), then the host exits. The handler only notes the signal
// and wakes the host's loop through a pipe; the loop does the rest.
#pragma once

namespace lq::TerminationSignals {

// Installs the handlers (once per process; later calls do nothing). Call
// before the host's loop starts.
void install();

// The signal that asked the host to end, or 0 while none has.
int received();

// A descriptor that becomes readable, and stays so, once a signal arrived:
// for a loop to watch beside its own. -1 when no pipe could be made (the
// loop must then look at received() as it goes).
int wakeDescriptor();

}  // namespace lq::TerminationSignals
