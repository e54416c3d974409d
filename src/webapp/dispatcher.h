// The request dispatcher: turns one parsed HTTP request into a response.
#pragma once

#include "server/request_event.h"
#include "webapp/web_app_context.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

namespace rxwi {

// Answers one request; the parameters are those of TRequestEvent. Returns 200, 303 or 500.
// Worker threads; several requests may be in it at once. A database failure leaves it as an
// exception: the request then gets no answer.
int HandleWebRequest(const WebAppContext& context, SyncCaller& sender, const QByteArray& method,
                     const QByteArray& uri, QByteArrayList& headers, const QByteArray& inBody,
                     QByteArray& outBody, TLogEventType& kind, QString& statusText);

// HandleWebRequest bound to its context, as the listener takes it.
TRequestEvent MakeRequestHandler(WebAppContext context);

}  // namespace rxwi
