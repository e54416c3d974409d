// The fixed options of the server, compiled into the program and never read from settings.
#pragma once

#include <QString>

namespace rxwi {

// Fixed values shared by the listener, the worker and the web application.
// A plain value: any thread may read a copy.
struct ServerOptions {
    // true: HTTPS on port 443; false: plain HTTP on port 80.
    bool HttpsMode = true;
    // 1: the start page is the photo page; 2: the login page, with the repair list behind it.
    int WebMode = 1;
    // Most web sessions at once.
    int MaxSessions = 5;
    // A session idle for more than this many whole minutes is removed.
    int SessionIdleMinutes = 1;
    // Period of the session expiry pass, in minutes.
    int SessionCheckMinutes = 1;

    // The stored entry served for the path "/".
    QString StartPage() const {
        return WebMode == 1 ? QStringLiteral("index.htm") : QStringLiteral("login.htm");
    }
};

}  // namespace rxwi
