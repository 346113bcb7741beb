#include "FakePcanDir.h"
#include "MessageRecorder.h"
#include "PrivateBus.h"
#include "TransmissionStend.h"
#include "ui_TransmissionStend.h"

#include <QProcess>
#include <QTest>
#include <memory>

// Another process puts frames on a private virtual bus; the CAN window, connected through the
// real "USB 1-CH" stand-in library, lists them with their count and cycle time.
class TestReceptionBus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { PrivateBus::use(); }
    void listsFramesOfAnotherProcess_data();
    void listsFramesOfAnotherProcess();
};

namespace {

// The count column of the sender's row must reach exactly this number; it is also passed to
// canburst as its first argument.
constexpr int Burst = 20;
constexpr int CountColumn = 4;
constexpr int CycleColumn = 6;

// Returns the first top-level row whose column-1 text contains idText, so "123" also matches a
// longer id text such as "0123"; null when no row matches yet.
QTreeWidgetItem *rowWithId(QTreeWidget *list, const QString &idText)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(1).contains(idText))
            return list->topLevelItem(i);
    return nullptr;
}

} // namespace

// Each row runs the whole test once, in timer mode or event mode, with its own id that the sender
// uses and the rows are looked up by.
void TestReceptionBus::listsFramesOfAnotherProcess_data()
{
    QTest::addColumn<bool>("eventMode");
    QTest::addColumn<QString>("id");
    QTest::newRow("timer mode") << false << "123";
    QTest::newRow("event mode") << true << "124";
}

void TestReceptionBus::listsFramesOfAnotherProcess()
{
    QFETCH(bool, eventMode);
    QFETCH(QString, id);
    FakePcanDir dir;
    QVERIFY(dir.installStandIn(QStringLiteral("PCAN_USB"), QCoreApplication::applicationDirPath()));
    MessageRecorder boxes;
    TTransMain window;
    window.ui->BrandCB->setCurrentIndex(0);
    // Called directly, since setting an index that is already current emits no change signal.
    window.BrandCBChange(nullptr);
    window.ui->cbbHws->setCurrentIndex(6);
    window.ui->cbbBaudrates->setCurrentIndex(2);
    window.ui->cbbMsgType->setCurrentIndex(1);
    (eventMode ? window.ui->rdbEvent : window.ui->rdbTimer)->setChecked(true);
    window.ui->chbTimeStamp->setChecked(true);
    window.ui->chbTimeStampMode->setChecked(true);
    window.btnInitClick(nullptr);
    // On failure the message lists every text the recorder caught during initialisation.
    QVERIFY2(window.Pcan->Bound, qPrintable(boxes.texts().join(QLatin1Char('\n'))));
    window.ApplyReadMode();
    // Event mode must have started a reader thread; timer mode must not have one.
    QCOMPARE(window.ReaderThread != nullptr, eventMode);

    QProcess sender;
    sender.setProcessChannelMode(QProcess::ForwardedChannels);
    sender.start(QCoreApplication::applicationDirPath() + QStringLiteral("/canburst"),
                 {QString::number(Burst), QStringLiteral("10"), id});
    QVERIFY(sender.waitForStarted());

    QTreeWidget *list = window.ui->lstMessages;
    // The answer is written only once a 7FF frame has been listed.
    QTRY_VERIFY_WITH_TIMEOUT(rowWithId(list, QStringLiteral("7FF")), 30000);
    CanFrame answer;
    answer.ID = 0x7FE;
    answer.Len = 1;
    QCOMPARE(window.Pcan->Write(&answer), 0);

    QTRY_VERIFY_WITH_TIMEOUT(rowWithId(list, id) && rowWithId(list, id)->text(CountColumn).toInt() == Burst,
                             30000);
    bool numeric = false;
    const double cycle = rowWithId(list, id)->text(CycleColumn).toDouble(&numeric);
    QVERIFY2(numeric && cycle >= 0 && cycle < 5000, qPrintable(rowWithId(list, id)->text(CycleColumn)));
    // waitForFinished returns false for a process that has already ended, so it is only called
    // while the sender still runs.
    if (sender.state() != QProcess::NotRunning)
        QVERIFY(sender.waitForFinished(30000));
    QCOMPARE(sender.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sender.exitCode(), 0);
    window.StopReading();
}

QTEST_MAIN(TestReceptionBus)
#include "tst_reception_bus.moc"
