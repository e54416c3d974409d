/*
 * Runs the server's start and stop for the main window. Start disables the window controls, then
 * StartSteps opens the database, builds the THTTPS_Daemon with its log routine, request handler,
 * certificate and key, binds the port and starts the daemon's thread, and only then starts the
 * session timer and logs the start line. Any exception from those steps is logged as an error and
 * undone by Stop. Stop detaches the update check and, when a daemon exists, stops the timer, ends
 * the listener and closes the database, logging each step. Every hook goes through Call, so a
 * missing hook is skipped.
 */
#include "server_controller.h"

#include "r_str.h"

#include <QCoreApplication>
#include <QDir>

#include <stdexcept>

namespace rxwi {
namespace {

// Forwards args to hook only when the std::function is set; every ServerHooks member may be empty.
template <typename Hook, typename... Args>
void Call(const Hook& hook, Args&&... args) {
    if (hook) {
        hook(std::forward<Args>(args)...);
    }
}

// Fetches a stored entry the start cannot run without. A missing FindStream hook counts the same
// as a missing entry, and both throw the translated missing text, which Start logs before it
// stops.
QByteArray RequiredStream(const ServerHooks& hooks, const char* name, const char* missing) {
    std::optional<QByteArray> bytes;
    if (hooks.FindStream) {
        bytes = hooks.FindStream(QLatin1String(name));
    }
    if (!bytes) {
        throw std::runtime_error(RStr(missing).toStdString());
    }
    return *bytes;
}

}  // namespace

ServerController::ServerController(const ServerOptions& options, const ListenerSettings& listener,
                                   const TlsLibrary* tls, TLogEvent log, TRequestEvent onRequest,
                                   ServerHooks hooks)
    : options_(options),
      listener_(listener),
      tls_(tls),
      log_(std::move(log)),
      onRequest_(std::move(onRequest)),
      hooks_(std::move(hooks)) {}

ServerController::~ServerController() {
    EndListener();
}

QString ServerController::DatabasePathFor(const QString& folder) {
    const QChar separator = QDir::separator();
    // Example on POSIX: "/srv/data" and "/srv/data/" both give "/srv/data/rmntx.mdb", with no
    // doubled separator.
    return folder + (folder.endsWith(separator) ? QString() : QString(separator)) +
           QStringLiteral("rmntx.mdb");
}

void ServerController::Start(const QString& remontixFolder) {
    Call(hooks_.SetToolbarEnabled, false);
    Call(hooks_.SetStartDown, true);
    Call(hooks_.SetFolderEnabled, false);
    // Lets the window show the new control states before the start steps run on this same thread.
    QCoreApplication::processEvents();
    // A press while a daemon exists changes nothing beyond the control states and turns the
    // toolbar back on.
    if (!daemon_) {
        try {
            StartSteps(remontixFolder);
        } catch (const std::exception& e) {
            if (log_) {
                log_(hletError, RStr(rs004) + QString::fromUtf8(e.what()), nullptr);
            }
            // Undoes whatever part of the start ran; the database is closed only if the daemon had
            // already been created.
            Stop();
        }
    }
    Call(hooks_.SetToolbarEnabled, true);
}

void ServerController::StartSteps(const QString& remontixFolder) {
    databasePath_ = DatabasePathFor(remontixFolder);
    LogInfo(RStr(rs007) + databasePath_);
    Call(hooks_.ConnectDatabase, databasePath_);
    Call(hooks_.UpdChkAttachDB);

    // Created with an empty log routine and then given log_ through OnLog; with MakeRequestHandler
    // set, each start gets a fresh handler.
    daemon_ = std::make_unique<THTTPS_Daemon>(TLogEvent(), listener_, tls_);
    daemon_->OnLog = log_;
    daemon_->OnRequest =
        hooks_.MakeRequestHandler ? hooks_.MakeRequestHandler(remontixFolder) : onRequest_;
    // Read after daemon_ exists, so when either entry is missing, Stop in Start's catch both ends
    // the daemon and closes the database.
    daemon_->Certificate = RequiredStream(hooks_, "zeltasrv.der.crt", rs001);
    daemon_->PrivateKey = RequiredStream(hooks_, "zeltasrv.der.key", rs002);
    // Bound before the start line, so a taken port is reported instead of "started".
    if (const IoStatus listening = daemon_->Listen(); !listening.ok()) {
        throw std::runtime_error(listening.error.toStdString());
    }
    daemon_->start();

    // Minutes to milliseconds: the default of 1 gives 60000.
    Call(hooks_.StartSessionTimer, options_.SessionCheckMinutes * 60 * 1000);
    const QString mode = listener_.httpsMode ? QStringLiteral(" HTTPS mode, port ")
                                             : QStringLiteral(" HTTP mode, port ");
    // Port() gives the bound port, giving a line such as "Server started. HTTPS mode, port 443."
    // when no translation is installed.
    LogInfo(RStr(rs003) + mode + QString::number(daemon_->Port()) + QLatin1Char('.'));
}

void ServerController::Stop() {
    Call(hooks_.SetStartDown, false);
    Call(hooks_.UpdChkDetachDB);
    QCoreApplication::processEvents();
    // Without a daemon, Stop only resets the buttons and the update check.
    if (daemon_) {
        Call(hooks_.SetToolbarEnabled, false);
        QCoreApplication::processEvents();
        Call(hooks_.StopSessionTimer);
        // The listener ends before the database closes and before either stop line is logged.
        EndListener();
        LogInfo(RStr(rs008));
        Call(hooks_.CloseDatabase);
        LogInfo(RStr(rs005));
        Call(hooks_.SetToolbarEnabled, true);
    }
    Call(hooks_.SetFolderEnabled, true);
}

void ServerController::EndListener() {
    if (daemon_) {
        daemon_->Stop();
        // Stop runs before reset, so the daemon's thread has ended before the object is destroyed.
        // A later call finds daemon_ null and does nothing, which the destructor relies on after a
        // Stop.
        daemon_.reset();
    }
}

void ServerController::LogInfo(const QString& message) {
    if (log_) {
        log_(hletInfo, message, nullptr);
    }
}

}  // namespace rxwi
