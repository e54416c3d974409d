// Stand-ins for what the server hands the web application.
#pragma once

#include "server/gui_handoff.h"
#include "server/request_event.h"
#include "webapp/web_app_context.h"

#include <QByteArray>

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
    void SyncCall(const std::function<void()>& proc) override { RunOnGuiThread(proc); }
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
