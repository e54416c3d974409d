/*
 * Adapts the data module's DBInfo table to the update check's dataset interface: reads come back
 * as TUpdRecord values or nullopt when the module has no record, and writes pass straight through.
 */
#include "about/dm_db_info.h"

#include "webapp/frm_dm.h"

namespace rxwi {

bool TDMDBInfo::IsOpen() const {
    return dm_.DBInfoIsOpen();
}

std::optional<TUpdRecord> TDMDBInfo::Read() {
    const std::optional<TDM::DBInfoUChk> record = dm_.ReadDBInfoUChk();
    if (!record) {
        return std::nullopt;
    }
    return TUpdRecord{record->UChk, record->UChkDt};
}

void TDMDBInfo::Write(const std::optional<QByteArray>& uchk, const QDateTime& uchkDt) {
    dm_.WriteDBInfoUChk(uchk, uchkDt);
}

}  // namespace rxwi
