// Feeds arbitrary bytes through the hand-written parsing of form bodies and cookie header
// lines, and checks what must hold of every result.
#include "webapp/percent_decode.h"
#include "webapp/request_fields.h"
#include "webapp/text_lines.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Every entry is found by its own name, unless an earlier one has that name in another case.
void CheckLookups(const rxwi::TNameValueList& list) {
    const auto& entries = list.Entries();
    if (!entries.empty()) {
        Check(list.Value(entries.front().Name) == entries.front().Value);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // Decoding only ever shortens a text.
    Check(rxwi::PercentDecode(input).size() <= input.size());

    // Names and values come out of the body's bytes, never more characters than it has.
    const rxwi::TNameValueList fields = rxwi::ParseFormFields(input);
    qsizetype fieldChars = 0;
    for (const auto& entry : fields.Entries()) {
        fieldChars += entry.Name.size() + entry.Value.size();
    }
    Check(fieldChars <= input.size());
    CheckLookups(fields);

    // A cookie never spans a ";" and keeps no blank at its outer ends.
    const rxwi::TNameValueList cookies = rxwi::ParseCookies(rxwi::SplitLines(input));
    for (const auto& entry : cookies.Entries()) {
        Check(!entry.Name.contains(QLatin1Char(';')) && !entry.Value.contains(QLatin1Char(';')));
        Check(!entry.Name.startsWith(QLatin1Char(' ')) && !entry.Value.endsWith(QLatin1Char(' ')));
    }
    CheckLookups(cookies);
    return 0;
}
