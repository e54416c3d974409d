/*
 * Runs the silent update check: a tick at a random 10 to 50 minute interval reads the attached
 * dataset's stored record and, when 12 hours have passed since LastCheck, starts a thread run that
 * downloads, stores and reads back the document. CurFileID and LastCheck mirror the last stored
 * document that opened. The destructor keeps serving events until each run has ended.
 */
#include "about/upd_chk_timer.h"

#include "about/thr_load_upd_data_from_site.h"
#include "about/uchk_padding.h"
#include "about/upd_info.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QList>
#include <QPointer>
#include <QRandomGenerator>

#include <exception>

namespace rxwi {

TObjUpdChkTimer::TObjUpdChkTimer(UpdChkSettings settings, QString programVersion, Clock nowUtc,
                                 RandomIndex randomIndex, ExeNameSource exeName, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      programVersion_(std::move(programVersion)),
      nowUtc_(std::move(nowUtc)),
      randomIndex_(std::move(randomIndex)),
      exeName_(std::move(exeName)) {
    connect(&Timer, &QTimer::timeout, this, &TObjUpdChkTimer::TimerTick);
    DrawInterval();
}

TObjUpdChkTimer::~TObjUpdChkTimer() {
    Timer.stop();
    // The flag is set before the signal, so a run whose abort connection is made after the emit
    // still sees it and aborts.
    runsAborted_ = true;
    emit AbortRuns();
    // Guarded pointers are needed because a run that ends while events are served below is deleted
    // by deleteLater.
    QList<QPointer<TThrLoadUpdDataFromSite>> runs;
    for (TThrLoadUpdDataFromSite* run :
         findChildren<TThrLoadUpdDataFromSite*>(Qt::FindDirectChildrenOnly)) {
        runs.append(run);
    }
    // A run hands its last steps to this thread, so keep serving events until it has ended.
    for (const QPointer<TThrLoadUpdDataFromSite>& run : runs) {
        // Waiting without processEvents would block a run stuck in a hand-off to this thread, and
        // neither would ever end.
        while (run && !run->wait(QDeadlineTimer(10))) {
            QCoreApplication::processEvents();
        }
    }
}

int TObjUpdChkTimer::DefaultRandomIndex(int count) {
    return static_cast<int>(QRandomGenerator::global()->bounded(count));
}

QString TObjUpdChkTimer::DefaultExeName() {
    return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
}

void TObjUpdChkTimer::DrawInterval() {
    // With 10, 50 and 5 minutes, steps is 9 and k ranges over 2 to 10, so the interval is 10 to 50
    // minutes in 5-minute steps.
    const int steps = static_cast<int>((kUpdTimerMax - kUpdTimerMin) / kUpdTimerStep) + 1;
    const int k = randomIndex_(steps) + static_cast<int>(kUpdTimerMin / kUpdTimerStep);
    Timer.setInterval(k * kUpdTimerStep);
}

// 720 minutes is 43,200,000 ms; a LastCheck exactly that far back counts as due.
bool TObjUpdChkTimer::CheckDue() const {
    // A LastCheck of never lies more than any period back.
    return !lastCheck_.isValid() ||
           lastCheck_.msecsTo(nowUtc_()) >=
               std::chrono::duration_cast<std::chrono::milliseconds>(kUpdChkPeriod).count();
}

void TObjUpdChkTimer::StartCheck(bool download) {
    auto* run = new TThrLoadUpdDataFromSite(*this, download);  // owned by this object
    connect(run, &QThread::finished, this, &TObjUpdChkTimer::RunEnded);
    // The run is also a child of this object, so one still alive at destruction is freed with it.
    connect(run, &QThread::finished, run, &QObject::deleteLater);
    run->start();
}

void TObjUpdChkTimer::UpdChkAttachDB(TUpdDBInfo& dbInfo) {
    Timer.stop();
    updDB_ = &dbInfo;
    updDBInfo_ = &dbInfo;
    LoadStoredUpdInfo(*updDBInfo_);
    Timer.start();
}

void TObjUpdChkTimer::UpdChkDetachDB() {
    Timer.stop();
    // With UpdDB none, TimerTick starts no run, and StoreUpdResult and UpdDBInfo use tbTmpDBInfo.
    updDB_ = nullptr;
    updDBInfo_ = &tbTmpDBInfo;
    Timer.start();
}

bool TObjUpdChkTimer::LoadStoredUpdInfo(TUpdDBInfo& dataset) {
    std::optional<TUpdRecord> record;
    try {
        record = dataset.Read();
    } catch (const std::exception&) {
        return false;  // the check is silent: a database error just leaves the state as it is
    }
    if (!record) {
        return false;
    }
    const QByteArray document = UnpadUChk(record->UChk);
    if (document.isEmpty()) {
        return false;
    }
    const std::optional<TUpdInfo> info = ParseUpdInfo(document, settings_.ProjectKey);
    if (!info) {
        return false;
    }
    curFileID_ = info->FileID;
    lastCheck_ = record->UChkDt;
    return true;
}

void TObjUpdChkTimer::StoreUpdResult(const QByteArray& reply, bool keepStored) {
    // keepStored passes nullopt so that Write updates only UChkDt: the time of the check advances
    // while the held document, no older than the reply, stays.
    const std::optional<QByteArray> uchk =
        keepStored ? std::nullopt : std::optional<QByteArray>(PadUChk(reply));
    try {
        updDBInfo_->Write(uchk, nowUtc_());
    } catch (const std::exception&) {
        // The check is silent: a database that cannot be written (an Access file, a locked
        // one) keeps its old record, and a later check tries again.
    }
}

void TObjUpdChkTimer::TimerTick() {
    // Stopping, drawing and restarting makes the new interval take effect for the next tick.
    Timer.stop();
    DrawInterval();
    if (updDB_ != nullptr && updDB_->IsOpen() && updDBInfo_->IsOpen()) {
        LoadStoredUpdInfo(*updDBInfo_);
        if (CheckDue()) {
            StartCheck(true);
        }
    }
    Timer.start();
}

}  // namespace rxwi
