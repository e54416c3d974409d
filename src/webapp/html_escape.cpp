/*
 * Replaces the five characters that can form HTML markup with character references; HtmlEscape
 * reserves room and delegates to AppendHtmlEscaped, which appends one character at a time.
 */
#include "webapp/html_escape.h"

namespace rxwi {

QString HtmlEscape(const QString& text) {
    QString escaped;
    // Only a lower bound: "a<b" (3 characters) becomes "a&lt;b" (6), so escaping can still grow
    // the buffer.
    escaped.reserve(text.size());
    AppendHtmlEscaped(escaped, text);
    return escaped;
}

void AppendHtmlEscaped(QString& out, QStringView text) {
    // Walks UTF-16 units; both halves of a surrogate pair fall to default and are appended
    // unchanged, in order.
    for (const QChar c : text) {
        switch (c.unicode()) {
            case '&':
                out += QLatin1String("&amp;");
                break;
            case '<':
                out += QLatin1String("&lt;");
                break;
            case '>':
                out += QLatin1String("&gt;");
                break;
            case '"':
                out += QLatin1String("&quot;");
                break;
            case '\'':
                out += QLatin1String("&#39;");
                break;
            default:
                out += c;
        }
    }
}

}  // namespace rxwi
