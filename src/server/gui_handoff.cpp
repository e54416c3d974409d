#include "gui_handoff.h"

#include "race_detector.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>

namespace rxwi {
namespace {

// Qt frees the queued call's closure in the calling thread before invokeMethod returns; a
// closure member whose destructor marks the ordering makes that free ordered after the run.
struct RunEnded {
    void* token;
    ~RunEnded() { HappensAfter(token); }
};

}  // namespace

void RunOnGuiThread(const std::function<void()>& call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        call();
        return;
    }
    // An exception must not cross the event loop: it is carried back and rethrown here.
    std::exception_ptr error;
    HappensBefore(&error);
    QMetaObject::invokeMethod(
        app,
        [&, ended = RunEnded{&error}] {
            HappensAfter(&error);
            try {
                call();
            } catch (...) {
                error = std::current_exception();
            }
            HappensBefore(&error);
        },
        Qt::BlockingQueuedConnection);
    HappensAfter(&error);
    if (error) {
        std::rethrow_exception(error);
    }
}

}  // namespace rxwi
