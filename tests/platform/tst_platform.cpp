#include "Clock.h"
#include "DesignFont.h"
#include "Dialogs.h"
#include "ExeInfo.h"
#include "MessageRecorder.h"
#include "TTimer.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { Clock::useSystemClock(); }

    void clockWrapsAndMovesTimeOfDay()
    {
        Clock::setTickCount(0xFFFFFFF0u);
        Clock::setTimeOfDay(QTime(10, 59, 59, 990));
        Clock::advance(0x20);
        QCOMPARE(Clock::GetTickCount(), 0x10u);
        QCOMPARE(Clock::timeOfDay(), QTime(11, 0, 0, 22));
    }

    // The program's own reading of the local time must match Qt's, in a zone whose offset has
    // minutes and is not the machine's.
    void systemTimeOfDayIsLocalTime()
    {
        qputenv("TZ", "XYZ-5:45");
        const QTime before = QTime::currentTime();
        const QTime now = Clock::timeOfDay();
        const QTime after = QTime::currentTime();
        qunsetenv("TZ");
        if (after < before)
            QSKIP("midnight passed during the test");
        QVERIFY2(before <= now && now <= after, qPrintable(now.toString(u"HH:mm:ss.zzz")));
    }

    void timerEnableDoesNotRestart()
    {
        TTimer timer(nullptr, 50, false);
        QVERIFY(!timer.isActive());
        timer.setEnabled(true);
        QVERIFY(timer.isActive());
        timer.setInterval(0);
        QVERIFY(!timer.isActive());
        QVERIFY(timer.Enabled());
        timer.setInterval(10);
        QVERIFY(timer.isActive());
        QSignalSpy spy(&timer, &TTimer::OnTimer);
        timer.fire();
        QCOMPARE(spy.count(), 1);
    }

    void recorderAnswersAndRecords()
    {
        MessageRecorder rec;
        rec.answers.enqueue(QMessageBox::No);
        QCOMPARE(Dialogs::messageBox("a", "t", Dialogs::Icon::Question, QMessageBox::Yes | QMessageBox::No),
                 QMessageBox::No);
        QCOMPARE(Dialogs::messageBox("b", "t", Dialogs::Icon::Question, QMessageBox::Yes | QMessageBox::No),
                 QMessageBox::Yes);
        Dialogs::beep();
        QCOMPARE(rec.texts(), QStringList({"a", "b"}));
        QCOMPARE(rec.beeps, 1);
    }

    void versionInformation()
    {
        QCOMPARE(ExeInfo::ProductName(), QStringLiteral("Tarvix"));
        QCOMPARE(ExeInfo::FileVersion(), QStringLiteral("1.0.3.1"));
        ExeInfo::setExecutablePath("/tmp/x/Tarvix");
        QCOMPARE(ExeInfo::executableDir(), QStringLiteral("/tmp/x"));
        ExeInfo::setExecutablePath({});
    }

    // Without the font files the program runs on: Tahoma at 11 pixels is still what the forms
    // ask for, and the answer tells whether a Tahoma is there at all.
    void designFontWithoutItsFiles()
    {
        const QTemporaryDir empty;
        const bool knownBefore = QFontDatabase::families().contains(QStringLiteral("Tahoma"));
        QCOMPARE(DesignFont::install(empty.path()), knownBefore);
        QCOMPARE(QApplication::font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(QApplication::font().pixelSize(), 11);
    }

    void designFontIsTahomaItself()
    {
        QVERIFY(DesignFont::install());
        const QFontInfo drawn(DesignFont::font());
        QCOMPARE(drawn.family(), QStringLiteral("Tahoma"));
        QCOMPARE(drawn.pixelSize(), 11);
        // Bold captions are drawn from the bold face, not thickened from the regular one.
        QVERIFY(QFontDatabase::styles(QStringLiteral("Tahoma")).contains(QStringLiteral("Bold")));
    }
};

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
