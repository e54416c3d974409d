// The name=value fields a browser sends: the form fields of a request body and the cookies
// of its header lines.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <vector>

namespace rxwi {

// An ordered list of name=value entries. A plain value: any thread may use its own copy.
class TNameValueList {
  public:
    void Add(QString name, QString value);

    // The value of the first entry whose name equals name in any letter case; the empty
    // text when no entry has that name.
    QString Value(const QString& name) const;

    struct Entry {
        QString Name;
        QString Value;
    };
    const std::vector<Entry>& Entries() const { return entries_; }

  private:
    std::vector<Entry> entries_;
};

// The fields of a form-encoded body: CR and LF removed, split at every "&", each piece
// split at its first "=", then in name and value "+" becomes a blank before %XX escapes are
// decoded (so "%2B" gives "+" and "%26" an "&" inside a value). Decoded bytes are read as
// UTF-8. A piece without "=" names nothing and is left out. Any thread.
TNameValueList ParseFormFields(const QByteArray& body);

// The cookies of all "Cookie:" header lines (name matched in any letter case, lines trimmed
// of blanks and control characters, so indented lines count), joined with ";" in their
// order, split at every ";", each piece trimmed of blanks and split at its first "=".
// Values are taken as sent, undecoded. Any thread.
TNameValueList ParseCookies(const QByteArrayList& requestHeaders);

}  // namespace rxwi
