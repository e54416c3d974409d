// Server start and stop: log lines, hooks in order, start failures, restart, idle workers.
#include "server/server_controller.h"
#include "server/traffic_dump.h"
#include "test_support.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace rxwi {
namespace {

using test::Exchange;
using test::LogRecorder;

class ControllerTest : public testing::Test {
  protected:
    // A controller on 127.0.0.1 whose hooks record their calls into calls.
    std::unique_ptr<ServerController> Make(bool https, quint16 port = 0,
                                           int receiveTimeoutMs = 200) {
        ListenerSettings listener;
        listener.bindAddress = "127.0.0.1";
        listener.port = port;
        listener.httpsMode = https;
        listener.receiveTimeoutMs = receiveTimeoutMs;
        // A short accept poll and receive time-out keep start, stop and idle-worker waits brief.
        listener.acceptPollMs = 20;
        // A non-empty databaseError makes connecting throw after the call is recorded, so the
        // failure case still logs "connect".
        hooks.ConnectDatabase = [this](const QString& path) {
            calls << "connect " + path;
            if (!databaseError.isEmpty()) {
                throw std::runtime_error(databaseError.toStdString());
            }
        };
        hooks.CloseDatabase = [this] { calls << "close"; };
        hooks.UpdChkAttachDB = [this] { calls << "attach"; };
        hooks.UpdChkDetachDB = [this] { calls << "detach"; };
        hooks.StartSessionTimer = [this](int ms) { calls << "timer " + QString::number(ms); };
        hooks.StopSessionTimer = [this] { calls << "timer off"; };
        // Every lookup is counted. A name removed from streams returns nullopt, as a missing
        // certificate or key would.
        hooks.FindStream = [this](const QString& name) -> std::optional<QByteArray> {
            ++lookups;
            if (!streams.contains(name)) {
                return std::nullopt;
            }
            return streams.at(name);
        };
        hooks.SetToolbarEnabled = [this](bool on) {
            calls << QString("toolbar ") + (on ? "on" : "off");
        };
        hooks.SetStartDown = [this](bool start) {
            calls << QString(start ? "start" : "stop") + " down";
        };
        hooks.SetFolderEnabled = [this](bool on) {
            calls << QString("folder ") + (on ? "on" : "off");
        };
        // Unless a hook provides another handler, every request gets status 200 with the body
        // "up".
        return std::make_unique<ServerController>(
            ServerOptions{}, listener, &test::ProgramTls(), log.Routine(),
            [](SyncCaller&, const QByteArray&, const QByteArray&, QByteArrayList& headers,
               const QByteArray&, QByteArray& outBody, TLogEventType&, QString&) {
                headers.clear();
                outBody = "up";
                return 200;
            },
            hooks);
    }

    QString Folder() const { return QDir::toNativeSeparators("/srv/rx"); }
    QString DbPath() const { return QDir::toNativeSeparators("/srv/rx/rmntx.mdb"); }

