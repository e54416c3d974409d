#include "webapp/chk_exp_sessions_thr.h"

#include "webapp/frm_dm.h"

#include <QMetaObject>

namespace rxwi {

void TChkExpSessions_Thr::run() {
    TDM& dm = dm_;
    QMetaObject::invokeMethod(
        &dm, [&dm] { dm.ExpireSessions(); }, Qt::BlockingQueuedConnection);
}

}  // namespace rxwi
