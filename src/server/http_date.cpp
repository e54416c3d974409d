/*
 * Builds the Date header value field by field from a local time, so its day and month names and
 * its layout never depend on the user's locale.
 */
#include "http_date.h"

#include <cstdlib>

namespace rxwi {

QByteArray HttpDate(const QDateTime& local) {
    // Fixed English names: QLocale would follow the user's language.
    static constexpr const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = local.date();
    const QTime time = local.time();
    // offsetFromUtc is in seconds: UTC+7 gives 25200, so 420 minutes, printed as +0700; UTC-3:30
    // gives -12600, so -210, printed as -0330.
    const int offsetMinutes = local.offsetFromUtc() / 60;
    const int absMinutes = std::abs(offsetMinutes);
    // dayOfWeek counts Monday as 1, hence the minus one into kDays.
    return QByteArray(kDays[date.dayOfWeek() - 1]) + ", " + QByteArray::number(date.day()) + ' ' +
           kMonths[date.month() - 1] + ' ' + QByteArray::number(date.year()) + ' ' +
           time.toString(QStringLiteral("HH:mm:ss")).toLatin1() + ' ' +
           (offsetMinutes < 0 ? '-' : '+') +
           QByteArray::number(absMinutes / 60).rightJustified(2, '0') +
           QByteArray::number(absMinutes % 60).rightJustified(2, '0');
}

}  // namespace rxwi
