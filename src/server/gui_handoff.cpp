#include "gui_handoff.h"

#include "race_detector.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>
#include <stdexcept>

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
    if (app == nullptr) {
        // The program is ending: the GUI objects a call would touch may be gone already.
        throw std::runtime_error("The program is closing");
    }
    if (QThread::currentThread() == app->thread()) {
        call();
        return;
    }
    // An exception must not cross the event loop: it is carried back and rethrown here.
    std::exception_ptr error;
    bool ran = false;
    HappensBefore(&error);
    QMetaObject::invokeMethod(
        app,
        [&, ended = RunEnded{&error}] {
            HappensAfter(&error);
            ran = true;
            try {
                call();
            } catch (...) {
                error = std::current_exception();
            }
            HappensBefore(&error);
        },
        Qt::BlockingQueuedConnection);
    HappensAfter(&error);
    if (!ran) {
        // A call still queued when the application object goes away is dropped unrun.
        throw std::runtime_error("The program is closing");
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

}  // namespace rxwi
