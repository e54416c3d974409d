#include "webapp/chk_exp_sessions_thr.h"

#include "server/race_detector.h"
#include "webapp/frm_dm.h"

#include <QMetaObject>

namespace rxwi {

namespace {

// Qt frees the queued closure in this thread after the GUI thread ran it, an ordering that Qt's
// own locks give and ThreadSanitizer cannot see; a closure member marks it on destruction.
struct PassEnded {
    void* token;
    ~PassEnded() { HappensAfter(token); }
};

}  // namespace

void TChkExpSessions_Thr::run() {
    TDM& dm = dm_;
    HappensBefore(&dm);
    QMetaObject::invokeMethod(
        &dm,
        [&dm, ended = PassEnded{&dm}] {
            HappensAfter(&dm);
            dm.ExpireSessions();
            HappensBefore(&dm);
        },
        Qt::BlockingQueuedConnection);
    HappensAfter(&dm);
}

}  // namespace rxwi
