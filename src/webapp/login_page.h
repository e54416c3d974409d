// The login page route (WebMode 2): the page, and the login form posted to it.
#pragma once

#include "server/request_event.h"
#include "webapp/web_answer.h"
#include "webapp/web_app_context.h"

#include <QByteArray>

namespace rxwi {

// Answers a request for the login page, whose stored template is page. A form with
// btLogin=Login checks edUsr and edPwd; a correct login opens a session and answers 303 with
// its cookie and "Location: /rpr_lst.htm"; a wrong one, or a full session table, shows the
// page again with the error and the cookie "0". Without btLogin the page is shown; with any
// other btLogin value there is no answer (status 500). Worker threads; database and session
// work is handed to the GUI thread through sender, and a database failure leaves as an
// exception.
TWebAnswer AnswerLoginPage(const WebAppContext& context, SyncCaller& sender, const QByteArray& page,
                           const QByteArray& requestBody);

}  // namespace rxwi
