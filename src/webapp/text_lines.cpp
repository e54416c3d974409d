#include "webapp/text_lines.h"

#include <algorithm>
#include <cstring>

namespace rxwi {

namespace {

const char* FindOrEnd(const char* from, const char* end, char c) {
    const void* found = std::memchr(from, c, static_cast<size_t>(end - from));
    return found != nullptr ? static_cast<const char*>(found) : end;
}

}  // namespace

QByteArrayList SplitLines(const QByteArray& text) {
    QByteArrayList lines;
    for (const QByteArrayView line : SplitLineViews(text)) {
        lines.append(line.toByteArray());
    }
    return lines;
}

QList<QByteArrayView> SplitLineViews(QByteArrayView text) {
    QList<QByteArrayView> lines;
    const char* const end = text.data() + text.size();
    const char* start = text.data();
    // The next CR and the next LF at or after start, each looked up with memchr (fast on bodies
    // of megabytes) only once start has passed it.
    const char* cr = nullptr;
    const char* lf = nullptr;
    while (start < end) {
        if (cr == nullptr || cr < start) {
            cr = FindOrEnd(start, end, '\r');
        }
        if (lf == nullptr || lf < start) {
            lf = FindOrEnd(start, end, '\n');
        }
        const char* lineEnd = std::min(cr, lf);
        if (lineEnd == end) {
            break;
        }
        lines.append(QByteArrayView(start, lineEnd - start));
        const bool crlf = lineEnd == cr && lineEnd + 1 < end && lineEnd[1] == '\n';
        start = lineEnd + (crlf ? 2 : 1);
    }
    if (start < end) {
        lines.append(QByteArrayView(start, end - start));
    }
    return lines;
}

}  // namespace rxwi
