/*
 * Drives the configuration transfer of the main window against a recorded fake line and checks
 * both the bytes sent and the texts left in the count and interval boxes. The table-driven test
 * sets up a whole window, clicks its button and compares the line's call list with a fixed prefix
 * followed by the row's eight bytes. A second test calls the transfer directly, twice, to show
 * that the texts it writes back lead to the same bytes. Both rely on the fresh journal folder set
 * up beforehand.
 */
#include "fake_line.h"
#include "handlers.h"
#include "main_window.h"
#include "scoped_locale.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestTransfer : public QObject {
    Q_OBJECT

  private slots:
    // Every test starts with an empty journal, so that a recording another
    // test started does not bring up the question before a transfer.
    void init() {
        // Qt Test calls this before each data row too, so rows share no journal. Assigning the new
        // folder deletes the previous one.
        journalHome_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_STATE_HOME", QFile::encodeName(journalHome_->path()));
    }

    // The expected block is the count's high and low byte, four channel slots (the channel's
    // number, or 0 if unticked), then the interval's high and low byte. The interval goes out less
    // the number of ticked channels: 100 with K2 and K4 gives 98.
    void transfer_data() {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("channels");  // K1..K4 ticked: "1010"
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QList<int>>("block");
        QTest::addColumn<QString>("countShown");
        QTest::addColumn<QString>("intervalShown");

        const QLocale c = QLocale::c();
        const QLocale german(QLocale::German, QLocale::Germany);
        // The values must be streamed in the order of the addColumn() calls above.
        auto row = [](const char* name, const QString& count, const char* channels,
                      const QString& interval, const QLocale& locale, QList<int> block,
                      const char* countShown, const char* intervalShown) {
            QTest::newRow(name) << count << QString::fromLatin1(channels) << interval << locale
                                << block << QString::fromLatin1(countShown)
                                << QString::fromLatin1(intervalShown);
        };

        row("initial window", "100", "1000", "100", c, {0, 100, 1, 0, 0, 0, 0, 99}, "100", " 100");
        row("interval left by an earlier transfer", "100", "1000", " 100", c,
            {0, 100, 1, 0, 0, 0, 0, 99}, "100", " 100");
        // Count times channels may reach 60000: 60000 / 4 = 15000, sent as 58 * 256 + 152. The
        // interval is 10 - 4 = 6.
        row("four channels cut to 15000", "20000", "1111", "10", c, {58, 152, 1, 2, 3, 4, 0, 6},
            "15000", " 10");
        row("K2 and K4 cut to 30000", "40000", "0101", "100", c, {117, 48, 0, 2, 0, 4, 0, 98},
            "30000", " 100");
        row("three channels at exactly 60000 values", "20000", "1110", "100", c,
            {78, 32, 1, 2, 3, 0, 0, 97}, "20000", " 100");
        // At least 1 is sent as interval, so the box is raised to 1 + 3 = 4.
        row("three channels raise interval 2 to 4", "100", "1110", "2", c,
            {0, 100, 1, 2, 3, 0, 0, 1}, "100", " 4");
        row("no channel: count kept, interval 0 becomes 1", "50000", "0000", "0", c,
            {195, 80, 0, 0, 0, 0, 0, 1}, "50000", " 1");
        row("count without digits", "abc", "1000", "100", c, {0, 0, 1, 0, 0, 0, 0, 99}, "0",
            " 100");
        row("fraction ties to even, point locale", "100.5", "1000", "100", c,
            {0, 100, 1, 0, 0, 0, 0, 99}, "100.5", " 100");
        row("fraction under a decimal comma shows the whole part", "100.7", "1000", "100", german,
            {0, 101, 1, 0, 0, 0, 0, 99}, "100", " 100");
        // 2.5 - 1 = 1.5 goes out as 2, yet the box keeps the fraction.
        row("fractional interval", "100", "1000", "2.5", german, {0, 100, 1, 0, 0, 0, 0, 2}, "100",
            " 2.5");
        // Values a 16-bit field cannot carry are clamped, and shown as sent.
        row("negative count", "-5", "1000", "100", c, {0, 0, 1, 0, 0, 0, 0, 99}, "0", " 100");
        row("70000 with no channel", "70000", "0000", "100", c, {255, 255, 0, 0, 0, 0, 0, 100},
            "65535", " 100");
        row("interval 1E9", "100", "1000", "1E9", c, {0, 100, 1, 0, 0, 0, 255, 255}, "100",
            " 65536");
        // The limit applies to the value sent, 65535; the box adds the four channels back and
        // shows 65539.
        row("interval 1E9 with four channels", "100", "1111", "1E9", c,
            {0, 100, 1, 2, 3, 4, 255, 255}, "100", " 65539");
        // 1E400 exceeds the range of a double. With one channel the limit is 60000; without a
        // channel it is the field's 65535.
        row("infinite count", "1E400", "1000", "100", c, {234, 96, 1, 0, 0, 0, 0, 99}, "60000",
            " 100");
        row("infinite count with no channel", "1E400", "0000", "100", c,
            {255, 255, 0, 0, 0, 0, 0, 100}, "65535", " 100");
        row("negative infinite count", "-1E400", "1000", "100", c, {0, 0, 1, 0, 0, 0, 0, 99}, "0",
            " 100");
        row("infinite interval", "100", "1000", "1E400", c, {0, 100, 1, 0, 0, 0, 255, 255}, "100",
            " 65536");
        row("negative infinite interval", "100", "1000", "-1E400", c, {0, 100, 1, 0, 0, 0, 0, 1},
            "100", " 2");
    }
    void transfer() {
        QFETCH(QString, count);
        QFETCH(QString, channels);
        QFETCH(QString, interval);
        QFETCH(QLocale, locale);
        QFETCH(QList<int>, block);
        QFETCH(QString, countShown);
        QFETCH(QString, intervalShown);

        ScopedLocale userLocale(locale);
        ScopedFakeLine line;
        QX736_Auslesen window;
        // QFAIL returns only from this lambda: the failure is recorded, but the transfer runs on.
        window.setMessageSink([](const messages::Message& m) { QFAIL(qPrintable(m.text)); });
        // A fractional count is asked about first; confirmed, these are its bytes.
        window.setCountQuestionSink([](const QString&, const QString&) { return true; });
        window.load();
        window.show();
        const Controls& c = window.controls();
        c.Text2->setText(count);
        c.Text3->setText(interval);
        QCheckBox* boxes[] = {c.Check1, c.Check2, c.Check3, c.Check4};
        for (int i = 0; i < 4; ++i) {
            boxes[i]->setChecked(channels[i] == u'1');
        }
        // Drops whatever was recorded while the window was set up, so that only the click's
        // traffic is compared.
        line->calls.clear();

        QTest::mouseClick(c.Messung, Qt::LeftButton);

        // These three bytes, with pauses between them, precede every block.
        QStringList expected = {"send 0", "pause 20", "send 0", "pause 20", "send 1"};
        for (int b : block) {
            expected << QStringLiteral("send %1").arg(b);
        }
        QCOMPARE(line->calls, expected);
        QCOMPARE(c.Text2->text(), countShown);
        QCOMPARE(c.Text3->text(), intervalShown);
    }

    // What the boxes show is what a second transfer sends again unchanged.
    void secondTransferSendsTheSame() {
        ScopedLocale userLocale(QLocale(QLocale::German, QLocale::Germany));
        ScopedFakeLine line;
        QX736_Auslesen window;
        const Controls& c = window.controls();
        c.Text2->setText(QStringLiteral("20000"));
        c.Text3->setText(QStringLiteral("3"));
        // K1 is left as the window has it. The " 4" expected below equals the table's minimum for
        // three channels, 1 + 3.
        c.Check2->setChecked(true);
        c.Check3->setChecked(true);
        transferConfiguration(c);
        // Copied before the list is cleared for the second run.
        const QStringList first = line->calls;
        const QString countShown = c.Text2->text();
        const QString intervalShown = c.Text3->text();
        line->calls.clear();
        transferConfiguration(c);
        QCOMPARE(line->calls, first);
        QCOMPARE(c.Text2->text(), countShown);
        QCOMPARE(c.Text3->text(), intervalShown);
        // Fixed values as well, since two equal runs alone would not show that the interval was
        // raised from 3.
        QCOMPARE(countShown, QStringLiteral("20000"));
        QCOMPARE(intervalShown, QStringLiteral(" 4"));
    }

  private:
    // A member because the folder is deleted with its QTemporaryDir, and XDG_STATE_HOME must name
    // an existing one throughout the test.
    std::unique_ptr<QTemporaryDir> journalHome_;
};

QTEST_MAIN(TestTransfer)
#include "test_transfer.moc"
