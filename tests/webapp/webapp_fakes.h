// Stand-ins for what the server hands the web application.
#pragma once

#include "server/request_event.h"
#include "webapp/web_app_context.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>

#include <exception>
#include <functional>
#include <map>
#include <string>

namespace rxwi {

// Runs the handed procedure at once on the calling thread.
class DirectSyncCaller : public SyncCaller {
  public:
    void SyncCall(const std::function<void()>& proc) override { proc(); }
};

// Hands the procedure to the application's thread and waits, as a connection worker does;
// an exception of the procedure is raised again on the calling (worker) thread.
class GuiThreadSyncCaller : public SyncCaller {
  public:
    void SyncCall(const std::function<void()>& proc) override {
        std::exception_ptr error;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                try {
                    proc();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error) {
            std::rethrow_exception(error);
        }
    }
};

// Stored entries by name; an entry that is absent is not found.
inline TFindStream StorageOf(std::map<std::string, QByteArray> entries) {
    return [entries = std::move(entries)](const std::string& name, QByteArray& content) {
        const auto it = entries.find(name);
        if (it == entries.end()) {
            return false;
        }
        content = it->second;
        return true;
    };
}

}  // namespace rxwi
