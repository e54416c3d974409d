// The shell's "open" action for an address: the desktop's default program (the browser for a
// web address) opens it. This file's platform source is the one place that knows how the
// platform reports the failure. GUI thread only.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace rxwi {

// Opens url with the desktop's default program. nullopt on success; otherwise the platform's
// account of the failure, "<platform> error: <system message>", e.g.
// "System error: No such file or directory".
std::optional<QString> ShellOpen(const QUrl& url);

}  // namespace rxwi
