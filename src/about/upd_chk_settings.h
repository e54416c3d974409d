// The settings of the update check in "rxwi.ini", section "UpdChk":
//   Host  host name (and ":port" when not 80) of the update service; no request is ever
//         sent while it is empty
//   Key   the product's project key, which the update documents are signed with; while it is
//         empty no document can be opened. A secret: never logged or shown.
// Pure functions; any thread.
#pragma once

#include <QByteArray>
#include <QString>

namespace rxwi {

inline constexpr char kUpdChkSection[] = "UpdChk";
inline constexpr char kUpdChkHostKey[] = "Host";
inline constexpr char kUpdChkProjectKeyKey[] = "Key";

struct UpdChkSettings {
    // UpdChkURL: "http://" + host + "/upd_chk2.php"; empty when no valid host is set.
    QString URL;
    QByteArray ProjectKey;
};

// The settings from the two values as read from the file. A host that does not make a plain
// host[:port] (a scheme, a path, user information, blanks) leaves URL empty.
UpdChkSettings MakeUpdChkSettings(const QString& host, const QString& projectKey);

}  // namespace rxwi
