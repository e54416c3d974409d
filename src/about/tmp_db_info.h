// TTmpDBInfo: tbTmpDBInfo, the in-memory stand-in for DBInfo while the server is stopped.
// GUI thread only.
#pragma once

#include "about/upd_db_info.h"

namespace rxwi {

// Always open, with one record whose UChk is empty and UChkDt null until a run stores into
// it.
class TTmpDBInfo : public TUpdDBInfo {
  public:
    bool IsOpen() const override { return true; }
    std::optional<TUpdRecord> Read() override { return record_; }
    void Write(const std::optional<QByteArray>& uchk, const QDateTime& uchkDt) override {
        if (uchk) {
            record_.UChk = *uchk;
        }
        record_.UChkDt = uchkDt;
    }

  private:
    TUpdRecord record_;
};

}  // namespace rxwi
