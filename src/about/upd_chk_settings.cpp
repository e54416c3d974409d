/*
 * Turns the Host and Key settings into the service address and the project key bytes.
 */
#include "about/upd_chk_settings.h"

#include <QUrl>

namespace rxwi {
namespace {

const QString kPath = QStringLiteral("/upd_chk2.php");

QString ServiceURL(const QString& host) {
    if (host.isEmpty()) {
        return QString();
    }
    const QUrl url(QStringLiteral("http://") + host + kPath, QUrl::StrictMode);
    // A host that carries more than host[:port] changes what the parser sees: "host/x" yields the
    // path "/x/upd_chk2.php" and "u@host" yields user information, so either gives an empty URL.
    const bool plainHost = url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() &&
                           url.path() == kPath && !url.hasQuery() && !url.hasFragment();
    return plainHost ? url.toString() : QString();
}

}  // namespace

UpdChkSettings MakeUpdChkSettings(const QString& host, const QString& projectKey) {
    return UpdChkSettings{ServiceURL(host.trimmed()), projectKey.toUtf8()};
}

}  // namespace rxwi
