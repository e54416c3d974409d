// Splitting a text into lines the way the browser-facing code expects.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QList>

namespace rxwi {

// Splits text at CR LF, CR or LF. A final line break does not start an empty last line, so
// "a\n" gives one line and "a\n\n" gives two; an empty text gives none. Any thread.
QByteArrayList SplitLines(const QByteArray& text);

// The same lines as views into text, for large bodies that need no copy; valid while text's
// bytes are. Any thread.
QList<QByteArrayView> SplitLineViews(QByteArrayView text);

}  // namespace rxwi
