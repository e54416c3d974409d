/*
 * Turns argv into a CommandLine, stopping at the first argument it refuses with error set; flags
 * seen before that stay in the result. Arguments are decoded in the local 8-bit encoding.
 */
#include "command_line.h"

namespace rxwi {

CommandLine ParseCommandLine(int argc, const char* const argv[]) {
    CommandLine result;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--headless")) {
            result.headless = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            result.help = true;
        } else if (arg == QLatin1String("--port") && i + 1 < argc) {
            bool ok = false;
            const int port = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
            // Non-digits fail toInt; "0" and "70000" fail the range check.
            if (!ok || port < 1 || port > 65535) {
                result.error = QStringLiteral("--port needs a number from 1 to 65535");
                return result;
            }
            result.port = port;
        } else {
            result.error = QStringLiteral("Unknown argument: ") + arg;
            return result;
        }
    }
    return result;
}

QString CommandLineUsage() {
    return QStringLiteral(
        "Usage: rxwi [--headless] [--port N]\n"
        "  --headless  run without a window, as a service: start the server at once, write\n"
        "              the log to standard output, stop cleanly on SIGINT or SIGTERM\n"
        "  --port N    listen on port N instead of 443 (for a user who may not bind 443)\n"
        "  --help      show this text\n");
}

}  // namespace rxwi
