/*
 * Builds the log text of dumped traffic: body dumps as a size line, text lines or hex lines, and
 * request and response messages, with cookie header values and the login password masked before
 * anything reaches the log. DumpLines picks by level and by IsTextData between text and hex lines;
 * the message builders pass each header through MaskCookieLine. Bytes are read as UTF-8 for
 * display, and nothing here keeps state between calls.
 */
#include "traffic_dump.h"

namespace rxwi {
namespace {

constexpr char kMask[] = "***";
constexpr QLatin1StringView kLineBreak("\r\n");

QString Text(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}

// The lines of a text, split at CR LF, LF or CR; a final line break ends the last line.
QStringList TextLines(const QByteArray& data) {
    // CR LF counts as one break, LF CR as two: "a\r\nb\n\rc\r" gives "a", "b", "" and "c"; the
    // trailing CR adds no empty line, and empty data gives no lines.
    QStringList lines;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = start;
        while (end < data.size() && data[end] != '\r' && data[end] != '\n') {
            ++end;
        }
        lines.append(Text(data.mid(start, end - start)));
        if (end + 1 < data.size() && data[end] == '\r' && data[end + 1] == '\n') {
            ++end;
        }
        start = end + 1;
    }
    return lines;
}

}  // namespace

bool IsTextData(const QByteArray& data) {
    return !data.isEmpty() && !data.contains('\0');
}

void HexDump(const QByteArray& data, QStringList& lines) {
    lines.clear();
    // The last line may be shorter: 31 bytes give one line of 60 digits and one of 2.
    for (qsizetype i = 0; i < data.size(); i += HexBytesPerLine) {
        lines.append(Text(data.mid(i, HexBytesPerLine).toHex().toUpper()));
    }
}

QStringList DumpLines(const QByteArray& data, std::uint8_t level, DumpMask mask) {
    // Levels 3 and up dump messages only, so bodies give no lines there.
    if (data.isEmpty() || level == 0 || level >= 3) {
        return {};
    }
    // The text check runs on the unmasked data; masking only puts "***" in place of a value, which
    // adds no zero byte.
    const bool text = IsTextData(data);
    const QString size = QString::number(data.size());
    const QString kind =
        text ? QStringLiteral(" bytes text data") : QStringLiteral(" bytes binary data");
    if (level == 1) {
        return {QStringLiteral("...") + size + kind};
    }
    // Masking happens before the split, so "user=a&edPwd=secret" is shown as "user=a&edPwd=***".
    const QByteArray shown = mask == DumpMask::kPasswordField ? MaskPasswordField(data) : data;
    QStringList content;
    if (text) {
        content = TextLines(shown);
    } else {
        HexDump(shown, content);
    }
    // The heading reads, for instance, "12 bytes text data:".
    content.prepend(size + kind + QLatin1Char(':'));
    return content;
}

QByteArray MaskCookieLine(const QByteArray& line) {
    qsizetype start = 0;
    while (start < line.size() && line[start] == ' ') {
        ++start;
    }
    // The name is matched in any letter case after leading blanks, so "  Set-Cookie: id=1" is
    // masked, while "Cookie :" with a blank before the colon is not.
    const QByteArray name = line.mid(start).toLower();
    if (!name.startsWith("cookie:") && !name.startsWith("set-cookie:")) {
        return line;
    }
    qsizetype value = line.indexOf(':', start) + 1;
    while (value < line.size() && line[value] == ' ') {
        ++value;
    }
    // "  Cookie:  id=1" becomes "  Cookie:  ***"; a header whose value is empty or all blanks is
    // returned unchanged.
    return value < line.size() ? line.left(value) + kMask : line;
}

QByteArray MaskPasswordField(const QByteArray& body) {
    // Fields without "=" are kept as they are, and joining restores the order and separators;
    // "ed%50wd=x" and "EDPWD=x" are masked as well, since both read as the password's name.
    QByteArrayList fields = body.split('&');
    for (QByteArray& field : fields) {
        const qsizetype equals = field.indexOf('=');
        if (equals < 0) {
            continue;
        }
        // The name as the form parser reads it: without CR and LF, "+" as blank, decoded.
        QByteArray name = field.left(equals);
        name.replace('\r', "").replace('\n', "").replace('+', ' ');
        // Field names match in any letter case, as the login reads them.
        if (QByteArray::fromPercentEncoding(name).compare("edPwd", Qt::CaseInsensitive) == 0) {
            field = field.left(equals + 1) + kMask;
        }
    }
    return fields.join('&');
}

QString RequestDumpMessage(const QString& peerLabel, const QByteArray& requestLine,
                           const QByteArrayList& headers) {
    QString message =
        peerLabel + kLineBreak + QStringLiteral("  ") + Text(requestLine) + kLineBreak;
    for (const QByteArray& line : headers) {
        message += Text(MaskCookieLine(line)) + kLineBreak;
    }
    return message;
}

QString RequestLineDumpMessage(const QString& peerLabel, const QByteArray& requestLine) {
    // Unlike the other messages this one has no trailing line break.
    return peerLabel + kLineBreak + QStringLiteral("  ") + Text(requestLine);
}

QString ResponseDumpMessage(const QString& peerLabel, const QByteArray& statusLine,
                            const QByteArrayList& headers, const QString& statusText) {
    QStringList lines{Text(statusLine)};
    for (const QByteArray& line : headers) {
        lines.append(Text(MaskCookieLine(line)));
    }
    lines.append(QLatin1Char('[') + statusText + QLatin1Char(']'));
    QString message = peerLabel + kLineBreak;
    for (const QString& line : lines) {
        // Empty status or header lines are skipped; the bracketed status text is never empty, so
        // it always appears.
        if (!line.isEmpty()) {
            message += QStringLiteral("  ") + line + kLineBreak;
        }
    }
    return message;
}

}  // namespace rxwi
