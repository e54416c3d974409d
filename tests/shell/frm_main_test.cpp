// The main window on the offscreen platform: start-up lines, settings, button states, closing.
#include "shell/frm_main.h"
#include "demo_database.h"
#include "server/server_controller.h"
#include "server/tls_library.h"
#include "shell/ini_file.h"
#include "storage/embedded_content.h"
#include "webapp/frm_dm.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

// PrintTo has to sit in QString's namespace so that gtest finds it through argument-dependent
// lookup.
QT_BEGIN_NAMESPACE
// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace rxwi {
namespace {

// Compared literally with the version text of the first start-up line.
const QString kVersion = QStringLiteral("2023.10.18.1026");

// Which TLS libraries CopyLibraries places in the program folder: both, only the util library, or
// none.
enum class Libraries { Both, CryptoOnly, None };

// A program folder of its own (with the TLS libraries the case asks for), its settings file,
// a demo Remontix folder, and the window with its data module.
class MainWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        remontix_ = dir_.filePath(QStringLiteral("remontix"));
        ASSERT_TRUE(QDir().mkpath(remontix_));
        // The demo database goes into the remontix subfolder, which the written settings point at.
        MakeDemoDatabase(remontix_ + QStringLiteral("/rmntx.mdb"), 10);
        NewProgramFolder();
    }

    // A library once loaded stays known to the process under its path, so every case that
    // loads libraries gets a program folder of its own.
    void NewProgramFolder() {
        // The counter gives program1, program2 and so on. The trailing separator lets file names
        // be appended directly.
        programFolder_ =
            dir_.filePath(QStringLiteral("program%1").arg(++folders_)) + QDir::separator();
        ASSERT_TRUE(QDir().mkpath(programFolder_));
    }

    void TearDown() override {
        // Stops any running server before the members are destroyed. Cases that reset window_
        // themselves leave it null, and this is skipped.
        if (window_) {
            window_->btStopClick();
        }
    }

    // Must run before Create, because the IniFile reads the file when the window is built.
    void WriteSettings(const QByteArray& text) {
        QFile file(programFolder_ + QStringLiteral("rxwi.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    void CopyLibraries(Libraries libraries) {
        // Copies from the build's binary folder. CryptoOnly leaves out the SSL library, so the TLS
        // library still cannot be used.
        const QString bin = QStringLiteral(RXWI_BIN_DIR "/");
        if (libraries != Libraries::None) {
            ASSERT_TRUE(QFile::copy(bin + "libcrypto.so.3", programFolder_ + "libcrypto.so.3"));
        }
        if (libraries == Libraries::Both) {
            ASSERT_TRUE(QFile::copy(bin + "libssl.so.3", programFolder_ + "libssl.so.3"));
        }
    }

    // Builds the window as the program does; settingsPath defaults to the program folder's.
    void Create(Libraries libraries, const QString& settingsPath = QString(),
                std::span<const unsigned char> storage = EmbeddedStorageBytes(),
                bool headless = false) {
        CopyLibraries(libraries);
        // The TlsLibrary looks in the program folder, so it sees only the files CopyLibraries put
        // there.
        tls_ = std::make_unique<TlsLibrary>(programFolder_);
        settings_ = std::make_unique<IniFile>(
            settingsPath.isEmpty() ? programFolder_ + QStringLiteral("rxwi.ini") : settingsPath);
        MainWindowSetup setup;
        setup.ProgramFolder = programFolder_;
        setup.ProgramVersion = kVersion;
        setup.Settings = settings_.get();
        setup.Tls = tls_.get();
        setup.StorageBytes = storage;
        setup.Headless = headless;
        setup.Listener.bindAddress = QStringLiteral("127.0.0.1");
        // Port 0 lets the system choose a free port, and ListeningPort reports the one in use.
        setup.Listener.port = 0;
        setup.Listener.receiveTimeoutMs = 2000;
        setup.Listener.acceptPollMs = 50;
        setup.ShowMessage = [this](const QString& text) { messages_ << text; };
        // A fixed clock makes every log stamp the same known text.
        setup.Clock = [] { return QDateTime(QDate(2024, 2, 3), QTime(9, 5)); };
        window_ = std::make_unique<TfrmMain>(setup);
        dm_ = std::make_unique<TDM>(setup.Options);
        window_->AttachDataModule(dm_.get());
    }

    QStringList LogLines() const {
        QString text = window_->Log().Text();
        // An empty log gives no lines instead of one empty line.
        return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
    }

    bool Running() const { return window_->Server()->IsRunning(); }

    // Button and folder states as one comparable text.
    QString States() const {
        // Each state prints as 0 or 1, so the text can be compared with kStopped and kRunning.
        return QStringLiteral("start=%1 stop=%2 toolbar=%3 folder=%4")
            .arg(window_->btStart->isChecked())
            .arg(window_->btStop->isChecked())
            .arg(window_->tbl->isEnabled())
            .arg(window_->deRXPath->isEnabled() && window_->lbRXPath->isEnabled());
    }

    QTemporaryDir dir_;
    int folders_ = 0;
    QString programFolder_;
    QString remontix_;
    QStringList messages_;
    std::unique_ptr<TlsLibrary> tls_;
    std::unique_ptr<IniFile> settings_;
    std::unique_ptr<TfrmMain> window_;
    std::unique_ptr<TDM> dm_;
};

// Stopped: Stop is down and the folder editor is usable. Running: Start is down and the folder is
// locked. The toolbar stays enabled in both.
const QString kStopped = QStringLiteral("start=0 stop=1 toolbar=1 folder=1");
const QString kRunning = QStringLiteral("start=1 stop=0 toolbar=1 folder=0");

TEST_F(MainWindowTest, StartupLinesWithBothLibraries) {
    Create(Libraries::Both);
    const QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 7) << lines.join('\n').toStdString();
    const QString stamp = QStringLiteral("03.02.24 09:05 [i] ");
    EXPECT_EQ(lines[0], stamp + "Remontix Web interface HTTPS server, ver." + kVersion);
    EXPECT_EQ(lines[1], stamp + "SSL implementation: OpenSSL");
    // The SSL line names the copied versioned file and, in parentheses, the unversioned fallback
    // name.
    EXPECT_EQ(lines[2], stamp + "SSL lib.: " + programFolder_ + "libssl.so.3 (or libssl.so)");
    EXPECT_EQ(lines[3], stamp + "SSL util lib.: " + programFolder_ + "libcrypto.so.3");
    // Only the major version 3 is fixed. The rest depends on the libraries in the build.
    EXPECT_TRUE(lines[4].startsWith(stamp + "SSL lib. ver. 3.")) << lines[4].toStdString();
    EXPECT_TRUE(lines[5].startsWith(stamp + "SSL util lib. ver. 3.")) << lines[5].toStdString();
    EXPECT_EQ(lines[6], stamp + "Ready to start.");
    EXPECT_TRUE(window_->btStart->isEnabled());
    EXPECT_EQ(States(), kStopped);
    EXPECT_TRUE(messages_.isEmpty());  // no entry of the shipped storage is mapped to a file
    // The shipped site icon is the program's icon, in all its sizes.
    EXPECT_GE(QApplication::windowIcon().availableSizes().size(), 5);
}

