/*
 * Runs proc on the GUI thread under SyncLock with data published in SyncData, and rethrows any
 * exception only once the lock is released.
 */
#include "sync_call.h"

#include "gui_handoff.h"

#include <exception>

namespace rxwi {

void SyncCall(const std::function<void()>& proc, void* data) {
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> lock(SyncLock);
        SyncData = data;
        try {
            RunOnGuiThread(proc);
        } catch (...) {
            error = std::current_exception();
        }
        SyncData = nullptr;
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

}  // namespace rxwi
