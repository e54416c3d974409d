// TDMDBInfo: the table DBInfo of the data module's open database, as the update check's
// dataset. GUI thread only.
#pragma once

#include "about/upd_db_info.h"

namespace rxwi {

class TDM;

class TDMDBInfo : public TUpdDBInfo {
  public:
    // dm must outlive this object.
    explicit TDMDBInfo(TDM& dm) : dm_(dm) {}

    bool IsOpen() const override;
    // Throws DatabaseError.
    std::optional<TUpdRecord> Read() override;
    // Throws DatabaseError, among others for a database that cannot be written.
    void Write(const std::optional<QByteArray>& uchk, const QDateTime& uchkDt) override;

  private:
    TDM& dm_;
};

}  // namespace rxwi
