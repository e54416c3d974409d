// The blocking hand-off of a call from a server thread to the GUI thread.
#pragma once

#include <functional>

namespace rxwi {

// Runs call on the GUI thread (the thread of the application object) and returns when it
// has run; an exception that call throws is rethrown here. Calls from different threads run
// in the order the GUI thread takes them. On the GUI thread itself, call runs at once.
// Any thread. A call from another thread returns only while the GUI thread runs its event
// loop or processes events, so the GUI thread must never wait for a server thread without
// doing so. When the program is ending (no application object, or the call dropped unrun as
// the application object goes away), it throws instead of running call.
void RunOnGuiThread(const std::function<void()>& call);

}  // namespace rxwi
