// rxwi as shipped, but with a receive time-out of two seconds instead of two minutes, so that
// the load-and-fault test can watch idle and stalled connections run out.
#include "server/server_options.h"
#include "shell/program.h"

int main(int argc, char* argv[]) {
    constexpr int kReceiveTimeoutMs = 2000;
    return rxwi::RunProgram(argc, argv, rxwi::ServerOptions(), kReceiveTimeoutMs);
}
