// Escaping of texts that are inserted into HTML.
#pragma once

#include <QString>

namespace rxwi {

// text with "&", "<", ">", "\"" and "'" replaced by character references, so that it shows
// as it is in element content and in quoted attribute values and never forms markup.
// Any thread.
QString HtmlEscape(const QString& text);

// Appends HtmlEscape(text) to out, for pages built from many pieces.
void AppendHtmlEscaped(QString& out, QStringView text);

}  // namespace rxwi
