// TfrmAbout: the modal about box with the program's icon, name, slogan, version, web site and
// the maker's notice. While it is open the update check's timer is stopped; showing it starts
// a run without download, which reads the stored update record back. GUI thread only.
#pragma once

#include "about/shell_open.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QUrl;

namespace rxwi {

class TObjUpdChkTimer;

// The about box's settings in "rxwi.ini": section "About", keys "SiteURL" (an empty value
// hides the site row) and "Notice".
inline constexpr char kAboutSection[] = "About";
inline constexpr char kAboutSiteURLKey[] = "SiteURL";
inline constexpr char kAboutNoticeKey[] = "Notice";
inline constexpr char kDefaultAboutSiteURL[] = "https://remontix.ru/";
inline constexpr char kDefaultAboutNotice[] = "© Remontix";

// What the box shows.
struct AboutBoxValues {
    QString AppName = QStringLiteral("Remontix Web Server");  // AboutAppName
    QString Slogan;          // the application title; empty hides lbSlogan
    QString ProgramVersion;  // four numbers joined by "."
    QString SiteURL;         // AboutSiteURL; empty hides the site row
    QString Notice;          // AboutNotice, the maker's one-line notice
};

class TfrmAbout : public QDialog {
    Q_OBJECT
  public:
    // Opens an address with the desktop; nullopt on success, else why it failed.
    using ShellOpenFn = std::function<std::optional<QString>(const QUrl&)>;

    // updChkTimer may be null (no update check to pause); it must outlive the box. The box
    // opens centred over parent.
    TfrmAbout(const AboutBoxValues& values, TObjUpdChkTimer* updChkTimer, QWidget* parent = nullptr,
              ShellOpenFn shellOpen = ShellOpen);

    // Handlers, public so that tests can run them.
    void btOkClick();
    void lbURLClick();

    // Controls, named as the box names them.
    QWidget* pnlApp = nullptr;
    QLabel* Img = nullptr;
    QLabel* lbAppNm = nullptr;
    QLabel* lbSlogan = nullptr;
    QLabel* lbcVer = nullptr;
    QLabel* lbVer = nullptr;
    QFrame* bvl1 = nullptr;
    QFrame* bvl2 = nullptr;
    QWidget* pnlSite = nullptr;
    QLabel* lbcSite = nullptr;
    QLabel* lbURL = nullptr;
    QWidget* pnlOK = nullptr;
    QPushButton* btOk = nullptr;
    QFrame* pnlzelta = nullptr;
    QLabel* lbNotice = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* CreateAppPanel();
    QWidget* CreateSitePanel();
    QWidget* CreateOkPanel();
    QFrame* CreateNoticeStrip();
    void FormCreate();
    void FormShow();
    void FormClose();

    const AboutBoxValues values_;
    TObjUpdChkTimer* const updChkTimer_;
    const ShellOpenFn shellOpen_;
};

// btInfoClick: shows the about box modally over mainWindow and frees it when it has been
// closed.
void ShowAboutBox(QWidget* mainWindow, const AboutBoxValues& values, TObjUpdChkTimer* updChkTimer);

}  // namespace rxwi
