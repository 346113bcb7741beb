/*
 * Checks TTransMain's CAN reception against a fake PCAN library that FakePcanDir installs. The
 * fake's Fake_Script export sets the results its reads return in order, and Fake_Journal exposes
 * counters and the registered event handle. init builds the fake directory, a MessageRecorder for
 * message boxes and the window, and cleanup destroys them in reverse. The tests cover draining a
 * queue in one ReadFrames call, the connection watchdog, the choice of read function by the
 * time-stamp box, and the timer and event read modes, including how the reader thread is stopped.
 */
#include "FakeJournal.h"
#include "FakePcanDir.h"
#include "MessageRecorder.h"
#include "TransmissionStend.h"
#include "ui_TransmissionStend.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <memory>

// The CAN window on a fake "USB 1-CH" library whose reads follow a script.
class TestReception : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void drain_data();
    void drain();
    void drainWithoutBinding();
    void drainArmsTheWatchdog_data();
    void drainArmsTheWatchdog();
    void timeStampsFollowTheCheckBox();
    void timerModeDrainsOnEveryTick();
    void eventModeTwiceKeepsOneReader();
    void failedReaderIsReplacedByTimerMode();
    void eventModeDrainsWhenSignalled();
    void stoppingServesThePendingHandOver();
    void reinitialisationKeepsEventModeAlive();

private:
    FakeJournal *journal() const;
    void script(std::initializer_list<int> results, bool repeat = false) const;
    void bind();
    int rows() const { return window->ui->lstMessages->topLevelItemCount(); }

    std::unique_ptr<FakePcanDir> dir;
    std::unique_ptr<MessageRecorder> boxes;
    std::unique_ptr<TTransMain> window;
};

FakeJournal *TestReception::journal() const
{
    // The export is looked up on every call, so the journal always comes from whatever library
    // Pcan currently has loaded.
    return reinterpret_cast<FakeJournalFn>(window->Pcan->GetFunction("Fake_Journal"))();
}

void TestReception::script(std::initializer_list<int> results, bool repeat) const
{
    // The list is copied into a vector to pass a pointer and a count. With repeat set, the last
    // result keeps coming back, as the drain rows' read counts show.
    const std::vector<int> list(results);
    reinterpret_cast<FakeScriptFn>(window->Pcan->GetFunction("Fake_Script"))(list.data(), int(list.size()),
                                                                               repeat);
}

void TestReception::bind()
{
    // Opening binds the fake library. Checking the time-stamp box makes reads go through the
    // extended read that readExs counts.
    QVERIFY(window->Pcan->Open(6));
    window->ui->chbTimeStamp->setChecked(true);
}

void TestReception::init()
{
    dir = std::make_unique<FakePcanDir>();
    QVERIFY(dir->install(QStringLiteral("usb"), QStringLiteral("PCAN_USB")));
    boxes = std::make_unique<MessageRecorder>();
    window = std::make_unique<TTransMain>();
}

void TestReception::cleanup()
{
    // The window goes first, before the message recorder and the fake directory it relies on.
    window.reset();
    boxes.reset();
    dir.reset();
}

void TestReception::drain_data()
{
    QTest::addColumn<QList<int>>("results");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<int>("reads");
    QTest::addColumn<int>("frames");

    // Result 0x20 ends a drain: one read and no frame.
    QTest::newRow("empty queue") << QList<int>{0x20} << false << 1 << 0;
    // Each 0 is a filed frame. Three frames plus the closing 0x20 make four reads and three rows.
    QTest::newRow("three frames") << QList<int>{0, 0, 0, 0x20} << false << 4 << 3;
    // 0x30 still ends the drain because 0x20 is tested as a bit, not by equality.
    QTest::newRow("empty with bus-off") << QList<int>{0, 0x30} << false << 2 << 1;
    // 0x4000 between frames does not end the drain; it only costs one read.
    QTest::newRow("error between frames") << QList<int>{0, 0x4000, 0, 0x20} << false << 4 << 2;
    // A driver stuck on an error ends the drain after a bounded run.
    QTest::newRow("errors for ever") << QList<int>{0, 0x10} << true << 1 + TTransMain::MaxDrainErrors << 1;
    // Two errors stay below the limit, the frame resets the count, and then MaxDrainErrors
    // repeated errors end the drain: 3 + MaxDrainErrors reads.
    QTest::newRow("errors reset by a frame")
        << QList<int>{0x10, 0x10, 0, 0x10} << true << 3 + TTransMain::MaxDrainErrors << 1;
}

