#include "about/shell_open.h"

#include <QDesktopServices>

#include <cerrno>
#include <cstring>

namespace rxwi {

std::optional<QString> ShellOpen(const QUrl& url) {
    errno = 0;
    if (QDesktopServices::openUrl(url)) {
        return std::nullopt;
    }
    // The desktop reports only success or failure; errno tells why when a system call failed
    // on the way (xdg-open missing, for one).
    const int error = errno;
    const QString message = error != 0
                                ? QString::fromLocal8Bit(std::strerror(error))
                                : QStringLiteral("no program of the desktop opens this address");
    return QStringLiteral("System error: ") + message;
}

}  // namespace rxwi