TEST_F(MainWindowTest, EveryEntryMappedToAFileIsReportedOnce) {
    // Four entries, two of them of type trstFile with a file name. Only those two should each
    // raise one message, while all four entries stay in the storage.
    TzeltaStreamsStorage storage;
    for (TzeltaResStrmType type : {trstFile, trstSame, trstFile, trstCompessed}) {
        TzeltaResStrm entry = storage.GetResStrm(storage.AddStream());
        entry.StrmType = type;
        entry.FileName = type == trstFile ? "/nowhere/file.htm" : "";
        storage.SetResStrm(storage.StreamsCount() - 1, entry);
    }
    std::string bytes;
    storage.WriteDataStreams(bytes);
    // Reinterprets the written bytes as the unsigned span that Create passes on as StorageBytes.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    Create(Libraries::Both, QString(), {data, bytes.size()});
    EXPECT_EQ(messages_, QStringList({"Stream mapped to file.", "Stream mapped to file."}));
    EXPECT_EQ(window_->tSS().StreamsCount(), 4);
}

TEST_F(MainWindowTest, StartupLinesWithoutTheTlsLibrary) {
    // Missing libssl and missing both libraries give the same six lines: the two version lines
    // become error lines and Start is disabled.
    for (Libraries libraries : {Libraries::CryptoOnly, Libraries::None}) {
        SCOPED_TRACE(static_cast<int>(libraries));
        NewProgramFolder();
        Create(libraries);
        const QStringList lines = LogLines();
        ASSERT_EQ(lines.size(), 6) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[1].endsWith("SSL implementation: No TLS"));
        EXPECT_EQ(lines[4], "03.02.24 09:05 [e] SSL lib. not loaded");
        EXPECT_EQ(lines[5], "03.02.24 09:05 [e] SSL util lib. not loaded");
        EXPECT_FALSE(window_->btStart->isEnabled());
        // Destroys the window before the next iteration builds a new one. TearDown then finds it
        // null.
        window_.reset();
    }
}

