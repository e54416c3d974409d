/*
 * Turns the two name=value sources a browser sends into TNameValueList. In form bodies "+" becomes
 * a blank and then %XX escapes are decoded. Cookies are gathered from every Cookie header line and
 * kept undecoded. TNameValueList keeps entries in arrival order with duplicates included, and
 * Value returns the first name that matches in any letter case.
 */
#include "webapp/request_fields.h"

#include "server/trim.h"
#include "webapp/percent_decode.h"

namespace rxwi {

namespace {

const QByteArray kCookiePrefix = "cookie:";

// Trims what is at most a blank (control characters included) from both ends.
QByteArray TrimControls(const QByteArray& text) {
    // For example, "\tCookie: a=1\r" becomes "Cookie: a=1", since TAB and CR are below the limit
    // too.
    return TrimBytes(text, [](unsigned char byte) { return byte <= ' '; });
}

QString DecodeFormText(QByteArray text) {
    // text is taken by value because replace changes it in place; the caller's bytes stay
    // untouched.
    return QString::fromUtf8(PercentDecode(text.replace('+', ' ')));
}

}  // namespace

void TNameValueList::Add(QString name, QString value) {
    entries_.push_back({std::move(name), std::move(value)});
}

QString TNameValueList::Value(const QString& name) const {
    for (const Entry& entry : entries_) {
        // The scan stops at the first match, so for duplicate names such as "a=1&a=2" Value gives
        // "1".
        if (entry.Name.compare(name, Qt::CaseInsensitive) == 0) {
            return entry.Value;
        }
    }
    return {};
}

TNameValueList ParseFormFields(const QByteArray& body) {
    TNameValueList fields;
    QByteArray text = body;
    // Line breaks are removed rather than treated as separators. For example, "a=1\r\nb=2" becomes
    // one field named a with value "1b=2".
    text.replace('\r', QByteArray()).replace('\n', QByteArray());
    for (const QByteArray& piece : text.split('&')) {
        const qsizetype equals = piece.indexOf('=');
        if (equals < 0) {
            continue;
        }
        // Empty parts are kept: "=x" adds the name "" and "a=" adds the value "".
        fields.Add(DecodeFormText(piece.first(equals)), DecodeFormText(piece.sliced(equals + 1)));
    }
    return fields;
}

TNameValueList ParseCookies(const QByteArrayList& requestHeaders) {
    QByteArrayList values;
    for (const QByteArray& header : requestHeaders) {
        const QByteArray line = TrimControls(header);
        // Lower-casing is used only for the test, so "COOKIE:" matches while the value keeps its
        // case. The slice starts right after the colon.
        if (line.toLower().startsWith(kCookiePrefix)) {
            values.append(TrimControls(line.sliced(kCookiePrefix.size())));
        }
    }
    TNameValueList cookies;
    // Joining with ";" merges several Cookie lines into one list before splitting. Empty pieces
    // from ";;" have no "=" and are skipped.
    for (const QByteArray& rawPiece : values.join(';').split(';')) {
        const QByteArray piece = TrimBlanks(rawPiece);
        const qsizetype equals = piece.indexOf('=');
        if (equals < 0) {
            continue;
        }
        cookies.Add(QString::fromUtf8(piece.first(equals)),
                    QString::fromUtf8(piece.sliced(equals + 1)));
    }
    return cookies;
}

}  // namespace rxwi