void TestReception::drain()
{
    QFETCH(QList<int>, results);
    QFETCH(bool, repeat);
    QFETCH(int, reads);
    QFETCH(int, frames);
    bind();
    const std::vector<int> list(results.begin(), results.end());
    reinterpret_cast<FakeScriptFn>(window->Pcan->GetFunction("Fake_Script"))(list.data(), int(list.size()),
                                                                               repeat);

    // ReadFrames drains synchronously, so the counters can be checked right after it returns.
    window->ReadFrames();
    QCOMPARE(journal()->readExs, reads);
    QCOMPARE(rows(), frames);
}

void TestReception::drainWithoutBinding()
{
    window->ReadFrames(); // -1 has bit 0x20 set: one read, and done
    QCOMPARE(rows(), 0);
    // Unbound reading files nothing and shows no message box.
    QVERIFY(boxes->messages.isEmpty());
}

void TestReception::drainArmsTheWatchdog_data()
{
    QTest::addColumn<QList<int>>("results");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<bool>("armed");

    // The watchdog is armed exactly when the drain filed at least one frame.
    QTest::newRow("three frames") << QList<int>{0, 0, 0, 0x20} << false << true;
    QTest::newRow("empty queue") << QList<int>{0x20} << false << false;
    QTest::newRow("only errors") << QList<int>{0x10} << true << false;
    QTest::newRow("a frame, then errors") << QList<int>{0, 0x10} << true << true;
}

// The frames of a drain are filed back to back: the watchdog, stopped by the first of them, runs
// again when the drain ends; a drain that files nothing leaves it alone.
void TestReception::drainArmsTheWatchdog()
{
    QFETCH(QList<int>, results);
    QFETCH(bool, repeat);
    QFETCH(bool, armed);
    bind();
    const std::vector<int> list(results.begin(), results.end());
    reinterpret_cast<FakeScriptFn>(window->Pcan->GetFunction("Fake_Script"))(list.data(), int(list.size()),
                                                                               repeat);
    // Disabling the watchdog beforehand makes its state after the drain depend on the drain alone.
    window->ConnectionTimer->setEnabled(false);

    window->ReadFrames();
    QCOMPARE(window->ConnectionTimer->Enabled(), armed);
    QCOMPARE(window->ConnectionTimer->isActive(), armed);
    // After three frames FrameSeen is 1, not 3.
    QCOMPARE(window->FrameSeen, armed ? 1 : 0);
}

void TestReception::timeStampsFollowTheCheckBox()
{
    bind();
    script({0, 0x20});
    window->ReadFrames();
    QCOMPARE(journal()->readExs, 2);
    // Column 5 shows the fake's time stamp formatted as "1000.005".
    QCOMPARE(window->ui->lstMessages->topLevelItem(0)->text(5), QStringLiteral("1000.005"));

    window->ui->chbTimeStamp->setChecked(false);
    // readExs falls from 2 to 0 below, so the counters start again here. The first 0x20 ends the
    // drain, and the 0, 0x20 after it are never read.
    script({0x20, 0, 0x20});
    window->ReadFrames();
    QCOMPARE(journal()->reads, 1);
    QCOMPARE(journal()->readExs, 0);
}

void TestReception::timerModeDrainsOnEveryTick()
{
    bind();
    window->ui->rdbTimer->setChecked(true);
    window->ApplyReadMode();
    QVERIFY(window->tmrRead->Enabled());
    // Timer mode polls every 50 ms and needs no reader thread.
    QCOMPARE(window->tmrRead->Interval(), 50);
    QVERIFY(!window->ReaderThread);

    script({0, 0x20});
    // fire() runs the tick directly, so no event loop is needed for the drain.
    window->tmrRead->fire();
    QCOMPARE(rows(), 1);
}

