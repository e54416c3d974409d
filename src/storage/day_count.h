// Date-times as day counts: whole days since 30 December 1899 plus the elapsed fraction of the
// day, in local time. The storage keeps one such value per entry. Any thread.
#pragma once

#include <ctime>
#include <string>

namespace rxwi {

// The local date and time of t as a day count. Throws when t cannot be converted.
double LocalDayCount(std::time_t t);

// The current local date and time as a day count.
double NowDayCount();

// "yyyy-mm-dd hh:nn:ss" for a day count, rounded to the second.
std::string FormatDayCount(double dayCount);

}  // namespace rxwi
