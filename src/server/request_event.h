// The contract between a connection worker and the web application's request handler.
#pragma once

#include "log_event.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <functional>

namespace rxwi {

// What a request handler may ask of the connection that called it: running a piece of
// work on the GUI thread. Implemented by the connection worker; tests use a fake.
class SyncCaller {
public:
    virtual ~SyncCaller() = default;

    // Runs proc on the GUI thread and returns when it has run. At most one such call is in
    // progress in the process. An exception thrown by proc is rethrown here, in the caller's
    // thread, after the process-wide lock has been released. Worker threads only.
    virtual void SyncCall(const std::function<void()>& proc) = 0;
};

// The request handler. Called once per request on the worker's thread.
//   sender     - the worker; its SyncCall hands work to the GUI thread
//   method     - first token of the request line, as received
//   uri        - second token, as received (not decoded)
//   headers    - in: the request's header lines (indented by two blanks when the request had a
//                Content-Length); out: the response's own header lines, in sending order
//   inBody     - the request body (exactly Content-Length bytes, or empty)
//   outBody    - out: the response body (empty on entry)
//   kind       - in: hletInfo; out: kind of the request's summary log line
//   statusText - in: empty; out: the summary log line's text
// Returns the HTTP status code. An exception means "no answer": the worker logs its message.
using TRequestEvent = std::function<int(SyncCaller& sender, const QByteArray& method,
                                        const QByteArray& uri, QByteArrayList& headers,
                                        const QByteArray& inBody, QByteArray& outBody,
                                        TLogEventType& kind, QString& statusText)>;

}  // namespace rxwi
