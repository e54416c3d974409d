#include "webapp/page_template.h"

#include "webapp/text_lines.h"

namespace rxwi {

namespace {

// The lines of text, each ended by CR LF.
QByteArray WithCrLfLines(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size() + text.size() / 16);
    for (const QByteArray& line : SplitLines(text)) {
        out += line;
        out += "\r\n";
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
