// rxwi: the Remontix web interface server. With a window by default; as a service with
// --headless.
#include "shell/program.h"

int main(int argc, char* argv[]) {
    return rxwi::RunProgram(argc, argv, rxwi::ServerOptions());
}
