// The program from start-up to exit: the start-up order, the window, the data module, and the
// headless service mode. GUI (main) thread.
#pragma once

#include "server/https_thr.h"
#include "server/server_options.h"

namespace rxwi {

// Runs rxwi with the given fixed options and returns the process exit code.
// argv: [--headless] [--port N] [--help]. receiveTimeoutMs: the workers' receive time-out,
// shorter only in test builds of the program.
int RunProgram(int argc, char* argv[], const ServerOptions& options,
               int receiveTimeoutMs = RecvTimeout);

}  // namespace rxwi
