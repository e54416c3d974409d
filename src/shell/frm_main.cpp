/*
 * The main window of the server program: a toolbar with start, stop, clear-log and about buttons,
 * a field for the Remontix folder, and a read-only log view. The constructor loads the embedded
 * resource streams, takes the program icon from them, builds the controls, feeds the log view from
 * LogText's signals unless headless, and runs FormCreate, which logs the TLS library's state and
 * enables Start only when TLS is loaded. AttachDataModule creates the ServerController with hooks
 * into the data module, the streams and the controls; before it runs, Start and Stop do nothing.
 * The first show may start the server; closing stops it and saves the folder.
 */
#include "frm_main.h"

#include "server/r_str.h"
#include "server/server_controller.h"
#include "server/tls_library.h"
#include "shell/ini_file.h"
#include "shell/toolbar_images.h"
#include "webapp/database_password.h"
#include "webapp/database_settings.h"
#include "webapp/dispatcher.h"
#include "webapp/frm_dm.h"

#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace rxwi {
namespace {

// RX/Path holds the folder field's text; Cfg/AutoStart asks for a start when the window is first
// shown.
const QString kSectionRX = QStringLiteral("RX");
const QString kKeyPath = QStringLiteral("Path");
const QString kSectionCfg = QStringLiteral("Cfg");
const QString kKeyAutoStart = QStringLiteral("AutoStart");

constexpr int kClientWidth = 974;
constexpr int kClientHeight = 388;
constexpr int kToolbarHeight = 26;
constexpr int kFolderEditWidth = 494;
constexpr int kLogFontPixels = 13;

// How the database is reached; read at every server start.
DatabaseSettings ReadDatabaseSettings(const IniFile& ini) {
    DatabaseSettings settings;
    settings.Engine = ParseDatabaseEngine(ini.ReadString(kSectionRX, "DatabaseEngine", ""));
    const QString odbc = ini.ReadString(kSectionRX, "OdbcConnectionString", "");
    // An empty connection string keeps the default that DatabaseSettings already holds instead of
    // overwriting it with an empty text.
    if (!odbc.isEmpty()) {
        settings.OdbcConnectionString = odbc;
    }
    settings.DatabasePassword =
        ReadDatabasePassword(ini.ReadString(kSectionRX, "DatabasePasswordFile", ""));
    return settings;
}

// The site icon doubles as the program's icon (window, task bar, about box).
QIcon IconFromStorage(TzeltaStreamsStorage& storage) {
    std::string bytes;
    QIcon icon;
    // A missing stream gives a null icon; otherwise each image in the ico file adds one size to
    // the icon.
    if (!storage.FindStream("favicon.ico", bytes)) {
        return icon;
    }
    QByteArray data = QByteArray::fromStdString(bytes);
    QBuffer buffer(&data);
    QImageReader reader(&buffer, "ico");
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

QFont LogFont() {
    QFont font(QStringLiteral("Lucida Console"));
    font.setPixelSize(kLogFontPixels);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // QFontInfo reports the font actually matched, so when the named font is missing or not
    // fixed-pitch the system fixed font is used at the same pixel size.
    if (!QFontInfo(font).fixedPitch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(kLogFontPixels);
    }
    return font;
}

}  // namespace

TfrmMain::TfrmMain(MainWindowSetup setup, QWidget* parent)
    : QMainWindow(parent), setup_(std::move(setup)), log_(setup_.Clock) {
    // A caller may supply its own ShowMessage; the default shows a message box over this window.
    if (!setup_.ShowMessage) {
        setup_.ShowMessage = [this](const QString& text) {
            QMessageBox::information(this, QApplication::applicationDisplayName(), text);
        };
    }
    // The storage is filled before the window's own creation handler runs.
    tSS_.ReadDataStreams(setup_.StorageBytes);
    // The icon comes from the streams, so ReadDataStreams must run first.
    QApplication::setWindowIcon(IconFromStorage(tSS_));
    CreateControls();
    // Headless, mLog is still created but receives no entries.
    if (!setup_.Headless) {
        FollowLog();
    }
    // Runs last because it needs both the controls and the streams.
    FormCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::CreateControls() {
    setWindowTitle(QStringLiteral("Remontix Web interface server"));

    tbl = addToolBar(QStringLiteral("tbl"));
    tbl->setObjectName(QStringLiteral("tbl"));
    tbl->setMovable(false);
    tbl->setFloatable(false);
    tbl->setFixedHeight(kToolbarHeight);
    tbl->setToolButtonStyle(Qt::ToolButtonIconOnly);

    // btStart and btStop form a group of check buttons in which both may be up.
    auto* group = new QActionGroup(this);
    // Checking one button unchecks the other, yet clicking the checked one may uncheck it and
    // leave both up; SetStartDown sets the pair again.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    btStart = tbl->addAction(MakeToolbarImage(imgStart), QString());
    btStart->setObjectName(QStringLiteral("btStart"));
    btStart->setToolTip(QStringLiteral("Запустить сервер"));
    btStart->setCheckable(true);
    group->addAction(btStart);
    btStop = tbl->addAction(MakeToolbarImage(imgStop), QString());
    btStop->setObjectName(QStringLiteral("btStop"));
    btStop->setToolTip(QStringLiteral("Остановить сервер"));
    btStop->setCheckable(true);
    // Stop starts down, since no server runs yet.
    btStop->setChecked(true);
    group->addAction(btStop);
    tbl->addSeparator();  // tbSpr1
    btClearLog = tbl->addAction(MakeToolbarImage(imgClearLog), QString());
    btClearLog->setObjectName(QStringLiteral("btClearLog"));
    btClearLog->setToolTip(QStringLiteral("Очистить лог"));
    tbl->addSeparator();  // tbSpr2
    btInfo = tbl->addAction(MakeToolbarImage(imgAbout), QString());
    btInfo->setObjectName(QStringLiteral("btInfo"));
    btInfo->setToolTip(QStringLiteral("О программе..."));

    connect(btStart, &QAction::triggered, this, [this] { btStartClick(); });
    connect(btStop, &QAction::triggered, this, [this] { btStopClick(); });
    connect(btClearLog, &QAction::triggered, this, [this] { btClearLogClick(); });
    connect(btInfo, &QAction::triggered, this, [this] { btInfoClick(); });

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateFolderPanel());

    mLog = new QPlainTextEdit(central);
    mLog->setObjectName(QStringLiteral("mLog"));
    mLog->setReadOnly(true);
    mLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    mLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mLog->setFont(LogFont());
    layout->addWidget(mLog, 1);
    setCentralWidget(central);

    resize(kClientWidth, kClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // frameGeometry includes the title bar and borders, so the whole window is centred on the
        // primary screen's available area.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

QWidget* TfrmMain::CreateFolderPanel() {
    pnl = new QWidget(this);
    pnl->setObjectName(QStringLiteral("pnl"));
    auto* layout = new QHBoxLayout(pnl);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    lbRXPath = new QLabel(QStringLiteral(" Папка Remontix: "), pnl);
    lbRXPath->setObjectName(QStringLiteral("lbRXPath"));
    lbRXPath->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    layout->addWidget(lbRXPath);

    // This default text is replaced by FormCreate with the stored path or the program folder.
    deRXPath = new QLineEdit(QStringLiteral("C:\\Remontix"), pnl);
    deRXPath->setObjectName(QStringLiteral("deRXPath"));
    deRXPath->setFixedWidth(kFolderEditWidth);
    layout->addWidget(deRXPath);

    deRXPathButton = new QToolButton(pnl);
    deRXPathButton->setObjectName(QStringLiteral("deRXPathButton"));
    deRXPathButton->setText(QStringLiteral("..."));
    connect(deRXPathButton, &QToolButton::clicked, this, &TfrmMain::ChooseFolder);
    layout->addWidget(deRXPathButton);
    layout->addStretch(1);
    lbRXPath->setBuddy(deRXPath);
    return pnl;
}

void TfrmMain::ChooseFolder() {
    // The dialog lists no hidden folders (they are shown only when asked for).
    const QString folder = QFileDialog::getExistingDirectory(
        this, lbRXPath->text().trimmed(), deRXPath->text(), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty()) {
        deRXPath->setText(QDir::toNativeSeparators(folder));
    }
}

void TfrmMain::FollowLog() {
    connect(&log_, &LogText::EntryAppended, mLog,
            [this](const QString& entry) { mLog->appendPlainText(entry); });
    // Used when the whole log text is replaced; the scroll bar is moved to the top and then to its
    // maximum, leaving the view at the newest entry.
    connect(&log_, &LogText::TextReplaced, mLog, [this](const QString& text) {
        mLog->setPlainText(text);
        QScrollBar* bar = mLog->verticalScrollBar();
        bar->setValue(0);
        bar->setValue(bar->maximum());
    });
}

void TfrmMain::AddLog(TLogEventType kind, const QString& msg, const QStringList* details) {
    log_.AddLog(kind, msg, details);
}

void TfrmMain::FormCreate() {
    // Each stream of type trstFile shows the message once, so several such streams show it several
    // times.
    for (int i = 0; i < tSS_.StreamsCount(); ++i) {
        if (tSS_.GetResStrm(i).StrmType == trstFile) {
            setup_.ShowMessage(QStringLiteral("Stream mapped to file."));
        }
    }

    // setup_.Tls must not be null.
    const TlsLibrary& tls = *setup_.Tls;
    AddLog(hletInfo,
           QLatin1String(kApplicationTitle) + QStringLiteral(", ver.") + setup_.ProgramVersion);
    AddLog(hletInfo, QStringLiteral("SSL implementation: ") + tls.ImplementationName());
    AddLog(hletInfo, QStringLiteral("SSL lib.: ") + tls.SslPath() + QStringLiteral(" (or ") +
                         tls.AltSslName() + QStringLiteral(")"));
    AddLog(hletInfo, QStringLiteral("SSL util lib.: ") + tls.CryptoPath());
    // The TLS library's version is logged whenever it loaded, even without the crypto library; the
    // crypto version and the rs006 line only when both loaded.
    if (tls.SslLoaded()) {
        AddLog(hletInfo, QStringLiteral("SSL lib. ver. ") + tls.SslVersion());
    } else {
        AddLog(hletError, QStringLiteral("SSL lib. not loaded"));
    }
    if (tls.Loaded()) {
        AddLog(hletInfo, QStringLiteral("SSL util lib. ver. ") + tls.CryptoVersion());
        AddLog(hletInfo, RStr(rs006));
    } else {
        AddLog(hletError, QStringLiteral("SSL util lib. not loaded"));
    }

    // With no stored path the field shows the program folder.
    deRXPath->setText(setup_.Settings->ReadString(kSectionRX, kKeyPath, setup_.ProgramFolder));
    // Without TLS, Start stays disabled, which also blocks the automatic start because FormShow
    // checks isEnabled.
    btStart->setEnabled(tls.Loaded());
}

void TfrmMain::AttachDataModule(TDM* dm) {
    ServerHooks hooks;
    hooks.ConnectDatabase = [this, dm](const QString& path) {
        // The database settings are read again at every connect, so changed settings apply at the
        // next server start.
        dm->ConnectDatabase(path, ReadDatabaseSettings(*setup_.Settings));
    };
    hooks.CloseDatabase = [dm] { dm->CloseDatabase(); };
    hooks.StartSessionTimer = [dm](int intervalMs) { dm->StartSessionTimer(intervalMs); };
    hooks.StopSessionTimer = [dm] { dm->StopSessionTimer(); };
    hooks.UpdChkAttachDB = setup_.UpdChkAttachDB;
    hooks.UpdChkDetachDB = setup_.UpdChkDetachDB;
    // A missing stream gives nullopt; a found one is copied into a new QByteArray.
    hooks.FindStream = [this](const QString& name) -> std::optional<QByteArray> {
        std::string content;
        if (!tSS_.FindStream(name.toStdString(), content)) {
            return std::nullopt;
        }
        return QByteArray::fromStdString(content);
    };
    // A new request handler is made for each start, with the folder given to Start; dm must stay
    // alive as long as server_.
    hooks.MakeRequestHandler = [this, dm](const QString& remontixFolder) {
        WebAppContext context;
        context.Options = setup_.Options;
        context.ProgramVersion = setup_.ProgramVersion;
        context.FindStream = [this](const std::string& name, QByteArray& content) {
            std::string bytes;
            if (!tSS_.FindStream(name, bytes)) {
                return false;
            }
            content = QByteArray::fromStdString(bytes);
            return true;
        };
        context.RunDbOperation = [dm](SyncCaller& sender, TDbOperation op, const QVariant& value) {
            return dm->RunDbOperation(sender, op, value);
        };
        context.RemontixFolder = remontixFolder;
        return MakeRequestHandler(std::move(context));
    };
    hooks.SetToolbarEnabled = [this](bool enabled) { tbl->setEnabled(enabled); };
    // Only one button of the pair is checked; the action group unchecks the other.
    hooks.SetStartDown = [this](bool startDown) {
        (startDown ? btStart : btStop)->setChecked(true);
    };
    hooks.SetFolderEnabled = [this](bool enabled) {
        lbRXPath->setEnabled(enabled);
        deRXPath->setEnabled(enabled);
        deRXPathButton->setEnabled(enabled);
    };
    // server_ exists only after this call; until then btStartClick and btStopClick do nothing and
    // ListeningPort returns 0.
    server_ = std::make_unique<ServerController>(setup_.Options, setup_.Listener, setup_.Tls,
                                                 log_.Routine(), TRequestEvent(), std::move(hooks));
}

quint16 TfrmMain::ListeningPort() const {
    // Gives 0 when there is no controller or no active daemon, as when the server is stopped.
    const THTTPS_Daemon* daemon = server_ ? server_->ActiveDaemon() : nullptr;
    return daemon ? daemon->Port() : 0;
}

void TfrmMain::btStartClick() {
    if (server_) {
        server_->Start(deRXPath->text());
    }
}

void TfrmMain::btStopClick() {
    if (server_) {
        server_->Stop();
    }
}

void TfrmMain::btClearLogClick() {
    log_.Clear();
}

void TfrmMain::btInfoClick() {
    if (setup_.ShowAboutBox) {
        setup_.ShowAboutBox();
    }
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // shown_ limits FormShow to the first show, so restoring a minimised window starts nothing.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TfrmMain::FormShow() {
    // Headless, the server always starts regardless of AutoStart; no start happens when Start is
    // disabled or the server already runs.
    const bool autoStart =
        setup_.Headless || setup_.Settings->ReadBool(kSectionCfg, kKeyAutoStart, false);
    if (!autoStart || !btStart->isEnabled() || (server_ && server_->IsRunning())) {
        return;
    }
    AddLog(hletInfo, QStringLiteral("Auto start enabled..."));
    btStartClick();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // FormClose runs before the base handler, which accepts the event, so the server is stopped
    // and the path saved on every close.
    FormClose();
    QMainWindow::closeEvent(event);
}

void TfrmMain::FormClose() {
    btStopClick();
    // WriteString returns an error text, empty on success; a failure is only logged and does not
    // stop the close.
    const QString error = setup_.Settings->WriteString(kSectionRX, kKeyPath, deRXPath->text());
    if (!error.isEmpty()) {
        AddLog(hletWarning, error);
    }
}

}  // namespace rxwi
