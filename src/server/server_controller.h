// ServerController: server start and stop, as the main window's buttons run them.
#pragma once

#include "https_daemon.h"
#include "log_event.h"
#include "request_event.h"
#include "server_options.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace rxwi {

class TlsLibrary;

// What starting and stopping the server needs from the rest of the program. Every hook
// runs on the GUI thread; an empty hook is skipped.
struct ServerHooks {
    // Opens the Remontix database at path; throws an exception carrying the database
    // layer's message when it cannot.
    std::function<void(const QString& path)> ConnectDatabase;
    std::function<void()> CloseDatabase;
    // Hand the open database to the update check, and take it back.
    std::function<void()> UpdChkAttachDB;
    std::function<void()> UpdChkDetachDB;
    // The session-expiry timer: set its interval and enable it; disable it.
    std::function<void(int intervalMs)> StartSessionTimer;
    std::function<void()> StopSessionTimer;
    // Makes the request handler for a start with the database in remontixFolder; when this
    // hook is empty, the handler given to the controller serves every start.
    std::function<TRequestEvent(const QString& remontixFolder)> MakeRequestHandler;
    // All bytes of the stored entry of exactly that name; nullopt when there is none.
    std::function<std::optional<QByteArray>(const QString& name)> FindStream;
    // Window state: the toolbar enabled; btStart down (true) or btStop down (false); the
    // Remontix folder label and edit enabled.
    std::function<void(bool enabled)> SetToolbarEnabled;
    std::function<void(bool startDown)> SetStartDown;
    std::function<void(bool enabled)> SetFolderEnabled;
};

// Starts and stops the server: the database, the update check's hold on it, the listener
// THTTPS_Daemon (ActiveDaemon) and the session-expiry timer, with the log lines and window
// states of btStartClick and btStopClick. A start binds the port before it reports the
// server as started; every failure is logged as "Error " + reason and undone by a stop.
// The log routine is called directly. GUI thread only, including the destructor.
class ServerController {
  public:
    // tls must outlive the controller (and the workers, which outlive a stop). onRequest
    // serves the requests unless hooks.MakeRequestHandler makes a handler per start.
    ServerController(const ServerOptions& options, const ListenerSettings& listener,
                     const TlsLibrary* tls, TLogEvent log, TRequestEvent onRequest,
                     ServerHooks hooks);
    // Ends a running listener, serving hand-offs while it waits; writes no log lines.
    ~ServerController();
    ServerController(const ServerController&) = delete;
    ServerController& operator=(const ServerController&) = delete;

    // btStartClick: starts the server with the database in remontixFolder, unless it runs.
    void Start(const QString& remontixFolder);
    // btStopClick: stops the server if it runs and gives the folder back to the user. While
    // it waits for the listener, the GUI thread keeps serving the workers' hand-offs.
    void Stop();

    // The running listener, or null while stopped.
    const THTTPS_Daemon* ActiveDaemon() const { return daemon_.get(); }
    bool IsRunning() const { return daemon_ != nullptr; }
    // The database path of the last start.
    const QString& DatabasePath() const { return databasePath_; }

    // folder + the native separator unless it ends with one + "rmntx.mdb".
    static QString DatabasePathFor(const QString& folder);

  private:
    // Steps of the start that may throw; the caller logs and stops.
    void StartSteps(const QString& remontixFolder);
    // Ends the listener's thread (if it ever ran) while serving hand-offs, and releases it.
    void EndListener();
    void LogInfo(const QString& message);

    ServerOptions options_;
    ListenerSettings listener_;
    const TlsLibrary* tls_;
    TLogEvent log_;
    TRequestEvent onRequest_;
    ServerHooks hooks_;
    std::unique_ptr<THTTPS_Daemon> daemon_;
    QString databasePath_;
};

}  // namespace rxwi
