#include "https_daemon.h"

#include "gui_handoff.h"
#include "https_thr.h"
#include "large_blocks.h"
#include "race_detector.h"
#include "tls_credentials.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

namespace rxwi {
namespace {

constexpr int kServeEventsEveryMs = 10;

}  // namespace

ListenerSettings ListenerSettings::ForProgram(const ServerOptions& options) {
    ListenerSettings settings;
    settings.httpsMode = options.HttpsMode;
    settings.port = options.HttpsMode ? 443 : 80;
    return settings;
}

THTTPS_Daemon::THTTPS_Daemon(TLogEvent onLog, const ListenerSettings& settings,
                             const TlsLibrary* tls)
    : OnLog(std::move(onLog)), settings_(settings), tls_(tls) {}

THTTPS_Daemon::~THTTPS_Daemon() = default;

IoStatus THTTPS_Daemon::Listen() {
    ReturnLargeBlocksToTheSystem();  // request bodies of megabytes, freed when a worker ends
    IoStatus status;
    ListenSocket = TcpSocket::Listen(settings_.bindAddress, settings_.port, LingerSeconds, status);
    return status;
}

void THTTPS_Daemon::Stop() {
    requestInterruption();
    while (!wait(QDeadlineTimer(kServeEventsEveryMs))) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    HappensAfter(this);  // the thread body has ended
}

void THTTPS_Daemon::run() {
    WorkerSettings workerSettings{settings_.httpsMode,
                                  settings_.receiveTimeoutMs,
                                  tls_,
                                  {},
                                  std::make_shared<std::atomic<int>>(0)};
    bool servedSinceIdle = false;
    if (settings_.httpsMode && tls_ != nullptr) {
        // Once per start: every connection's own TLS context takes the same parsed objects.
        workerSettings.credentials = TlsCredentials::Parse(*tls_, Certificate, PrivateKey);
    }
    while (!isInterruptionRequested()) {
        if (!ListenSocket.Wait(WaitFor::kReadable, settings_.acceptPollMs).ok()) {
            // A whole poll without a connection: once the last worker has ended too, the
            // memory the workers freed goes back to the system.
            if (servedSinceIdle && workerSettings.running->load() == 0) {
                ReturnFreeMemoryToTheSystem();
                servedSinceIdle = false;
            }
            continue;
        }
        IoStatus accepted;
        TcpSocket socket = ListenSocket.Accept(accepted);
        if (!accepted.ok()) {
            continue;
        }
        const QString peer = PeerLabelOf(socket);
        try {
            auto worker = std::make_unique<THTTPS_Thr>(std::move(socket), OnLog, workerSettings);
            worker->OnRequest = OnRequest;
            servedSinceIdle = true;
            workerSettings.running->fetch_add(1);
            if (!LaunchWorker(std::move(worker))) {
                workerSettings.running->fetch_sub(1);
                Log(hletError, QStringLiteral("Cannot start a connection worker for ") + peer +
                                   QStringLiteral(": no thread could be created"));
            }
        } catch (const std::exception& e) {
            Log(hletError, QStringLiteral("Cannot start a connection worker for ") + peer +
                               QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    }
    HappensBefore(this);
}

bool THTTPS_Daemon::StartThread(QThread& worker) {
    worker.start();
    // A failed start leaves the thread neither running nor finished.
    return worker.isRunning() || worker.isFinished();
}

bool THTTPS_Daemon::LaunchWorker(std::unique_ptr<THTTPS_Thr> worker) {
    // The worker's body waits for the gate, so it cannot end and free itself while it is
    // inspected here.
    std::promise<void> gate;
    worker->WaitBeforeRun(gate.get_future());
    if (!StartThread(*worker)) {
        return false;  // the never-run worker is destroyed, which closes the connection
    }
    THTTPS_Thr* self = worker.release();
    // Deleted by the GUI thread's event loop once its thread has finished.
    self->moveToThread(QCoreApplication::instance()->thread());
    QObject::connect(self, &QThread::finished, self, &QObject::deleteLater);
    gate.set_value();
    return true;
}

void THTTPS_Daemon::Log(TLogEventType kind, const QString& message) {
    try {
        RunOnGuiThread([&] {
            if (OnLog) {
                OnLog(kind, message, nullptr);
            }
        });
    } catch (...) {
        // A log routine that fails has nowhere to report to.
    }
}

}  // namespace rxwi
