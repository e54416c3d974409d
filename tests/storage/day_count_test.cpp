/*
 * Checks the conversion from a local time_t to a fractional day count and the formatting of a day
 * count back to local date-time text. Each case is checked both ways, and a negative count covers
 * times before day zero.
 */
#include "day_count.h"

#include <gtest/gtest.h>

#include <ctime>

namespace rxwi {
namespace {

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Lets mktime decide whether daylight saving time applies. Without it, a zero-initialized
    // struct would be read as standard time all year.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

TEST(DayCount, CountsLocalDaysSince30December1899) {
    struct Case {
        std::time_t time;
        double dayCount;
        const char* text;
    };
    // The fraction is seconds of the day over 86400. For example, 12:00:00 adds 43200 / 86400 =
    // 0.5 to the whole-day count 45351.
    const Case cases[] = {
        {LocalTime(2021, 9, 27, 22, 14, 50), 44466 + (22 * 3600 + 14 * 60 + 50) / 86400.0,
         "2021-09-27 22:14:50"},
        {LocalTime(1970, 1, 1, 0, 0, 0), 25569, "1970-01-01 00:00:00"},
        {LocalTime(2024, 2, 29, 12, 0, 0), 45351.5, "2024-02-29 12:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(LocalDayCount(c.time), c.dayCount) << c.text;
        EXPECT_EQ(FormatDayCount(c.dayCount), c.text);
    }
    // Negative counts take their time from the floor: -1.25 lies 0.75 of a day, 18:00, after day
    // -2.
    EXPECT_EQ(FormatDayCount(-1.25), "1899-12-28 18:00:00");
}

}  // namespace
}  // namespace rxwi