TEST_F(MainWindowTest, FirstRunWithoutSettingsFile) {
    Create(Libraries::Both);
    // With no settings file, the folder field falls back to the program folder, and closing the
    // window writes it under [RX] Path.
    EXPECT_EQ(window_->deRXPath->text(), programFolder_);
    window_->show();
    EXPECT_FALSE(Running());
    EXPECT_FALSE(window_->Log().Text().contains("Auto start enabled..."));
    window_->close();
    IniFile written(programFolder_ + QStringLiteral("rxwi.ini"));
    EXPECT_EQ(written.ReadString("RX", "Path", "missing"), programFolder_);
}

TEST_F(MainWindowTest, AutoStartOnlyForOneWithTheLibraries) {
    struct Case {
        QByteArray value;
        Libraries libraries;
        bool starts;
    };
    // Only a nonzero number starts the server: "true" and an empty value do not count, "10" does,
    // and even "1" does nothing without the libraries.
    const Case cases[] = {
        {"0", Libraries::Both, false}, {"true", Libraries::Both, false},
        {"", Libraries::Both, false},  {"1", Libraries::None, false},
        {"1", Libraries::Both, true},  {"10", Libraries::Both, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        NewProgramFolder();
        WriteSettings("[RX]\nPath=" + remontix_.toUtf8() + "\n[Cfg]\nAutoStart=" + c.value + "\n");
        Create(c.libraries);
        EXPECT_EQ(window_->deRXPath->text(), remontix_);
        window_->show();
        EXPECT_EQ(Running(), c.starts);
        EXPECT_EQ(window_->Log().Text().contains("[i] Auto start enabled..."), c.starts);
        EXPECT_EQ(States(), c.starts ? kRunning : kStopped);
        // Stops the server before the window is destroyed, so no listener outlives the iteration.
        window_->btStopClick();
        window_.reset();
    }
}

TEST_F(MainWindowTest, ButtonsThroughStartStopAndRepeatedClicks) {
    WriteSettings("[RX]\nPath=" + remontix_.toUtf8() + "\n");
    Create(Libraries::Both);

    window_->btStart->trigger();
    ASSERT_TRUE(Running());
    EXPECT_EQ(States(), kRunning);
    EXPECT_TRUE(LogLines().last().endsWith(
        QStringLiteral("Server started. HTTPS mode, port %1.").arg(window_->ListeningPort())));

    // A click on the button that is down runs the start again: the button stays down and
    // nothing else happens.
    const qsizetype linesBefore = LogLines().size();
    window_->btStart->trigger();
    EXPECT_TRUE(Running());
    EXPECT_EQ(States(), kRunning);
    EXPECT_EQ(LogLines().size(), linesBefore);

    // Stopping writes the closing line, then the stopped line, as the last two log lines.
    window_->btStop->trigger();
    EXPECT_FALSE(Running());
    EXPECT_EQ(States(), kStopped);
    const QStringList lines = LogLines();
    EXPECT_TRUE(lines[lines.size() - 2].endsWith("[i] Closing database... "));
    EXPECT_TRUE(lines.last().endsWith("[i] Server stopped."));

    // A second Stop click leaves the states alone and adds no log line.
    window_->btStop->trigger();
    EXPECT_EQ(States(), kStopped);
    EXPECT_EQ(LogLines().size(), lines.size());
}

TEST_F(MainWindowTest, FailedStartLeavesTheWindowStopped) {
    // The folder does not exist, so opening the database fails. The window falls back to the
    // stopped state, with the open line followed by an error line.
    WriteSettings("[RX]\nPath=" + dir_.filePath("no-such-folder").toUtf8() + "\n");
    Create(Libraries::Both);
    window_->btStart->trigger();
    EXPECT_FALSE(Running());
    EXPECT_EQ(States(), kStopped);
    const QStringList lines = LogLines();
    EXPECT_TRUE(lines[lines.size() - 2].contains("[i] Open database "));
    EXPECT_TRUE(lines.last().contains("[e] Error ")) << lines.last().toStdString();
}

TEST_F(MainWindowTest, ClosingWhileRunningStopsBeforeTheFolderIsSaved) {
    // A settings file that cannot be written shows where the save comes: its warning line
    // follows the stop lines.
    WriteSettings("[RX]\nPath=" + remontix_.toUtf8() + "\n");
    QFile::copy(programFolder_ + "rxwi.ini", dir_.filePath("settings.ini"));
    const QString unwritable = dir_.filePath("missing-folder/rxwi.ini");
    // The settings path lies in a folder that does not exist, so nothing is read from it and the
    // folder field is filled in by hand.
    Create(Libraries::Both, unwritable);
    window_->deRXPath->setText(remontix_);
    window_->btStartClick();
    ASSERT_TRUE(Running());
    window_->close();
    EXPECT_FALSE(Running());
    const QStringList lines = LogLines();
    ASSERT_GE(lines.size(), 3);
    // The order is the stop lines first, then the failed save, which shows the server stops before
    // the folder is written.
    EXPECT_TRUE(lines[lines.size() - 3].endsWith("[i] Closing database... "));
    EXPECT_TRUE(lines[lines.size() - 2].endsWith("[i] Server stopped."));
    EXPECT_TRUE(lines.last().contains("[w] Cannot write settings file " + unwritable));
}

TEST_F(MainWindowTest, HeadlessStartsWithoutAutoStartAndLeavesTheMemoEmpty) {
    WriteSettings("[RX]\nPath=" + remontix_.toUtf8() + "\n");
    // In headless mode the server starts although the settings have no AutoStart key. The log text
    // fills while the memo on screen stays empty.
    Create(Libraries::Both, QString(), EmbeddedStorageBytes(), /*headless=*/true);
    window_->show();
    EXPECT_TRUE(Running());
    EXPECT_TRUE(window_->Log().Text().contains("[i] Auto start enabled..."));
    EXPECT_TRUE(window_->mLog->toPlainText().isEmpty());
}

TEST_F(MainWindowTest, ClearingTheLogWhileRunning) {
    WriteSettings("[RX]\nPath=" + remontix_.toUtf8() + "\n");
    Create(Libraries::Both);
    window_->btStartClick();
    ASSERT_TRUE(Running());
    // Clearing empties both the memo and the log text, while the server keeps running.
    window_->btClearLog->trigger();
    EXPECT_TRUE(window_->mLog->toPlainText().isEmpty());
    EXPECT_TRUE(window_->Log().Text().isEmpty());

    // A request over TLS logs its line as the first line of the new text.
    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), window_->ListeningPort());
    ASSERT_TRUE(client.waitForConnected(5000));
    client.write("GET / HTTP/1.0\r\n\r\n");  // plain text on the TLS port: a handshake failure
    QDeadlineTimer deadline(10000);
    // Pumps events for up to 10 s so the handshake warning can reach the log.
    while (window_->Log().Text().isEmpty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("03.02.24 09:05 [w] Error while accepting SSL connection"));
    // The memo shows the same single line as the log text.
    EXPECT_EQ(window_->mLog->toPlainText(), lines[0]);
}

}  // namespace
}  // namespace rxwi
