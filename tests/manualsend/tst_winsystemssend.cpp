/*
 * Checks that the transmission window's Write action builds a CAN frame from the form's fields and
 * hands it to the simulated adapter driver, and that a failed write is reported with no other
 * effect. initTestCase points the program at temporary device entries once for the whole run. Each
 * test's init starts the driver, opens the window and runs the brand, hardware and initialise
 * handlers in that order, so that Write is enabled. The data-driven test fills the form, presses
 * Write, waits for the simulator's datagramWritten signal and compares the captured QCanBusFrame
 * field by field.
 */
#include "AdapterSim.h"
#include "Quillon.h"
#include "TransmissionStend.h"
#include "WinSystemsTest.h"
#include "ui_TransmissionStend.h"

#include <QtTest>
#include <memory>

// "Write Message" with the "WinSystems" adapter: the frame goes through Quillon to the
// simulated driver, which is never connected to a bus here.
class TestWinSystemsSend : public WinSystemsTest
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        useTemporaryDevices();
    }
    void init()
    {
        QVERIFY2(startDriver(), qPrintable(sim->errorString()));
        createWindow();
        ui()->BrandCB->setCurrentIndex(1);
        // The handlers are called directly with a null sender, in the order a user's choices would
        // run them: brand, then hardware, then initialise.
        window->BrandCBChange(nullptr);
        window->cbbHwsChange(nullptr);
        window->btnInitClick(nullptr);
        // On failure the message shows txtInfo, where the window reports what went wrong during
        // initialisation.
        QVERIFY2(ui()->btnWrite->isEnabled(), qPrintable(ui()->txtInfo->text()));
    }
    void cleanup() { closeAll(); }
    void cleanupTestCase() { forgetTemporaryDevices(); }

    void sendsThroughQuillon_data();
    void sendsThroughQuillon();
    void failedWrite();
};

void TestWinSystemsSend::sendsThroughQuillon_data()
{
    QTest::addColumn<bool>("extended");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("payload");
    // The byte arrays are built with an explicit length, so each payload holds exactly the listed
    // bytes.
    QTest::newRow("standard, three bytes") << false << false << "123" << QByteArray("\xA1\xB2\xC3", 3);
    QTest::newRow("extended, eight bytes") << true << false << "18FF1031" << QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    QTest::newRow("remote") << false << true << "7FF" << QByteArray();
}

void TestWinSystemsSend::sendsThroughQuillon()
{
    QFETCH(bool, extended);
    QFETCH(bool, remote);
    QFETCH(QString, id);
    QFETCH(QByteArray, payload);
    QSignalSpy written(sim.get(), &AdapterSim::datagramWritten);
    ui()->chbExtended->setChecked(extended);
    window->chbExtendedClick(nullptr);
    ui()->chbRemote->setChecked(remote);
    ui()->txtID->setText(id);
    // The remote row sets length 2 but fills no data fields, and the frame is still expected to
    // carry an empty payload.
    ui()->nudLength->setValue(remote ? 2 : int(payload.size()));
    for (int i = 0; i < payload.size(); ++i)
        window->findChild<QLineEdit *>(QStringLiteral("txtData%1").arg(i))
            ->setText(QString::number(quint8(payload[i]), 16));

    window->btnWriteClick(nullptr);
    QCOMPARE(ui()->txtInfo->text(), QString("Message was successfully SENT.\r\n"));
    // Polls the event loop for up to 10000 ms until exactly one datagram has been seen.
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 10000);
    const auto frame = written.at(0).at(0).value<QCanBusFrame>();
    // The ID text is parsed as hex, so "18FF1031" must come back as frame ID 0x18FF1031.
    QCOMPARE(frame.frameId(), id.toUInt(nullptr, 16));
    QCOMPARE(frame.hasExtendedFrameFormat(), extended);
    QCOMPARE(frame.frameType() == QCanBusFrame::RemoteRequestFrame, remote);
    QCOMPARE(frame.payload(), payload);
    QCOMPARE(ui()->lstMessages->topLevelItemCount(), 1); // filed like a received frame
}

void TestWinSystemsSend::failedWrite()
{
    sim->failWrites();
    // Tag is zeroed first, so the final check shows that the failed write left it unchanged.
    window->ReconTimer->Tag = 0;
    window->btnWriteClick(nullptr);
    QCOMPARE(ui()->txtInfo->text(), QString("Error Number: 0x0004 A datagram write operation failed."));
    QCOMPARE(ui()->lstMessages->topLevelItemCount(), 0);
    QCOMPARE(window->ReconTimer->Tag, 0);
}

QTEST_MAIN(TestWinSystemsSend)
#include "tst_winsystemssend.moc"
