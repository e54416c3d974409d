// The log text: entry format, details, the cut at 102400 bytes, clearing.
#include "shell/log_text.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace rxwi {
namespace {

QDateTime At(int year, int month, int day, int hour, int minute) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, 37));
}

class LogTextTest : public testing::Test {
  protected:
    LogText log{[] { return At(2024, 2, 3, 9, 5); }};
    QSignalSpy appended{&log, &LogText::EntryAppended};
    QSignalSpy replaced{&log, &LogText::TextReplaced};
    QSignalSpy added{&log, &LogText::EntryAdded};
};

TEST_F(LogTextTest, FirstEntryIsTheOnlyLine) {
    log.AddLog(hletInfo, "Server started.");
    EXPECT_EQ(log.Text(), "03.02.24 09:05 [i] Server started.");
    ASSERT_EQ(appended.size(), 1);
    EXPECT_EQ(appended[0][0].toString(), log.Text());
}

TEST_F(LogTextTest, EachKindShowsItsLetter) {
    const std::pair<TLogEventType, QString> kinds[] = {
        {hletInfo, "[i]"},    {hletReceiveData, "[r]"}, {hletSendData, "[s]"},
        {hletWarning, "[w]"}, {hletError, "[e]"},       {hletUnknown, "[u]"},
    };
    for (const auto& [kind, letter] : kinds) {
        log.Clear();
        log.AddLog(kind, "m");
        EXPECT_EQ(log.Text(), "03.02.24 09:05 " + letter + " m");
    }
}

TEST_F(LogTextTest, DetailsFollowTheMessageEachEndingTheirLine) {
    log.AddLog(hletInfo, "first");
    const QStringList details{"3 bytes text data:", "abc"};
    log.AddLog(hletReceiveData, "[1.2.3.4:5] ", &details);
    log.AddLog(hletInfo, "last");
    EXPECT_EQ(log.Text(),
              "03.02.24 09:05 [i] first\r\n"
              "03.02.24 09:05 [r] [1.2.3.4:5] 3 bytes text data:\r\nabc\r\n"
              "\r\n"
              "03.02.24 09:05 [i] last");
    EXPECT_EQ(appended.size(), 3);
}

TEST_F(LogTextTest, CutKeepsWholeLinesAfterADotsLineCountingUtf8Bytes) {
    // Each entry is 1000 Cyrillic letters, 2000 bytes: a cut counted in characters would
    // come only after twice as many entries.
    const QString letters(1000, QChar(0x0416));
    const qsizetype entryBytes = QString("03.02.24 09:05 [i] 000 " + letters).toUtf8().size();
    int entries = 0;
    while (replaced.isEmpty()) {
        log.AddLog(hletInfo, QString("%1 ").arg(entries, 3, 10, QChar('0')) + letters);
        ++entries;
    }
    EXPECT_EQ(entries, (LogText::kMaxBytes + 2) / (entryBytes + 2) + 1);
    const QString text = log.Text();
    EXPECT_EQ(replaced.last()[0].toString(), text);
    EXPECT_TRUE(text.startsWith("...\r\n03.02.24 09:05 [i] "));
    EXPECT_TRUE(text.endsWith(QString("%1 ").arg(entries - 1, 3, 10, QChar('0')) + letters));
    EXPECT_LE(text.toUtf8().size(), LogText::kKeptBytes + 5);
    EXPECT_GT(text.toUtf8().size(), LogText::kKeptBytes - entryBytes);
    // The entry that caused the cut is still told to those who follow every entry.
    ASSERT_EQ(added.size(), entries);
    EXPECT_TRUE(added.last()[0].toString().endsWith(
        QString("%1 ").arg(entries - 1, 3, 10, QChar('0')) + letters));

    // The next entries are appended again until the text reaches the limit once more.
    const auto cuts = replaced.size();
    log.AddLog(hletInfo, "after");
    EXPECT_EQ(replaced.size(), cuts);
    EXPECT_TRUE(log.Text().endsWith("\r\n03.02.24 09:05 [i] after"));
}

TEST_F(LogTextTest, AHugeEntryWithoutLineBreaksIsKeptWholeFromACharacterStart) {
    // 120001 bytes; its last 81920 bytes begin with the second byte of a letter.
    log.AddLog(hletInfo, QString(60000, QChar(0x0416)) + "x");
    const QByteArray text = log.Text().toUtf8();
    ASSERT_TRUE(text.startsWith("...\r\n"));
    EXPECT_EQ(QString::fromUtf8(text.mid(5)), QString(40959, QChar(0x0416)) + "x");
}

TEST_F(LogTextTest, ClearStartsANewText) {
    log.AddLog(hletInfo, "one");
    log.Clear();
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(replaced.size(), 1);
    log.Routine()(hletError, "two", nullptr);
    EXPECT_EQ(log.Text(), "03.02.24 09:05 [e] two");
}

TEST(LogTextClockTest, TimeStampIsDayMonthYearHourMinute) {
    LogText log([] { return At(2031, 12, 24, 23, 59); });
    log.AddLog(hletWarning, "x");
    EXPECT_EQ(log.Text(), "24.12.31 23:59 [w] x");
}

}  // namespace
}  // namespace rxwi
