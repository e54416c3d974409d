#include "webapp/page_template.h"

namespace rxwi {

namespace {

// The lines of text (split at CR LF, CR or LF), each ended by CR LF; one pass, as pages with a
// long repair list are large.
QByteArray WithCrLfLines(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size() + text.size() / 16 + 2);
    qsizetype start = 0;  // the line that is not copied yet begins here
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            continue;
        }
        out.append(text.sliced(start, i - start)).append("\r\n");
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        }
        start = i + 1;
    }
    if (start < text.size()) {
        out.append(text.sliced(start)).append("\r\n");
    }
    return out;
}

}  // namespace

QByteArray RenderTemplate(const QByteArray& page, const std::vector<TPlaceholder>& placeholders) {
    QByteArray text = WithCrLfLines(page);
    for (const TPlaceholder& placeholder : placeholders) {
        const qsizetype at = text.indexOf(placeholder.Text);
        if (at < 0) {
            continue;
        }
        text = WithCrLfLines(text.first(at) + placeholder.Replacement.toUtf8() +
                             text.sliced(at + placeholder.Text.size()));
    }
    return text;
}

}  // namespace rxwi
