#include "webapp/text_lines.h"

namespace rxwi {

QByteArrayList SplitLines(const QByteArray& text) {
    QByteArrayList lines;
    for (const QByteArrayView line : SplitLineViews(text)) {
        lines.append(line.toByteArray());
    }
    return lines;
}

QList<QByteArrayView> SplitLineViews(QByteArrayView text) {
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.append(text.sliced(start, i - start));
        const bool crlf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        i += crlf ? 2 : 1;
        start = i;
    }
    if (start < text.size()) {
        lines.append(text.sliced(start));
    }
    return lines;
}

}  // namespace rxwi