void TestReception::eventModeTwiceKeepsOneReader()
{
    bind();
    window->ui->rdbEvent->setChecked(true);
    window->ApplyReadMode();
    TCANReadThread *reader = window->ReaderThread.get();
    QVERIFY(reader);
    QVERIFY(!window->tmrRead->Enabled());
    window->ApplyReadMode();
    // A second ApplyReadMode in event mode keeps the same reader rather than starting another.
    QCOMPARE(window->ReaderThread.get(), reader);

    window->StopReading();
    QVERIFY(!window->ReaderThread);
    QCOMPARE(journal()->event, AutoResetEvent::NoHandle); // unregistered on the way out
}

void TestReception::failedReaderIsReplacedByTimerMode()
{
    window->ui->rdbEvent->setChecked(true);
    window->ApplyReadMode(); // nothing bound: the registration answers -1
    // The box comes from the failing reader, so the check waits up to ten seconds while events are
    // processed.
    QTRY_COMPARE_WITH_TIMEOUT(boxes->texts(), QStringList{QStringLiteral("Create CANRead-Thread failed")},
                              10000);
    QCOMPARE(boxes->messages[0].title, QStringLiteral("Error!"));
    // The reader ends after its failed registration, but the object is kept.
    QTRY_VERIFY(window->ReaderThread->isFinished());

    window->ApplyReadMode(); // the ended reader stays
    QVERIFY(window->ReaderThread);
    // No second box appears, so the ended reader was not started again.
    QCOMPARE(boxes->messages.size(), 1);

    window->ui->rdbTimer->setChecked(true);
    window->ApplyReadMode();
    // Switching to timer mode drops the ended reader and enables polling.
    QVERIFY(!window->ReaderThread);
    QVERIFY(window->tmrRead->Enabled());
}

void TestReception::eventModeDrainsWhenSignalled()
{
    bind();
    window->ui->rdbEvent->setChecked(true);
    window->ApplyReadMode();
    // The reader registers a positive event handle with the fake once it runs.
    QTRY_VERIFY(journal()->event > 0);

    script({0, 0, 0x20});
    AutoResetEvent::signal(journal()->event);
    // The frames are handed over to the GUI thread, so the rows appear only while QTRY processes
    // events.
    QTRY_COMPARE_WITH_TIMEOUT(rows(), 2, 10000);
    window->StopReading();
}

// The reader may be blocked handing a drain over when the GUI thread stops it: the stop must
// run that drain rather than wait for ever.
void TestReception::stoppingServesThePendingHandOver()
{
    bind();
    window->ui->rdbEvent->setChecked(true);
    window->ApplyReadMode();
    QTRY_VERIFY(journal()->event > 0);

    script({0, 0x20});
    AutoResetEvent::signal(journal()->event);
    QDeadlineTimer deadline(10000);
    // The wait yields without processing events, so the hand-over stays pending until StopReading
    // runs.
    while (!window->ReaderThread->HandOverPending() && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    QVERIFY(window->ReaderThread->HandOverPending());

    window->StopReading(); // no event processing here: only the stop can serve it
    QVERIFY(!window->ReaderThread);
    // The pending drain was run by the stop itself and filed its one frame.
    QCOMPARE(rows(), 1);
}

void TestReception::reinitialisationKeepsEventModeAlive()
{
    bind();
    window->ui->rdbEvent->setChecked(true);
    window->ApplyReadMode();
    QTRY_VERIFY(journal()->event > 0);

    QVERIFY(window->Pcan->Open(6)); // a new activation reloads the library
    // The reloaded library starts with no registered event.
    QCOMPARE(journal()->event, 0);
    window->ApplyReadMode();
    // Event mode registers again on the fresh library.
    QVERIFY(journal()->event > 0);

    script({0, 0x20});
    AutoResetEvent::signal(journal()->event);
    // The new registration is live: signalling it drains one frame.
    QTRY_COMPARE_WITH_TIMEOUT(rows(), 1, 10000);
}

QTEST_MAIN(TestReception)
#include "tst_reception.moc"
