// The thread of one session expiry pass.
#pragma once

#include <QThread>

namespace rxwi {

class TDM;

// Runs dm.ExpireSessions() on the GUI thread (dm's thread) with a blocking queued call and
// ends. Created, started and waited for by TDM::tmrChkExpSesionsTimer on the GUI thread, which
// must serve events while it waits.
class TChkExpSessions_Thr : public QThread {
  public:
    explicit TChkExpSessions_Thr(TDM& dm) : dm_(dm) {}

  protected:
    void run() override;

  private:
    TDM& dm_;
};

}  // namespace rxwi
