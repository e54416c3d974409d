// The photo page route: the page itself, the repair lookups and the photo uploads posted to it.
#pragma once

#include "server/request_event.h"
#include "webapp/web_answer.h"
#include "webapp/web_app_context.h"

#include <QByteArray>

namespace rxwi {

// Answers a request for the photo page, whose stored bytes are page. A body of exactly one
// line "FindRprN=<number>" is a repair lookup answered with the job's DvcID or "null"; a
// photo upload (ParsePhotoUpload) is saved and answered with one line; any other body gets
// the page unchanged. Worker threads; the lookup hands its query to the GUI thread through
// sender and lets a database failure through as an exception.
TWebAnswer AnswerPhotoPage(const WebAppContext& context, SyncCaller& sender, const QByteArray& page,
                           const QByteArray& requestBody);

}  // namespace rxwi
