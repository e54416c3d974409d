#include "webapp/access_date_time.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace rxwi {

QString AccessDateTimeText(double value) {
    const double days = std::trunc(value);
    const qint64 msecs = std::llround(std::abs(value - days) * 86400000.0);
    // UTC only so that no daylight-saving gap or overlap moves the time of day.
    const QDateTime midnight(QDate(1899, 12, 30).addDays(static_cast<qint64>(days)), QTime(0, 0),
                             QTimeZone::utc());
    const QDateTime time = midnight.addMSecs(msecs);
    return time.toString(time.time().msec() == 0 ? QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")
                                                 : QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

}  // namespace rxwi
