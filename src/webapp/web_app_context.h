// What the web application needs of the running server.
#pragma once

#include "server/request_event.h"
#include "server/server_options.h"
#include "webapp/frm_dm.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <string>

namespace rxwi {

// Looks up a stored entry (page, icon, certificate) by its exact name and gives a private
// copy of its bytes; false when there is no such entry.
using TFindStream = std::function<bool(const std::string& name, QByteArray& content)>;

// Runs a database operation on the GUI thread on behalf of the worker sender; bound to
// TDM::RunDbOperation.
using TRunDbOperation =
    std::function<QVariant(SyncCaller& sender, TDbOperation op, const QVariant& value)>;

// What the dispatcher needs of the running server. Filled once at server start and then only
// read; every member is called from several worker threads at once and must allow that.
struct WebAppContext {
    // The server's fixed options; WebMode and StartPage() choose what "/" serves.
    ServerOptions Options;
    // The program's file version, four numbers joined by "."; shown on the repair list.
    QString ProgramVersion;
    TFindStream FindStream;
    TRunDbOperation RunDbOperation;
    // The Remontix folder in effect while the server runs; photos go below it.
    QString RemontixFolder;
    // Local time; names the photo files.
    std::function<QDateTime()> Now = &QDateTime::currentDateTime;
};

}  // namespace rxwi
