// The about box on the offscreen platform: its texts, what it hides, its link, and the
// update check paused while it is open.
#include "about/frm_about.h"

#include "about/tmp_db_info.h"
#include "about/uchk_padding.h"
#include "about/upd_chk_timer.h"
#include "about/update_document.h"
#include "test_key.h"
#include "update_service.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace rxwi {
namespace {

// These are fixed inputs for every box; the version string is the one later tests read back from
// lbVer.
AboutBoxValues Values() {
    AboutBoxValues values;
    values.Slogan = QStringLiteral("Remontix Web interface HTTPS server");
    values.ProgramVersion = QStringLiteral("2026.12.15.1");
    values.SiteURL = QStringLiteral("https://remontix.test/");
    values.Notice = QStringLiteral("© Maker");
    return values;
}

// Runs check on the modal window that opens next, then closes it with close.
void OnNextModal(const std::function<void(QWidget*)>& check,
                 const std::function<void(QWidget*)>& close) {
    // The zero timer defers the lambda, so it runs inside the event loop of the modal call that
    // follows. That modal call blocks the test until its window closes.
    QTimer::singleShot(0, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        // qWaitFor keeps processing events until a modal widget exists or its timeout ends; the
        // assignment inside the condition keeps the window it found.
        if (!QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()); })) {
            ADD_FAILURE() << "no modal window opened";
            return;
        }
        // check runs while the window is still open. An ASSERT failing inside check only returns
        // from check, so close still runs and the test does not hang.
        check(modal);
        close(modal);
    });
}

TEST(AboutBox, ShowsItsTexts) {
    TfrmAbout box(Values(), nullptr);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // Texts are compared exactly, so any change of wording, label or font style breaks this test.
    EXPECT_EQ(box.windowTitle(), "О программе");
    EXPECT_EQ(box.lbAppNm->text(), "Remontix Web Server");
    EXPECT_TRUE(box.lbAppNm->font().bold());
    EXPECT_EQ(box.lbAppNm->font().pixelSize(), 16);
    EXPECT_EQ(box.lbSlogan->text(), "Remontix Web interface HTTPS server");
    EXPECT_TRUE(box.lbSlogan->font().italic());
    EXPECT_EQ(box.lbcVer->text(), "Версия:");
    EXPECT_EQ(box.lbVer->text(), "2026.12.15.1");
    EXPECT_TRUE(box.lbVer->font().italic());
    EXPECT_EQ(box.lbcSite->text(), "Сайт программы:");
    EXPECT_EQ(box.lbURL->text(), "https://remontix.test/");
    EXPECT_TRUE(box.lbURL->font().underline());
    EXPECT_EQ(box.btOk->text(), "OK");
    EXPECT_EQ(box.btOk->size(), QSize(75, 30));
    EXPECT_EQ(box.lbNotice->text(), "© Maker");
    EXPECT_EQ(box.Img->size(), QSize(32, 32));
    // Each listed widget must be visible when every value is filled; the object name in the
    // message tells which one failed.
    for (QWidget* shown : std::initializer_list<QWidget*>{
             box.pnlApp, box.lbSlogan, box.bvl1, box.bvl2, box.pnlSite, box.pnlOK, box.pnlzelta}) {
        EXPECT_TRUE(shown->isVisible()) << shown->objectName().toStdString();
    }
    EXPECT_GE(box.width(), 310);
    // Equal minimum and maximum sizes mean the user cannot resize the box.
    EXPECT_EQ(box.minimumSize(), box.maximumSize());  // fixed border
}

TEST(AboutBox, EmptySiteAndSloganAreHidden) {
    // A full box is shown first so its height serves as the reference for the bare one.
    TfrmAbout full(Values(), nullptr);
    full.show();
    AboutBoxValues bare = Values();
    bare.SiteURL.clear();
    bare.Slogan.clear();
    TfrmAbout box(bare, nullptr);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_FALSE(box.pnlSite->isVisible());
    EXPECT_FALSE(box.bvl2->isVisible());
    EXPECT_FALSE(box.lbSlogan->isVisible());
    EXPECT_TRUE(box.bvl1->isVisible());
    EXPECT_GE(box.width(), 310);
    // The bare box must be shorter than the full one by at least 24 pixels plus the hidden bevel's
    // hinted height.
    EXPECT_LE(box.height(), full.height() - 24 - box.bvl2->sizeHint().height());
}

