// The answer a route gives to a request.
#pragma once

#include "server/log_event.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

namespace rxwi {

struct TWebAnswer {
    int Status = 500;
    QByteArrayList Headers;  // response header lines, in sending order
    QByteArray Body;
    TLogEventType Kind = hletInfo;
    QString StatusText;  // text of the request's log line
};

}  // namespace rxwi
