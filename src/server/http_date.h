// The date of the Date response header.
#pragma once

#include <QByteArray>
#include <QDateTime>

namespace rxwi {

// Formats a local time as "Wed, 18 Oct 2023 10:26:05 +0700": English day and month
// abbreviations, the day without a leading zero, a 24-hour clock, and the offset from UTC
// as a sign and four digits ("+" east of UTC). Any thread.
QByteArray HttpDate(const QDateTime& local);

}  // namespace rxwi
