// The listener: a worker whose thread cannot be started.
#include "server/https_daemon.h"
#include "test_support.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace rxwi {
namespace {

using test::Exchange;
using test::LogRecorder;
using test::TestServer;

// A listener whose first worker gets no thread, as when the system has none left.
class FirstWorkerFails : public THTTPS_Daemon {
  public:
    using THTTPS_Daemon::THTTPS_Daemon;

  protected:
    bool StartThread(QThread& worker) override {
        // refused_ counts the calls, so only the first returns false and every later worker gets
        // its thread.
        if (refused_++ == 0) {
            return false;
        }
        return THTTPS_Daemon::StartThread(worker);
    }

  private:
    int refused_ = 0;  // listener thread only
};

TEST(DaemonTest, AWorkerWithoutThreadClosesItsConnectionIsLoggedAndListeningGoesOn) {
    LogRecorder log;
    TestServer::Options options{.handler = [](SyncCaller&, const QByteArray&, const QByteArray&,
                                              QByteArrayList& headers, const QByteArray&,
                                              QByteArray& outBody, TLogEventType&, QString&) {
        headers.clear();
        outBody = "fine";
        return 200;
    }};
    TestServer server(std::make_unique<FirstWorkerFails>(
                          log.Routine(), TestServer::Settings(options), options.tls),
                      options);

    // The first connection is closed with no answer, and an error names its peer address.
    EXPECT_EQ(Exchange(server.Port(), false, "GET / HTTP/1.0\r\n\r\n"), "");
    ASSERT_TRUE(log.WaitForCount(1));
    EXPECT_EQ(log.Entries()[0].kind, hletError);
    EXPECT_TRUE(
        QRegularExpression(QRegularExpression::anchoredPattern(
                               R"(Cannot start a connection worker for \[127\.0\.0\.1:\d+\]: )"
                               "no thread could be created"))
            .match(log.Entries()[0].message)
            .hasMatch())
        << log.Entries()[0].message.toStdString();

    // A second request is answered, so the listener kept accepting after the failed worker.
    EXPECT_TRUE(Exchange(server.Port(), false, "GET / HTTP/1.0\r\n\r\n").endsWith("\r\n\r\nfine"));
}

}  // namespace
}  // namespace rxwi
