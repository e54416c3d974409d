/*
 * Builds the modal about box as a vertical stack of panels (icon with name, slogan and version;
 * two lines; the site row; the OK row; the notice strip) and ties it to the update check's timer.
 * The constructor lays out every panel before FormCreate runs, which hides the site row and its
 * line when no address is given. Each non-spontaneous show fills in the version, stops the timer
 * and calls StartCheck(false), and the dialog's finished signal starts the timer again. A left
 * click on the address label reaches lbURLClick through the dialog's event filter, which passes
 * the address to the injected open function.
 */
#include "about/frm_about.h"

#include "about/upd_chk_timer.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace rxwi {
namespace {

// Pixel sizes of the panels and controls; with the fixed-size layout constraint, these decide the
// box's final size.
constexpr int kMinWidth = 310;
constexpr int kAppPanelMinHeight = 60;
constexpr int kIconSize = 32;
constexpr int kAppNameFontPixels = 16;
constexpr int kVersionCaptionWidth = 57;
constexpr int kSitePanelHeight = 24;
constexpr int kSiteCaptionWidth = 114;
constexpr int kOkPanelHeight = 40;
constexpr int kOkWidth = 75;
constexpr int kOkHeight = 30;
constexpr int kNoticeHeight = 20;

QLabel* ItalicLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setItalic(true);
    label->setFont(font);
    return label;
}

QFrame* HorizontalLine(const char* name, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Row layout with 8-pixel side margins and none above or below, used by both the site row and the
// notice strip.
QHBoxLayout* RowLayout(QWidget* panel) {
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(8, 0, 8, 0);
    return layout;
}

}  // namespace

TfrmAbout::TfrmAbout(const AboutBoxValues& values, TObjUpdChkTimer* updChkTimer, QWidget* parent,
                     ShellOpenFn shellOpen)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      values_(values),
      updChkTimer_(updChkTimer),
      shellOpen_(std::move(shellOpen)) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("О программе"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The box is as large as its content and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(CreateAppPanel());
    bvl1 = HorizontalLine("bvl1", this);
    layout->addWidget(bvl1);
    bvl2 = HorizontalLine("bvl2", this);
    layout->addWidget(bvl2);
    layout->addWidget(CreateSitePanel());
    layout->addWidget(CreateOkPanel());
    layout->addWidget(CreateNoticeStrip());
    // finished is emitted on accept, reject and closing the window alike, so the timer is
    // restarted however the box ends.
    connect(this, &QDialog::finished, this, &TfrmAbout::FormClose);
    // Runs last because it touches pnlSite, bvl2 and lbURL, which stay null until the Create
    // functions above have run.
    FormCreate();
}

QWidget* TfrmAbout::CreateAppPanel() {
    pnlApp = new QWidget(this);
    pnlApp->setObjectName(QStringLiteral("pnlApp"));
    pnlApp->setMinimumSize(kMinWidth, kAppPanelMinHeight);
    auto* layout = new QHBoxLayout(pnlApp);

    Img = new QLabel(pnlApp);
    Img->setObjectName(QStringLiteral("Img"));
    Img->setFixedSize(kIconSize, kIconSize);
    Img->setScaledContents(true);
    Img->setAlignment(Qt::AlignCenter);
    // The picture is the application's window icon at 32 by 32; with no window icon set, the
    // pixmap is null and the label stays blank.
    Img->setPixmap(QApplication::windowIcon().pixmap(kIconSize, kIconSize));
    layout->addWidget(Img, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout();
    lbAppNm = new QLabel(values_.AppName, pnlApp);
    lbAppNm->setObjectName(QStringLiteral("lbAppNm"));
    QFont nameFont = lbAppNm->font();
    nameFont.setBold(true);
    nameFont.setPixelSize(kAppNameFontPixels);
    lbAppNm->setFont(nameFont);
    texts->addWidget(lbAppNm);

    lbSlogan = ItalicLabel(values_.Slogan, pnlApp);
    lbSlogan->setObjectName(QStringLiteral("lbSlogan"));
    lbSlogan->setVisible(!values_.Slogan.isEmpty());
    texts->addWidget(lbSlogan);

    auto* versionRow = new QHBoxLayout();
    lbcVer = new QLabel(QStringLiteral("Версия:"), pnlApp);
    lbcVer->setObjectName(QStringLiteral("lbcVer"));
    lbcVer->setFixedWidth(kVersionCaptionWidth);
    lbcVer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    versionRow->addWidget(lbcVer);
    // Left empty here; FormShow sets the version text on each show the program requests.
    lbVer = ItalicLabel(QString(), pnlApp);
    lbVer->setObjectName(QStringLiteral("lbVer"));
    versionRow->addWidget(lbVer, 1);
    texts->addLayout(versionRow);
    layout->addLayout(texts, 1);
    return pnlApp;
}

QWidget* TfrmAbout::CreateSitePanel() {
    pnlSite = new QWidget(this);
    pnlSite->setObjectName(QStringLiteral("pnlSite"));
    pnlSite->setFixedHeight(kSitePanelHeight);
    QHBoxLayout* layout = RowLayout(pnlSite);

    lbcSite = new QLabel(QStringLiteral("Сайт программы:"), pnlSite);
    lbcSite->setObjectName(QStringLiteral("lbcSite"));
    lbcSite->setFixedWidth(kSiteCaptionWidth);
    lbcSite->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(lbcSite);

    lbURL = ItalicLabel(QString(), pnlSite);
    lbURL->setObjectName(QStringLiteral("lbURL"));
    QFont font = lbURL->font();
    font.setUnderline(true);
    lbURL->setFont(font);
    QPalette palette = lbURL->palette();
    // The highlight colour, the underline and the pointing-hand cursor only make the label look
    // like a link; a QLabel handles no clicks itself.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
    lbURL->setPalette(palette);
    lbURL->setCursor(Qt::PointingHandCursor);
    // The dialog sees the label's events first, so eventFilter can turn a left-button release on
    // it into lbURLClick.
    lbURL->installEventFilter(this);
    layout->addWidget(lbURL, 1);
    return pnlSite;
}

QWidget* TfrmAbout::CreateOkPanel() {
    pnlOK = new QWidget(this);
    pnlOK->setObjectName(QStringLiteral("pnlOK"));
    pnlOK->setFixedHeight(kOkPanelHeight);
    auto* layout = new QHBoxLayout(pnlOK);
    btOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"),
                           pnlOK);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setFixedSize(kOkWidth, kOkHeight);
    btOk->setDefault(true);
    connect(btOk, &QPushButton::clicked, this, &TfrmAbout::btOkClick);
    layout->addWidget(btOk, 0, Qt::AlignCenter);
    return pnlOK;
}

