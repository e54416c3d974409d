/*
 * Runs the program in a fixed order: arguments, application, TLS library and settings, then the
 * update check and about-box values, then the window, the data module and the signal bridge, and
 * finally showing the window and running the event loop. The window reaches the update check, the
 * about box and the data module's info only through lambdas that capture these locals by
 * reference. Because locals declared first are destroyed last, they outlive everything wired to
 * them. In headless mode the log is echoed to standard output, and a failed start ends the
 * process.
 */
#include "program.h"

#include "about/dm_db_info.h"
#include "about/frm_about.h"
#include "about/upd_chk_settings.h"
#include "about/upd_chk_timer.h"
#include "server/server_controller.h"
#include "server/server_options.h"
#include "server/tls_library.h"
#include "shell/command_line.h"
#include "shell/frm_main.h"
#include "shell/ini_file.h"
#include "shell/termination_signals.h"
#include "storage/embedded_content.h"
#include "webapp/frm_dm.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <memory>

namespace {

// Example: "/opt/rxwi" becomes "/opt/rxwi/", so file names such as rxwi.ini can be appended
// directly.
QString ProgramFolderOf(const QString& applicationDir) {
    QString folder = QDir::toNativeSeparators(applicationDir);
    if (!folder.endsWith(QDir::separator())) {
        folder += QDir::separator();
    }
    return folder;
}

// Entries separate lines with CR LF; on a console each becomes a plain newline and the entry ends
// with one more. The flush lets a supervisor reading a pipe see each line at once.
void EchoToStandardOutput(const QString& entry) {
    QString text = entry;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::fputs(text.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}

}  // namespace

namespace rxwi {

int RunProgram(int argc, char* argv[], const ServerOptions& options, int receiveTimeoutMs) {
    const rxwi::CommandLine args = rxwi::ParseCommandLine(argc, argv);
    if (!args.error.isEmpty() || args.help) {
        std::fputs(rxwi::CommandLineUsage().toUtf8().constData(), args.help ? stdout : stderr);
        if (!args.help) {
            std::fprintf(stderr, "%s\n", args.error.toUtf8().constData());
        }
        // The exit code is 0 after --help, with the usage on stdout, and 2 after a parse error,
        // with the usage and the error on stderr.
        return args.help ? 0 : 2;
    }
    if (args.headless) {
        // The platform has to be chosen before QApplication is constructed, so that headless runs
        // need no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    QApplication app(argc, argv);
    const QString programFolder = ProgramFolderOf(QCoreApplication::applicationDirPath());
    rxwi::TlsLibrary tls(programFolder);
    rxwi::IniFile settings(programFolder + QStringLiteral("rxwi.ini"));
    QApplication::setApplicationName(QLatin1String(rxwi::kApplicationTitle));
    QApplication::setApplicationVersion(QStringLiteral(RXWI_PROGRAM_VERSION));

    // The update check outlives the window and the data module that it is wired to.
    rxwi::TObjUpdChkTimer UpdChkTimer(
        rxwi::MakeUpdChkSettings(
            settings.ReadString(rxwi::kUpdChkSection, rxwi::kUpdChkHostKey, QString()),
            settings.ReadString(rxwi::kUpdChkSection, rxwi::kUpdChkProjectKeyKey, QString())),
        QStringLiteral(RXWI_PROGRAM_VERSION));
    rxwi::AboutBoxValues aboutValues;
    aboutValues.Slogan = QLatin1String(rxwi::kApplicationTitle);
    aboutValues.ProgramVersion = QStringLiteral(RXWI_PROGRAM_VERSION);
    aboutValues.SiteURL = settings.ReadString(rxwi::kAboutSection, rxwi::kAboutSiteURLKey,
                                              QString::fromUtf8(rxwi::kDefaultAboutSiteURL));
    aboutValues.Notice = settings.ReadString(rxwi::kAboutSection, rxwi::kAboutNoticeKey,
                                             QString::fromUtf8(rxwi::kDefaultAboutNotice));
    std::unique_ptr<rxwi::TDMDBInfo> dmDBInfo;  // DBInfo of the data module, once it exists
    QWidget* aboutOwner = nullptr;              // the main window, once it exists

    rxwi::MainWindowSetup setup;
    setup.ProgramFolder = programFolder;
    setup.ProgramVersion = QStringLiteral(RXWI_PROGRAM_VERSION);
    setup.Settings = &settings;
    setup.Tls = &tls;
    setup.StorageBytes = rxwi::EmbeddedStorageBytes();
    setup.Options = options;
    setup.Listener = rxwi::ListenerSettings::ForProgram(setup.Options);
    setup.Listener.receiveTimeoutMs = receiveTimeoutMs;
    // A negative port leaves the listener's own port in place.
    if (args.port >= 0) {
        setup.Listener.port = static_cast<quint16>(args.port);
    }
    setup.Headless = args.headless;
    setup.ShowAboutBox = [&] { rxwi::ShowAboutBox(aboutOwner, aboutValues, &UpdChkTimer); };
    // Dereferences dmDBInfo, so it may run only after the data module is created below.
    setup.UpdChkAttachDB = [&] { UpdChkTimer.UpdChkAttachDB(*dmDBInfo); };
    setup.UpdChkDetachDB = [&] { UpdChkTimer.UpdChkDetachDB(); };
    if (args.headless) {
        // Nobody is there to dismiss a box: a message becomes a log line.
        setup.ShowMessage = [](const QString& text) { EchoToStandardOutput(text); };
    }

    rxwi::TfrmMain frmMain(setup);
    aboutOwner = &frmMain;
    if (args.headless) {
        QObject::connect(&frmMain.Log(), &rxwi::LogText::EntryAdded, &EchoToStandardOutput);
        // Lines logged while the window was being created came before this connection, so the text
        // so far is echoed once here.
        EchoToStandardOutput(frmMain.Log().Text());
    }
    rxwi::TDM dm(setup.Options);
    dmDBInfo = std::make_unique<rxwi::TDMDBInfo>(dm);
    frmMain.AttachDataModule(&dm);
    UpdChkTimer.UpdChkDetachDB();  // points the check at its stand-in record and starts it

    rxwi::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &rxwi::TerminationSignals::terminationRequested, &frmMain,
                     &QWidget::close);

    frmMain.show();
    // Showing the window runs the auto start. In headless mode, a server still stopped after that
    // ends the run with exit code 1.
    if (args.headless && !frmMain.Server()->IsRunning()) {
        // A service that cannot serve says so to its supervisor instead of idling.
        frmMain.close();
        return 1;
    }
    return QApplication::exec();
}

}  // namespace rxwi
