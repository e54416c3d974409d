/*
 * Converts between time_t and day counts through the local calendar fields, so the count follows
 * the local clock, including daylight-saving shifts. It formats counts back to text with
 * std::chrono calendar arithmetic from the same day zero.
 */
#include "day_count.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace rxwi {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

// Day count 0 is midnight at the start of this date.
constexpr sys_days kDayZero{std::chrono::year{1899} / std::chrono::December / 30};
constexpr int kSecondsPerDay = 24 * 60 * 60;

std::tm LocalTime(std::time_t t) {
    std::tm local{};
#ifdef _WIN32
    const bool ok = localtime_s(&local, &t) == 0;
#else
    const bool ok = localtime_r(&t, &local) != nullptr;
#endif
    if (!ok) {
        throw std::runtime_error("Cannot convert time " + std::to_string(t) + " to local time");
    }
    return local;
}

}  // namespace

double LocalDayCount(std::time_t t) {
    const std::tm local = LocalTime(t);
    const sys_days day{std::chrono::year{local.tm_year + 1900} /
                       std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)) /
                       std::chrono::day(static_cast<unsigned>(local.tm_mday))};
    const int seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    // Example: 1 January 1900 at 12:00 is 2 whole days after day zero plus 43200/86400 of a day,
    // giving 2.5.
    return static_cast<double>((day - kDayZero).count()) +
           static_cast<double>(seconds) / kSecondsPerDay;
}

double NowDayCount() {
    return LocalDayCount(std::time(nullptr));
}

std::string FormatDayCount(double dayCount) {
    // Rounding the whole value first keeps 23:59:59.7 from printing as second 60.
    const auto totalSeconds = static_cast<long long>(std::llround(dayCount * kSecondsPerDay));
    auto wholeDays = totalSeconds / kSecondsPerDay;
    auto seconds = totalSeconds % kSecondsPerDay;
    // Integer division truncates toward zero, so negative counts need this step. For example,
    // -0.25 gives -21600 seconds, which becomes wholeDays -1 and seconds 64800, printed as
    // 1899-12-29 18:00:00.
    if (seconds < 0) {
        --wholeDays;
        seconds += kSecondsPerDay;
    }
    const std::chrono::year_month_day date{kDayZero + days{wholeDays}};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

}  // namespace rxwi
