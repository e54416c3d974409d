// The program's command line: rxwi [--headless] [--port N] [--help].
#pragma once

#include <QString>

namespace rxwi {

struct CommandLine {
    bool headless = false;
    bool help = false;
    int port = -1;  // -1: the program's own port
    QString error;  // why the command line was refused; empty when it was not
};

CommandLine ParseCommandLine(int argc, const char* const argv[]);
QString CommandLineUsage();

}  // namespace rxwi
