#include "Clock.h"
#include "Dialogs.h"
#include "ExeInfo.h"
#include "MessageRecorder.h"
#include "TTimer.h"

#include <QSignalSpy>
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
};

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