QFrame* TfrmAbout::CreateNoticeStrip() {
    pnlzelta = new QFrame(this);
    pnlzelta->setObjectName(QStringLiteral("pnlzelta"));
    pnlzelta->setFrameShape(QFrame::Panel);
    pnlzelta->setFrameShadow(QFrame::Sunken);
    pnlzelta->setFixedHeight(kNoticeHeight);
    QHBoxLayout* layout = RowLayout(pnlzelta);
    lbNotice = ItalicLabel(values_.Notice, pnlzelta);
    lbNotice->setObjectName(QStringLiteral("lbNotice"));
    layout->addWidget(lbNotice);
    return pnlzelta;
}

void TfrmAbout::FormCreate() {
    const bool hasSite = !values_.SiteURL.isEmpty();
    pnlSite->setVisible(hasSite);
    // The second line is hidden together with the site row, so that no extra separator is left
    // without a row under it.
    bvl2->setVisible(hasSite);
    lbURL->setText(values_.SiteURL);
}

void TfrmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example on restoring a minimised window;
    // only shows the program asks for, such as the one from exec, refresh the version and start a
    // check.
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TfrmAbout::FormShow() {
    lbVer->setText(values_.ProgramVersion);
    if (updChkTimer_ != nullptr) {
        // The timer stays stopped for as long as the box is open, until FormClose starts it again;
        // the check itself is started through StartCheck with false.
        updChkTimer_->Timer.stop();
        updChkTimer_->StartCheck(false);
    }
}

void TfrmAbout::FormClose() {
    if (updChkTimer_ != nullptr) {
        updChkTimer_->Timer.start();
    }
}

void TfrmAbout::btOkClick() {
    accept();
}

void TfrmAbout::lbURLClick() {
    // The address is the label's text, which FormCreate set from SiteURL. A nullopt result means
    // the address was opened; otherwise the failure text is shown in a warning titled with the
    // application's display name.
    const std::optional<QString> error = shellOpen_(QUrl(lbURL->text()));
    if (!error) {
        return;
    }
    QMessageBox::warning(this, QApplication::applicationDisplayName(),
                         QStringLiteral("Error open link.\n\r") + *error + QLatin1Char('.'));
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    // Only a left-button release on lbURL is consumed, by returning true; every other event and
    // widget goes on to QDialog's own filter.
    if (watched == lbURL && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        lbURLClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ShowAboutBox(QWidget* mainWindow, const AboutBoxValues& values, TObjUpdChkTimer* updChkTimer) {
    // The box lives on the stack, and exec blocks until it closes, so it is freed as soon as this
    // function returns.
    TfrmAbout box(values, updChkTimer, mainWindow);
    box.exec();
}

}  // namespace rxwi
