// The signals that end a run: each only notes itself, and the next frame
// point ends the run with its outputs finished and status 128 + N.
#pragma once

#include <signal.h>

namespace outward::host {

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};
// Those, except where inherited as ignored; SIGPIPE and SIGXFSZ ignored.
void install_signal_handlers();
// The first ending signal received, or 0.
int pending_signal();
// For a thread of the program's own: the ending signals are left to the
// main thread, which acts on them. old receives the mask before.
void block_ending_signals(sigset_t& old);

}  // namespace outward::host
