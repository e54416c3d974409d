// SyncCall: the one way a connection worker runs work on the GUI thread.
#pragma once

#include <functional>
#include <mutex>

namespace rxwi {

// Held for the whole of one SyncCall hand-off, so at most one is in progress in the process.
// Never taken on the GUI thread.
inline std::mutex SyncLock;

// The data of the SyncCall in progress, for the procedure that runs on the GUI thread;
// written and read only under SyncLock (null outside a call).
inline void* SyncData = nullptr;

// Takes SyncLock, sets SyncData to data, runs proc on the GUI thread and waits for it, then
// clears SyncData and releases the lock. An exception thrown by proc is rethrown after the
// lock has been released. Worker threads only: on the GUI thread the lock could wait for a
// worker that waits for the GUI thread.
void SyncCall(const std::function<void()>& proc, void* data = nullptr);

}  // namespace rxwi