    ServerHooks hooks;  // filled by Make(); a test may set more hooks before it
    LogRecorder log;
    QStringList calls;
    int lookups = 0;
    QString databaseError;
    std::map<QString, QByteArray> streams{{"zeltasrv.der.crt", test::TestCertificate()},
                                          {"zeltasrv.der.key", test::TestKey()}};
};

TEST_F(ControllerTest, StartServesStopEndsAndASecondStartBindsTheSamePortAgain) {
    const quint16 port = test::FreePort();
    auto controller = Make(true, port);

    controller->Start(Folder());
    ASSERT_TRUE(controller->IsRunning());
    EXPECT_EQ(controller->ActiveDaemon()->Port(), port);
    EXPECT_EQ(log.Messages(),
              QStringList({"Open database " + DbPath(),
                           QString("Server started. HTTPS mode, port %1.").arg(port)}));
    // Start first sets the UI state, then connects the database. It then attaches the update check
    // and starts a 60000 ms session timer before the toolbar comes back on.
    EXPECT_EQ(calls, QStringList({"toolbar off", "start down", "folder off", "connect " + DbPath(),
                                  "attach", "timer 60000", "toolbar on"}));
    EXPECT_TRUE(Exchange(port, true, "GET / HTTP/1.0\r\n\r\n").endsWith("\r\n\r\nup"));
    // The served request adds a third log line, so the stop lines begin at index 3.
    ASSERT_TRUE(log.WaitForCount(3));

    calls.clear();
    controller->Stop();
    EXPECT_FALSE(controller->IsRunning());
    EXPECT_EQ(log.Messages().mid(3), QStringList({"Closing database... ", "Server stopped."}));
    // Stop reverses start: it detaches the update check before stopping the timer and closing the
    // database.
    EXPECT_EQ(calls, QStringList({"stop down", "detach", "toolbar off", "timer off", "close",
                                  "toolbar on", "folder on"}));
    EXPECT_FALSE(test::TestClient(port, false).Connected());

    controller->Start(Folder());
    EXPECT_TRUE(controller->IsRunning());
    // Each start looks up both the certificate and the key, giving two starts × two lookups.
    EXPECT_EQ(lookups, 4);  // certificate and key read again
    EXPECT_EQ(log.Messages().last(), QString("Server started. HTTPS mode, port %1.").arg(port));
    controller->Stop();
}

TEST_F(ControllerTest, AHandlerMadePerStartServesWithThatStartsFolder) {
    // Make() also gives the controller a handler of its own; the hook takes precedence.
    hooks.MakeRequestHandler = [](const QString& folder) -> TRequestEvent {
        return [folder](SyncCaller&, const QByteArray&, const QByteArray&, QByteArrayList& headers,
                        const QByteArray&, QByteArray& outBody, TLogEventType&, QString&) {
            headers.clear();
            outBody = folder.toUtf8();
            return 200;
        };
    };
    auto controller = Make(false);
    for (const QString& folder : {QString("/srv/a"), QString("/srv/b")}) {
        controller->Start(folder);
        EXPECT_TRUE(Exchange(controller->ActiveDaemon()->Port(), false, "GET / HTTP/1.0\r\n\r\n")
                        .endsWith("\r\n\r\n" + folder.toUtf8()));
        controller->Stop();
    }
}

TEST_F(ControllerTest, StartingARunningServerAndStoppingAStoppedOneWriteNothing) {
    auto controller = Make(false);
    controller->Stop();
    EXPECT_TRUE(log.Messages().isEmpty());
    // Stopping a stopped server still calls three UI and detach hooks but logs nothing.
    EXPECT_EQ(calls, QStringList({"stop down", "detach", "folder on"}));

    controller->Start(Folder());
    const int lines = log.Messages().size();
    EXPECT_TRUE(log.Messages().last().startsWith("Server started. HTTP mode, port "));
    calls.clear();
    controller->Start(Folder());
    EXPECT_EQ(log.Messages().size(), lines);
    // Starting a running server only touches the UI hooks. It does not connect, attach or log.
    EXPECT_EQ(calls, QStringList({"toolbar off", "start down", "folder off", "toolbar on"}));
    controller->Stop();
}

TEST_F(ControllerTest, StartFailuresAreLoggedAndUndone) {
    IoStatus held;
    // Holding this listener keeps the port taken for the "port taken" case.
    const TcpSocket holder = TcpSocket::Listen("127.0.0.1", 0, 0, held);
    ASSERT_TRUE(held.ok());
    const QString taken = QString::number(holder.LocalPort());

    struct Case {
        const char* name;
        QString databaseError;
        QString missingStream;
        quint16 port;
        QStringList lines;
        QStringList databaseCalls;
    };
    // A database error logs no stop lines and no close. Every later failure connects first, so it
    // closes and logs both stop lines.
    const QString open = "Open database " + DbPath();
    const QString connect = "connect " + DbPath();
    const QStringList stopped{"Closing database... ", "Server stopped."};
    const Case cases[] = {
        {"no database",
         "File not found: rmntx.mdb",
         "",
         0,
         {open, "Error File not found: rmntx.mdb"},
         {connect}},
        {"no certificate",
         "",
         "zeltasrv.der.crt",
         0,
         QStringList{open, "Error SSL certificate not found."} + stopped,
         {connect, "close"}},
        {"no key",
         "",
         "zeltasrv.der.key",
         0,
         QStringList{open, "Error SSL key not found."} + stopped,
         {connect, "close"}},
        {"port taken",
         "",
         "",
         holder.LocalPort(),
         QStringList{open, "Error cannot bind 127.0.0.1:" + taken + ": Address already in use"} +
             stopped,
         {connect, "close"}},
    };
    for (const Case& c : cases) {
        log = LogRecorder();
        calls.clear();
        databaseError = c.databaseError;
        // Erasing an empty name removes nothing, so only the certificate and key cases lose a
        // stream.
        streams.erase(c.missingStream);
        auto controller = Make(true, c.port);
        controller->Start(Folder());
        EXPECT_FALSE(controller->IsRunning()) << c.name;
        EXPECT_EQ(log.Messages(), c.lines) << c.name;
        // In every case the second log entry is the error.
        EXPECT_EQ(log.Entries()[1].kind, hletError) << c.name;
        EXPECT_EQ(calls.filter(QRegularExpression("^(connect|close)")), c.databaseCalls) << c.name;
        EXPECT_FALSE(calls.contains("timer 60000")) << c.name;
        EXPECT_EQ(calls.last(), "toolbar on") << c.name;
        EXPECT_TRUE(calls.contains("folder on")) << c.name;
        // Puts both names back so the next case finds them again.
        streams = {{"zeltasrv.der.crt", "c"}, {"zeltasrv.der.key", "k"}};
    }
}

TEST_F(ControllerTest, StopEndsTheListenerWithoutWaitingForAnIdleWorker) {
    // Dump level 1 logs the accepted connection, which shows when the idle client is being served.
    const test::DumpLevelGuard dump(1);  // to see when the connection has been accepted
    auto controller = Make(false, 0, 500);
    controller->Start(Folder());
    const quint16 port = controller->ActiveDaemon()->Port();
    QByteArray answer = "unset";
    std::atomic<bool> done{false};
    // The client sends nothing, so its worker waits out the 500 ms receive time-out.
    std::thread idle([&] {
        test::TestClient client(port, false);
        answer = client.ReadAll();
        done = true;
    });
    ASSERT_TRUE(log.WaitForCount(3));
    EXPECT_TRUE(log.Messages()[2].startsWith("Accepted connection from [127.0.0.1:"));

    controller->Stop();
    EXPECT_EQ(log.Messages().mid(3), QStringList({"Closing database... ", "Server stopped."}));
    // Stop has returned and logged while the worker still holds its idle connection.
    EXPECT_FALSE(done);  // the worker still holds its connection

    ASSERT_TRUE(test::WaitUntil([&] { return done.load(); }));
    idle.join();
    // The time-out closes the connection without an answer and logs a socket error as the sixth
    // line.
    EXPECT_EQ(answer, "");
    ASSERT_TRUE(log.WaitForCount(6));
    EXPECT_TRUE(
        QRegularExpression(R"(^\(1\)Socket error \[127\.0\.0\.1:\d+\]Connection timed out$)")
            .match(log.Messages()[5])
            .hasMatch());
}

TEST(DatabasePathTest, FolderSeparatorAndFileName) {
    const QString sep = QDir::separator();
    // The folder and rmntx.mdb are joined with the native separator, added only when the folder
    // lacks one. An empty folder gives the separator and the name alone.
    EXPECT_EQ(ServerController::DatabasePathFor(sep + "rx"), sep + "rx" + sep + "rmntx.mdb");
    EXPECT_EQ(ServerController::DatabasePathFor(sep + "rx" + sep), sep + "rx" + sep + "rmntx.mdb");
    EXPECT_EQ(ServerController::DatabasePathFor(""), sep + "rmntx.mdb");
}

}  // namespace
}  // namespace rxwi