TEST(AboutBox, OpensCentredOverTheMainWindow) {
    QWidget mainWindow;
    mainWindow.setGeometry(100, 80, 900, 500);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    TfrmAbout box(Values(), nullptr, &mainWindow);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QPoint offset = box.frameGeometry().center() - mainWindow.frameGeometry().center();
    // The centre of the box may be off by at most 4 pixels in x and y combined.
    EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
}

TEST(AboutBox, LinkOpensWithTheDesktopAndAFailureIsShown) {
    QList<QUrl> opened;
    std::optional<QString> failure;
    // The injected opener records each URL and returns failure, so the test decides whether
    // opening fails; std::nullopt means success.
    TfrmAbout box(Values(), nullptr, nullptr, [&](const QUrl& url) {
        opened.append(url);
        return failure;
    });
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // This real click happens while failure is still empty, so the URL is recorded and no message
    // box appears.
    QTest::mouseClick(box.lbURL, Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://remontix.test/")});

    failure = QStringLiteral("System error: No such file or directory");
    QString warning;
    // The handler is armed before lbURLClick because the warning box blocks that call until the
    // box is closed.
    OnNextModal(
        [&](QWidget* modal) {
            auto* message = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(message->icon(), QMessageBox::Warning);
            warning = message->text();
        },
        [](QWidget* modal) { modal->close(); });
    box.lbURLClick();
    // The expected text is a fixed prefix, then "\n\r", then the opener's message with a full stop
    // added.
    EXPECT_EQ(warning, "Error open link.\n\rSystem error: No such file or directory.");
    EXPECT_TRUE(box.isVisible());  // the box stays open
}

TEST(AboutBox, PausesTheUpdateCheckAndReadsTheStoredRecordBack) {
    test::UpdateService service;
    TTmpDBInfo dbInfo;
    // The check talks to a local test service with the test project key, and its timer must be
    // running before the box can pause it.
    TObjUpdChkTimer check(MakeUpdChkSettings(service.Host(), test::kProjectKey), "1.2.3.4");
    check.UpdChkAttachDB(dbInfo);
    ASSERT_TRUE(check.Timer.isActive());
    // Stored by an earlier run; only a read-back shows it.
    dbInfo.Write(PadUChk(SignUpdateDocument("[Data]\nFileID=31\n", test::kProjectKey)),
                 QDateTime::currentDateTimeUtc());
    // The spy starts here, so a run that begins when the box closes is counted.
    QSignalSpy ended(&check, &TObjUpdChkTimer::RunEnded);

    bool pausedWhileOpen = false;
    QString version;
    OnNextModal(
        [&](QWidget* modal) {
            // This is read while the box is modal, when the timer must be stopped.
            pausedWhileOpen = !check.Timer.isActive();
            version = modal->findChild<QLabel*>("lbVer")->text();
        },
        [](QWidget* modal) { modal->findChild<QPushButton*>("btOk")->click(); });
    ShowAboutBox(nullptr, Values(), &check);

    EXPECT_TRUE(pausedWhileOpen);
    EXPECT_EQ(version, "2026.12.15.1");
    EXPECT_TRUE(check.Timer.isActive());
    // The run may already have ended inside ShowAboutBox, so the count is checked before waiting
    // up to 10 seconds.
    ASSERT_TRUE(ended.count() > 0 || ended.wait(10000));
    // FileID 31 can only come from the record written to dbInfo, so this shows the run read the
    // stored document back.
    EXPECT_EQ(check.CurFileID(), 31);
    EXPECT_TRUE(service.RequestLines.isEmpty());  // a run without download
}

}  // namespace
}  // namespace rxwi
