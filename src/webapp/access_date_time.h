// Access date-times as the SQLite databases of this program keep them.
#pragma once

#include <QString>

namespace rxwi {

// An Access Date/Time value (days since 1899-12-30, the fraction the time of day) as ISO-8601
// text "yyyy-MM-ddTHH:mm:ss", with ".zzz" milliseconds only when they are not zero, so that
// text order is time order. Before 1899-12-30 the value is negative and its fraction still
// counts forward from midnight, as in Access. Any thread.
QString AccessDateTimeText(double value);

}  // namespace rxwi
