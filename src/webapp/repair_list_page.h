// The repair list route: the list for staff with a live session, their logout, and the
// redirect to "/" for everyone else.
#pragma once

#include "server/request_event.h"
#include "webapp/web_answer.h"
#include "webapp/web_app_context.h"

#include <QByteArray>
#include <QByteArrayList>

namespace rxwi {

// Answers a request for the repair list, whose stored template is page. The cookie SessionID
// among requestHeaders names the session, which is marked as used. With a live session the
// list is rendered (200), unless the body's field btLogout is "Logout": then the session ends
// and, as without a session, the answer is 303 with "Location: /". Worker threads; session and
// database work is handed to the GUI thread through sender, and a database failure leaves as
// an exception.
TWebAnswer AnswerRepairList(const WebAppContext& context, SyncCaller& sender,
                            const QByteArray& page, const QByteArrayList& requestHeaders,
                            const QByteArray& requestBody);

}  // namespace rxwi
