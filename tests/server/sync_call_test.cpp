// SyncCall: one hand-off at a time, the data reaches the GUI thread, errors come back after
// the lock is free.
#include "server/sync_call.h"
#include "server/https_thr.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace rxwi {
namespace {

using test::LogRecorder;
using test::RunWhileServing;
using test::TestClient;
using test::TestServer;

// Four clients each trigger a handler on a worker thread that makes 20 SyncCalls; each call must
// run on the GUI thread, with SyncLock held and SyncData pointing at that worker's own counter.
TEST(SyncCallTest, ConcurrentWorkersHandOffOneAtATimeEachWithItsOwnData) {
    constexpr int kClients = 4;
    constexpr int kCallsEach = 20;
    int calls = 0;   // GUI thread only
    int faults = 0;  // GUI thread only
    LogRecorder log;
    TestServer server(
        {.handler =
             [&](SyncCaller& sender, const QByteArray&, const QByteArray&, QByteArrayList& headers,
                 const QByteArray&, QByteArray& outBody, TLogEventType&, QString&) {
                 // A reference dynamic_cast throws std::bad_cast if the sender is not a
                 // THTTPS_Thr.
                 auto& worker = dynamic_cast<THTTPS_Thr&>(sender);
                 int mine = 0;
                 for (int i = 0; i < kCallsEach; ++i) {
                     worker.SyncCall(
                         [&] {
                             const bool onGui = QThread::currentThread() == qApp->thread();
                             // A successful try_lock means the lock was free, so it is released
                             // again at once and the call counts as a fault.
                             const bool locked = !SyncLock.try_lock();
                             if (!locked) {
                                 SyncLock.unlock();
                             }
                             if (!onGui || !locked || SyncData != &mine) {
                                 ++faults;
                             }
                             ++calls;
                             ++mine;
                         },
                         &mine);
                 }
                 headers.clear();
                 outBody = QByteArray::number(mine);
                 return 200;
             }},
        log);
    // The clients block on other threads while this thread serves the hand-offs that SyncCall
    // waits on.
    RunWhileServing([&] {
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back([&] {
                TestClient client(server.Port(), false);
                client.Send("GET / HTTP/1.0\r\n\r\n");
                // A body of 20 shows the worker's counter received only its own calls.
                EXPECT_TRUE(client.ReadAll().endsWith("\r\n\r\n20"));
            });
        }
        for (std::thread& client : clients) {
            client.join();
        }
    });
    EXPECT_EQ(calls, kClients * kCallsEach);
    EXPECT_EQ(faults, 0);
    // The test expects SyncData to be cleared once the last hand-off has ended.
    EXPECT_EQ(SyncData, nullptr);
}

TEST(SyncCallTest, AnErrorIsRethrownInTheCallerAfterTheLockIsReleased) {
    std::string caught;
    bool lockFreeAfterwards = false;
    RunWhileServing([&] {
        try {
            // Called on a thread other than the GUI thread; the exception thrown inside the call
            // reaches this catch.
            SyncCall([] { throw std::runtime_error("no database"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        lockFreeAfterwards = SyncLock.try_lock();
        if (lockFreeAfterwards) {
            SyncLock.unlock();
        }
    });
    EXPECT_EQ(caught, "no database");
    EXPECT_TRUE(lockFreeAfterwards);
}

}  // namespace
}  // namespace rxwi
