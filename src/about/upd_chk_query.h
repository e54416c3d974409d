// The query of the update service's request. Pure functions; any thread.
#pragma once

#include <QByteArray>
#include <QString>

namespace rxwi {

// The folder of a program file's full path, up to and including its last native separator;
// empty when the path has none.
QString FolderOfExe(const QString& exeName);

// "p3=-&p4=wis." + programVersion + "&p5=" + the folder + "&p8=-&p9=0", as the bytes of
// the request's query. In the folder every blank becomes "_", backslashes and other
// printable ASCII characters stay as they are, and the bytes that would break the request
// line or the query (non-ASCII, control characters, "&", "#", "%", "?", "+") are
// percent-encoded from UTF-8.
QByteArray UpdChkQuery(const QString& programVersion, const QString& programFolder);

}  // namespace rxwi
