#include "webapp/frm_dm.h"
#include "webapp/session_table.h"

#include "qt_printers.h"
#include "webapp_fakes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

namespace rxwi {
namespace {

const QDateTime kStart(QDate(2024, 5, 6), QTime(10, 0));

TEST(NewSessionID, IsSixteenUpperCaseHexDigitsAndNeverRepeats) {
    const QRegularExpression format("^[0-9A-F]{16}$");
    std::set<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString id = NewSessionID();
        ASSERT_TRUE(format.match(id).hasMatch()) << id.toStdString();
        ASSERT_TRUE(seen.insert(id).second) << "repeated " << id.toStdString();
    }
}

TEST(SessionTable, OpensUpToTheLimitAndFindsSessionsByExactIdentifier) {
    TSessionTable table;
    QStringList ids;
    for (int i = 0; i < 3; ++i) {
        ids << table.Create("user" + QString::number(i), kStart, 3);
    }
    EXPECT_EQ(table.Create("fourth", kStart, 3), "0");
    EXPECT_EQ(table.Count(), 3);

    EXPECT_EQ(table.Touch(ids[1], kStart), "user1");
    for (const QString& unknown : {ids[1].toLower(), QString("0"), QString()}) {
        EXPECT_EQ(table.Touch(unknown, kStart), std::nullopt) << unknown.toStdString();
    }

    table.Delete(ids[1]);
    table.Delete(ids[1]);
    table.Delete("unknown");
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(table.Touch(ids[1], kStart), std::nullopt);
    EXPECT_EQ(table.Touch(ids[2], kStart), "user2");
    EXPECT_NE(table.Create("again", kStart, 3), "0");
}

// A session idle for more than one whole minute goes: after 2:00, not after 1:59.999.
TEST(SessionTable, ExpiresSessionsIdleForMoreThanTheWholeMinutes) {
    const struct {
        qint64 idleMs;
        bool stays;
    } cases[] = {
        {0, true},
        {60000, true},
        {119999, true},
        {120000, false},
        {3600000, false},
        // A clock set back counts the same way.
        {-119999, true},
        {-120000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.idleMs);
        TSessionTable table;
        const QString id = table.Create("u", kStart, 5);
        table.ExpireIdle(kStart.addMSecs(c.idleMs), 1);
        EXPECT_EQ(table.Touch(id, kStart).has_value(), c.stays);
    }
}

TEST(SessionTable, OnePassRemovesEveryIdleSessionAndKeepsTheOthers) {
    TSessionTable table;
    const QString idle1 = table.Create("idle1", kStart, 5);
    const QString idle2 = table.Create("idle2", kStart, 5);
    const QString used = table.Create("used", kStart, 5);
    const QString idle3 = table.Create("idle3", kStart, 5);
    table.Touch(used, kStart.addSecs(100));

    table.ExpireIdle(kStart.addSecs(121), 1);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Touch(used, kStart), "used");
    for (const QString& id : {idle1, idle2, idle3}) {
        EXPECT_EQ(table.Touch(id, kStart), std::nullopt);
    }
}

class SessionExpiry : public testing::Test {
  protected:
    QString Create(const QString& user) {
        return dm_.RunDbOperation(sender_, dboCreateSession, user).toString();
    }
    QVariant Touch(const QString& sid) { return dm_.RunDbOperation(sender_, dboTouchSession, sid); }

    QDateTime now_ = kStart;
    TDM dm_{ServerOptions{}, [this] { return now_; }};
    DirectSyncCaller sender_;
};

// The sessions live in the data module, not in the database, and are stamped with its clock.
TEST_F(SessionExpiry, SessionOperationsUseTheInjectedClockAndTheLimit) {
    QStringList ids;
    for (int i = 0; i < 5; ++i) {
        ids << Create("user" + QString::number(i));
    }
    EXPECT_EQ(Create("sixth"), "0");

    now_ = kStart.addSecs(119);
    EXPECT_EQ(Touch(ids[0]), QVariant("user0"));
    now_ = kStart.addSecs(238);
    dm_.ExpireSessions();
    EXPECT_EQ(Touch(ids[0]), QVariant("user0"));
    EXPECT_TRUE(Touch(ids[1]).isNull());

    EXPECT_TRUE(dm_.RunDbOperation(sender_, dboDeleteSession, ids[0]).isNull());
    EXPECT_TRUE(Touch(ids[0]).isNull());
    EXPECT_NE(Create("again"), "0");
}

// A pass runs on its own thread and hands the expiry back to this thread, which must serve
// that hand-off while it waits; the timer is off during the pass and on again after it.
TEST_F(SessionExpiry, TimerPassExpiresOnThisThreadAndReenablesTheTimer) {
    const QString stale = Create("stale");
    now_ = kStart.addSecs(60);
    const QString fresh = Create("fresh");
    dm_.StartSessionTimer(60000);

    now_ = kStart.addSecs(120);
    dm_.tmrChkExpSesionsTimer();
    EXPECT_TRUE(Touch(stale).isNull());
    EXPECT_EQ(Touch(fresh), QVariant("fresh"));
    EXPECT_TRUE(dm_.SessionTimerActive());

    dm_.StopSessionTimer();
    EXPECT_FALSE(dm_.SessionTimerActive());
}

// Through the real timer: once its pass has run, five idle sessions no longer fill the table.
TEST_F(SessionExpiry, RunningTimerExpiresIdleSessions) {
    for (int i = 0; i < 5; ++i) {
        Create("idle");
    }
    now_ = kStart.addSecs(180);
    dm_.StartSessionTimer(1);
    const QDeadlineTimer deadline(10000);
    bool freed = false;
    while (!freed && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        freed = Create("probe") != "0";
    }
    EXPECT_TRUE(freed);
    dm_.StopSessionTimer();
}

// A server stop that lands while a pass waits must not be undone by the pass.
TEST_F(SessionExpiry, StopDuringAPassKeepsTheTimerOff) {
    dm_.StartSessionTimer(60000);
    QMetaObject::invokeMethod(
        &dm_, [this] { dm_.StopSessionTimer(); }, Qt::QueuedConnection);
    dm_.tmrChkExpSesionsTimer();
    EXPECT_FALSE(dm_.SessionTimerActive());
}

// The headless program quits from a signal handler, which may run while a pass waits. The pass
// must still end (its hand-off to this thread served) instead of leaving this thread blocked on
// a thread that waits for it. Run in a child process: a quit cannot be undone in this one.
TEST(SessionExpiryDeathTest, QuitDuringAPassStillEndsThePass) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A hang ends the child with another exit code, failing the test.
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::seconds(10));
                std::_Exit(2);
            }).detach();
            TDM dm;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QCoreApplication::exit(3); },
                Qt::QueuedConnection);
            dm.tmrChkExpSesionsTimer();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace rxwi
