// rxwi with the staff start page: the login page at "/" and the repair list behind it.
// The shipped program serves the photo page; the browser tests use this one for the staff pages.
#include "server/server_options.h"
#include "shell/program.h"

int main(int argc, char* argv[]) {
    rxwi::ServerOptions options;
    options.WebMode = 2;
    return rxwi::RunProgram(argc, argv, options);
}
