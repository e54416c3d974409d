// The protected update document the update service delivers: the INI text, then one line
// with the HMAC-SHA256 tag of that text, keyed by the product's project key, as 64 lower-case
// hexadecimal digits:
//
//   [Data]\n
//   FileID=42\n
//   ...\n
//   <64 hex digits>\n
//
// The tag covers every byte before its line. Pure functions; any thread.
#pragma once

#include <QByteArray>

#include <optional>

namespace rxwi {

// The signed document for iniText; a newline is added to iniText when it does not end with
// one, so that the tag stands on a line of its own. key must not be empty.
QByteArray SignUpdateDocument(const QByteArray& iniText, const QByteArray& key);

// The INI text of a document whose tag verifies with key; nullopt when the key is empty, the
// last line is not a tag or the tag does not match. The last line may end in "\n", "\r\n" or
// nothing.
std::optional<QByteArray> OpenUpdateDocument(const QByteArray& document, const QByteArray& key);

}  // namespace rxwi
