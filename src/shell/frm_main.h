// TfrmMain: the program's one window. It holds the log, the Remontix folder, the embedded
// content storage tSS and the buttons that start and stop the server.
#pragma once

#include "server/https_daemon.h"
#include "server/server_options.h"
#include "shell/log_text.h"
#include "storage/zelta_streams_storage.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <span>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolBar;
class QToolButton;
class QWidget;

namespace rxwi {

// The application title: task bar and first log line.
inline constexpr char kApplicationTitle[] = "Remontix Web interface HTTPS server";

class IniFile;
class ServerController;
class TDM;
class TlsLibrary;

// What the window is built from. Everything referenced must outlive the window.
struct MainWindowSetup {
    QString ProgramFolder;   // with a trailing separator
    QString ProgramVersion;  // four numbers joined by "."
    IniFile* Settings = nullptr;
    const TlsLibrary* Tls = nullptr;
    // The persisted storage bytes that tSS is filled from.
    std::span<const unsigned char> StorageBytes;
    ServerOptions Options;
    ListenerSettings Listener;
    // Headless: start the server when shown whatever "AutoStart" says, and keep the log out of
    // the memo that nobody sees (laying out every line there costs the server CPU).
    bool Headless = false;
    // Shows a message and waits until it is dismissed; the default is a message box.
    std::function<void(const QString& text)> ShowMessage;
    // Shows the about box and waits until it is closed.
    std::function<void()> ShowAboutBox;
    // The update check's hold on the open database: taken at server start, given back at stop.
    std::function<void()> UpdChkAttachDB;
    std::function<void()> UpdChkDetachDB;
    // Local time for the log's time stamps.
    LogText::Clock Clock = &QDateTime::currentDateTime;
};

// The main window. Its creation runs FormCreate (storage warnings, start-up log lines, the
// folder from the settings); AttachDataModule wires the server to the data module; showing it
// runs FormShow (auto start); closing it runs FormClose (stop, save the folder).
// GUI thread only.
class TfrmMain : public QMainWindow {
    Q_OBJECT
  public:
    explicit TfrmMain(MainWindowSetup setup, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Wires the server start and stop to the data module; call once, after construction.
    void AttachDataModule(TDM* dm);

    // The log routine (AddLog) and the log's text.
    void AddLog(TLogEventType kind, const QString& msg, const QStringList* details = nullptr);
    LogText& Log() { return log_; }

    // Event handlers, public so that tests and the headless front end can run them.
    void btStartClick();
    void btStopClick();
    void btClearLogClick();
    void btInfoClick();

    const TzeltaStreamsStorage& tSS() const { return tSS_; }
    const ServerController* Server() const { return server_.get(); }
    // The port the running listener listens on; 0 while stopped.
    quint16 ListeningPort() const;

    // Controls, named as the window names them.
    QToolBar* tbl = nullptr;
    QAction* btStart = nullptr;
    QAction* btStop = nullptr;
    QAction* btClearLog = nullptr;
    QAction* btInfo = nullptr;
    QWidget* pnl = nullptr;
    QLabel* lbRXPath = nullptr;
    QLineEdit* deRXPath = nullptr;
    QToolButton* deRXPathButton = nullptr;
    QPlainTextEdit* mLog = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void CreateControls();
    QWidget* CreateFolderPanel();
    void ChooseFolder();
    void FormCreate();
    void FormShow();
    void FormClose();
    void FollowLog();

    MainWindowSetup setup_;
    TzeltaStreamsStorage tSS_;
    LogText log_;
    std::unique_ptr<ServerController> server_;
    bool shown_ = false;
};

}  // namespace rxwi
