// TObjUpdChkTimer: the silent update check. Its one instance, UpdChkTimer, lives from program
// start to program end. Every 10 to 50 minutes (drawn at random) its timer looks whether a
// check is due (12 hours after LastCheck) while a database is attached, and then starts a
// TThrLoadUpdDataFromSite run that fetches the update document and keeps the newest one in
// DBInfo. Nothing of the check reaches the log or the screen.
//
// Threads: every method runs on the GUI thread, except those marked "any thread", which the
// runs call from their own threads. The runs reach the GUI thread through blocking hand-offs,
// so the GUI thread must keep serving events while a run goes on.
#pragma once

#include "about/tmp_db_info.h"
#include "about/upd_chk_settings.h"
#include "about/upd_db_info.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>

namespace rxwi {

// UpdChkPeriod: least time between two checks.
inline constexpr std::chrono::minutes kUpdChkPeriod{720};
// UpdTimerMin, UpdTimerMax, UpdTimerStep: the range of the timer's interval.
inline constexpr std::chrono::minutes kUpdTimerMin{10};
inline constexpr std::chrono::minutes kUpdTimerMax{50};
inline constexpr std::chrono::minutes kUpdTimerStep{5};

class TObjUpdChkTimer : public QObject {
    Q_OBJECT
  public:
    // The current time in UTC.
    using Clock = std::function<QDateTime()>;
    // A uniformly drawn integer from 0 to count - 1.
    using RandomIndex = std::function<int(int count)>;
    // The full path of the program file, with native separators.
    using ExeNameSource = std::function<QString()>;

    // Creates the object with Timer stopped and its interval drawn. programVersion is the
    // four numbers of the program's version joined by ".".
    TObjUpdChkTimer(UpdChkSettings settings, QString programVersion,
                    Clock nowUtc = &QDateTime::currentDateTimeUtc,
                    RandomIndex randomIndex = DefaultRandomIndex,
                    ExeNameSource exeName = DefaultExeName, QObject* parent = nullptr);
    // Stops Timer, aborts the requests of the runs still going and waits until they have
    // ended, serving their hand-offs meanwhile.
    ~TObjUpdChkTimer() override;
    TObjUpdChkTimer(const TObjUpdChkTimer&) = delete;
    TObjUpdChkTimer& operator=(const TObjUpdChkTimer&) = delete;

    // The GUI timer whose tick runs TimerTick. The about box stops and starts it.
    QTimer Timer;

    // Creates and starts one run; with download false the run only reads the stored record
    // back. Runs may overlap.
    void StartCheck(bool download);

    // Hands the open database's DBInfo to the check (server start): Timer stopped,
    // UpdDB and UpdDBInfo := dbInfo, LoadStoredUpdInfo, Timer started. dbInfo must stay
    // valid until UpdChkDetachDB.
    void UpdChkAttachDB(TUpdDBInfo& dbInfo);
    // Takes the database back (start-up, server stop): Timer stopped, UpdDB := none,
    // UpdDBInfo := tbTmpDBInfo, Timer started.
    void UpdChkDetachDB();

    // Reads the dataset's stored document: when it is not empty and opens with the project
    // key, CurFileID := its FileID and LastCheck := its UChkDt, and the result is true.
    // Otherwise (database errors included) nothing changes and the result is false.
    bool LoadStoredUpdInfo(TUpdDBInfo& dataset);

    // Stores a run's result in UpdDBInfo: UChk := the padded reply unless keepStored,
    // UChkDt := now; a record is added when there is none. Errors are swallowed.
    void StoreUpdResult(const QByteArray& reply, bool keepStored);

    // The tick: Timer stopped and a new interval drawn; while a database is attached and
    // open, the stored record is read and a run with download started when a check is due;
    // Timer started again.
    void TimerTick();

    // The dataset the check works on now: the attached DBInfo, or tbTmpDBInfo.
    TUpdDBInfo& UpdDBInfo() const { return *updDBInfo_; }
    // FileID of the document last read from UpdDBInfo; 0 until one has been read. Any thread.
    qint64 CurFileID() const { return curFileID_.load(); }
    // UChkDt that went with that document (UTC); null (never) until one has been read.
    QDateTime LastCheck() const { return lastCheck_; }

    // The fixed values a run works with. Any thread.
    const QString& UpdChkURL() const { return settings_.URL; }
    const QByteArray& ProjectKey() const { return settings_.ProjectKey; }
    const QString& ProgramVersion() const { return programVersion_; }
    // Set when the object is being destroyed: runs abort their request. Any thread.
    bool RunsAborted() const { return runsAborted_.load(); }

    // The full path of the program file; a run fetches it through a hand-off.
    QString ExeName() const { return exeName_(); }

    static int DefaultRandomIndex(int count);
    static QString DefaultExeName();

  signals:
    // Emitted by the destructor: every run aborts its request.
    void AbortRuns();
    // A run has ended (emitted on the GUI thread).
    void RunEnded();

  private:
    void DrawInterval();
    bool CheckDue() const;

    const UpdChkSettings settings_;
    const QString programVersion_;
    const Clock nowUtc_;
    const RandomIndex randomIndex_;
    const ExeNameSource exeName_;

    TTmpDBInfo tbTmpDBInfo;
    TUpdDBInfo* updDB_ = nullptr;           // UpdDB: the attached DBInfo, or none
    TUpdDBInfo* updDBInfo_ = &tbTmpDBInfo;  // UpdDBInfo
    // CurFileID: written on the GUI thread, read by runs on their own threads.
    std::atomic<qint64> curFileID_{0};
    QDateTime lastCheck_;  // LastCheck
    std::atomic<bool> runsAborted_{false};
};

}  // namespace rxwi
