/*
 * Tests the PCANLight binding with scripted fake libraries placed in a FakePcanDir, one library
 * name for each position of the hardware list. Each test builds its own directory, a
 * MessageRecorder that catches message boxes, and a binding. Open(position) loads the library of
 * that position, and journalOf reads the fake's call record through GetFunction. The checks cover
 * which initialisation form and USB calls each position allows, failures from missing libraries,
 * functions or positions, and results passed back unchanged.
 */
#include "FakeJournal.h"
#include "FakePcanDir.h"
#include "MessageRecorder.h"
#include "PCANLight.h"

#include <QTest>

class TestPcanLight : public QObject
{
    Q_OBJECT

private slots:
    void bindsEachHardware_data();
    void bindsEachHardware();
    void loadsTheLibraryOfItsPosition_data();
    void loadsTheLibraryOfItsPosition();
    void positionOutsideTheList_data();
    void positionOutsideTheList();
    void missingFunctionFailsTheBinding_data();
    void missingFunctionFailsTheBinding();
    void usbPairIsAskedForOnlyByUsb();
    void missingLibraryFailsSilently();
    void reopeningReloadsTheLibrary();
    void forwardsEveryCall();
};

namespace {

// Returns null when the fake's extra export is not found, for example when no library is loaded.
FakeJournal *journalOf(const PCANLight &pcan)
{
    auto fn = reinterpret_cast<FakeJournalFn>(pcan.GetFunction("Fake_Journal"));
    return fn ? fn() : nullptr;
}

// The text of the only message box a binding failure shows.
const QString bindingFailure = QStringLiteral("Error: \"DLL could not be loaded!\"");

} // namespace

void TestPcanLight::bindsEachHardware_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("portInit");
    QTest::addColumn<int>("hwType");
    QTest::addColumn<QByteArray>("usbSet"); // empty: no USB pair

    // hwType is not passed by the test; the binding supplies it for the port forms, for example 9
    // for ISA. Only whether usbSet is empty is checked.
    QTest::newRow("ISA") << 0 << true << 9 << QByteArray();
    QTest::newRow("ISA 2-CH") << 1 << true << 9 << QByteArray();
    QTest::newRow("PCI") << 2 << false << 0 << QByteArray();
    QTest::newRow("PCI 2-CH") << 3 << false << 0 << QByteArray();
    QTest::newRow("PCC") << 4 << false << 0 << QByteArray();
    QTest::newRow("PCC 2-CH") << 5 << false << 0 << QByteArray();
    QTest::newRow("USB 1-CH") << 6 << false << 0 << QByteArray("SetUSBDeviceNr");
    QTest::newRow("USB 2-CH") << 7 << false << 0 << QByteArray("SetUSB2DeviceNr");
    QTest::newRow("DONGLE PRO") << 8 << true << 7 << QByteArray();
    QTest::newRow("DONGLE") << 9 << true << 5 << QByteArray();
}

// Each position loads its own library (whose fake exports only its prefix's names), initialises
// only in its own form and reaches the USB pair only on USB hardware.
void TestPcanLight::bindsEachHardware()
{
    QFETCH(int, position);
    QFETCH(bool, portInit);
    QFETCH(int, hwType);
    QFETCH(QByteArray, usbSet);
    FakePcanDir dir;
    QVERIFY(dir.installAll());
    MessageRecorder boxes;
    PCANLight pcan;

    QVERIFY(pcan.Open(position));
    QVERIFY(pcan.Bound);
    QCOMPARE(pcan.HardwareIndex, position);
    QVERIFY(boxes.messages.isEmpty());
    FakeJournal *journal = journalOf(pcan);
    QVERIFY(journal);

    // Calling the wrong form is refused with IllegalHardware before the library is reached, so its
    // call count stays 0.
    const int wrongForm = portInit ? pcan.Init(0x011C, 1) : pcan.InitWithPort(0x011C, 1, 0x378, 7);
    QCOMPARE(wrongForm, PCANLight::IllegalHardware);
    QCOMPARE(journal->calls, 0);

    const int rightForm = portInit ? pcan.InitWithPort(0x011C, 1, 0x378, 7) : pcan.Init(0x011C, 1);
    QCOMPARE(rightForm, 0);
    QCOMPARE(journal->btr0btr1, std::uint16_t(0x011C));
    QCOMPARE(journal->msgType, 1);
    if (portInit) {
        QCOMPARE(journal->hwType, hwType);
        QCOMPARE(journal->ioPort, 0x378u);
        QCOMPARE(journal->interrupt, std::uint16_t(7));
    }

    // Calls are counted here so the USB checks see only their own two calls.
    const int calls = journal->calls;
    const int set = pcan.SetUSBDeviceNr(42);
    std::uint32_t number = 0;
    const int get = pcan.GetUSBDeviceNr(&number);
    if (usbSet.isEmpty()) {
        QCOMPARE(set, PCANLight::IllegalHardware);
        QCOMPARE(get, PCANLight::IllegalHardware);
        QCOMPARE(journal->calls, calls);
    } else {
        QCOMPARE(set, 0);
        QCOMPARE(get, 0);
        QCOMPARE(number, 42u);
        QCOMPARE(journal->calls, calls + 2);
    }
}

void TestPcanLight::loadsTheLibraryOfItsPosition_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("dll");
    const char *names[] = {"PCAN_ISA", "PCAN_2ISA", "PCAN_PCI", "PCAN_2PCI", "PCAN_PCC",
                           "PCAN_2PCC", "PCAN_USB", "PCAN_2USB", "PCAN_DNP", "PCAN_DNG"};
    // Row names come out as, for example, "6 PCAN_USB".
    for (int position = 0; position < 10; ++position)
        QTest::addRow("%d %s", position, names[position]) << position << QString::fromLatin1(names[position]);
}

// Each position loads the library of its own name and no other: with only that library beside
// the program the binding succeeds, with every library but that one it finds nothing.
void TestPcanLight::loadsTheLibraryOfItsPosition()
{
    QFETCH(int, position);
    QFETCH(QString, dll);
    const QStringList all{"PCAN_ISA", "PCAN_2ISA", "PCAN_PCI", "PCAN_2PCI", "PCAN_PCC",
                          "PCAN_2PCC", "PCAN_USB", "PCAN_2USB", "PCAN_DNP", "PCAN_DNG"};
    MessageRecorder boxes;
    {
        FakePcanDir dir;
        QVERIFY(dir.installAll());
        for (const QString &other : all)
            if (other != dll)
                QVERIFY(dir.remove(other));
        PCANLight pcan;
        QVERIFY(pcan.Open(position));
    }
    {
        FakePcanDir dir;
        QVERIFY(dir.installAll());
        // With every library present except its own, Open fails, nothing stays loaded, and no box
        // appears.
        QVERIFY(dir.remove(dll));
        PCANLight pcan;
        QVERIFY(!pcan.Open(position));
        QVERIFY(!pcan.Module);
    }
    QVERIFY(boxes.messages.isEmpty());
}

void TestPcanLight::positionOutsideTheList_data()
{
    QTest::addColumn<int>("position");
    QTest::newRow("-1") << -1;
    // These two positions lie just outside the valid range 0 to 9.
    QTest::newRow("10") << 10;
}

void TestPcanLight::positionOutsideTheList()
{
    QFETCH(int, position);
    FakePcanDir dir;
    QVERIFY(dir.installAll());
    MessageRecorder boxes;
    PCANLight pcan;

    QVERIFY(!pcan.Open(position));
    QVERIFY(!pcan.Module);
    QVERIFY(boxes.messages.isEmpty());
    CanFrame frame;
    CanTimestamp stamp;
    char text[256] = {};
    std::uint32_t number = 0;
    // With nothing bound, every forwarding call returns NotBound, including the USB pair and
    // SetRcvEvent.
    for (int result : {pcan.Init(0x011C, 0), pcan.InitWithPort(0x011C, 0, 0x378, 7), pcan.Close(),
                       pcan.Write(&frame), pcan.Read(&frame), pcan.ReadEx(&frame, &stamp),
                       pcan.VersionInfo(text), pcan.DLLVersionInfo(text), pcan.MsgFilter(0, 0x7FF, 0),
                       pcan.ResetFilter(), pcan.SetUSBDeviceNr(1), pcan.GetUSBDeviceNr(&number),
                       pcan.SetRcvEvent(AutoResetEvent::NoHandle)})
        QCOMPARE(result, PCANLight::NotBound);
}

void TestPcanLight::missingFunctionFailsTheBinding_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("dll");
    QTest::addColumn<int>("position");

    // Neither of the first two is ever called, yet both are required.
    QTest::newRow("no CAN_ResetClient") << "port_noResetClient" << "PCAN_ISA" << 0;
    QTest::newRow("no CAN_Status") << "port_noStatus" << "PCAN_DNG" << 9;
    // The USB position also needs GetUSBDeviceNr.
    QTest::newRow("no GetUSBDeviceNr at 6") << "usb_noGetUsb" << "PCAN_USB" << 6;
    // The "pnp" variant exports CAN_ names, but position 3 looks up the second-channel CAN2_
    // names.
    QTest::newRow("CAN_ names for a second channel") << "pnp" << "PCAN_2PCI" << 3;
}

void TestPcanLight::missingFunctionFailsTheBinding()
{
    QFETCH(QString, variant);
    QFETCH(QString, dll);
    QFETCH(int, position);
    FakePcanDir dir;
    QVERIFY(dir.install(variant, dll));
    MessageRecorder boxes;
    PCANLight pcan;

    QVERIFY(!pcan.Open(position));
    QCOMPARE(boxes.messages.size(), 1);
    QCOMPARE(boxes.messages[0].text, bindingFailure);
    QCOMPARE(boxes.messages[0].title, QStringLiteral("Error!"));
    QCOMPARE(boxes.messages[0].icon, Dialogs::Icon::Error);
    // After a failed binding, one error box appears. journalOf still works below because the
    // module stays loaded.
    QVERIFY(pcan.Module); // kept until the next Open
    char text[256] = {};
    // Calls are refused with NotBound, and none of them reach the loaded library.
    QCOMPARE(pcan.VersionInfo(text), PCANLight::NotBound);
    QCOMPARE(journalOf(pcan)->calls, 0);
}

void TestPcanLight::usbPairIsAskedForOnlyByUsb()
{
    FakePcanDir dir;
    // The PCI position does not look up the USB pair, so a library without GetUSBDeviceNr still
    // binds, and SetUSBDeviceNr is refused all the same.
    QVERIFY(dir.install(QStringLiteral("usb_noGetUsb"), QStringLiteral("PCAN_PCI")));
    MessageRecorder boxes;
    PCANLight pcan;

    QVERIFY(pcan.Open(2));
    QVERIFY(boxes.messages.isEmpty());
    QCOMPARE(pcan.SetUSBDeviceNr(3), PCANLight::IllegalHardware);
}

void TestPcanLight::missingLibraryFailsSilently()
{
    FakePcanDir dir;
    MessageRecorder boxes;
    PCANLight pcan;

    QVERIFY(!pcan.Open(6));
    QVERIFY(!pcan.Module);
    QVERIFY(boxes.messages.isEmpty());
    // With nothing loaded, freeing the library reports false.
    QVERIFY(!pcan.FreeDriverLibrary());
}

void TestPcanLight::reopeningReloadsTheLibrary()
{
    FakePcanDir dir;
    QVERIFY(dir.installAll());
    PCANLight pcan;
    QVERIFY(pcan.Open(6));
    QCOMPARE(pcan.SetUSBDeviceNr(5), 0);
    // The USB position forwards SetUSBDeviceNr, which the journal counts as one call.
    QCOMPARE(journalOf(pcan)->calls, 1);

    // A library that stayed loaded would still remember the call.
    QVERIFY(pcan.Open(6));
    // Reopening frees the library and loads it again, so the fake's static journal starts from
    // zero.
    QCOMPARE(journalOf(pcan)->calls, 0);
    QCOMPARE(journalOf(pcan)->deviceNumber, 0u);

    // Unload clears the module, the bound flag and the function pointers such as pRead.
    pcan.Unload();
    QVERIFY(!pcan.Module);
    QVERIFY(!pcan.Bound);
    QVERIFY(!pcan.pRead);
}

void TestPcanLight::forwardsEveryCall()
{
    FakePcanDir dir;
    QVERIFY(dir.installAll());
    PCANLight pcan;
    QVERIFY(pcan.Open(7));
    FakeJournal *journal = journalOf(pcan);
    // Sets what every call other than a read returns from the fake.
    auto setResult = reinterpret_cast<FakeSetResultFn>(pcan.GetFunction("Fake_SetResult"));
    QVERIFY(setResult);

    CanFrame frame;
    char text[256] = {};
    const struct
    {
        const char *name;
        std::function<int()> call;
    } calls[] = {
        {"Close", [&] { return pcan.Close(); }},
        {"Write", [&] { return pcan.Write(&frame); }},
        {"VersionInfo", [&] { return pcan.VersionInfo(text); }},
        {"DLLVersionInfo", [&] { return pcan.DLLVersionInfo(text); }},
        {"MsgFilter", [&] { return pcan.MsgFilter(1, 2, 2); }},
        {"ResetFilter", [&] { return pcan.ResetFilter(); }},
        {"SetRcvEvent", [&] { return pcan.SetRcvEvent(17); }},
    };
    setResult(0x4000); // the driver's results come back unchanged
    for (const auto &c : calls) {
        QCOMPARE(c.call(), 0x4000);
        // The journal's last name shows that each call reached its own export.
        QCOMPARE(journal->last, c.name);
    }
    QCOMPARE(journal->event, 17);
    // The buffer holds the DLLVersionInfo text because that call wrote it after VersionInfo.
    QCOMPARE(QByteArray(text), QByteArray("fake dll"));
}

// No widgets are needed, because the recorder catches the message boxes.
QTEST_GUILESS_MAIN(TestPcanLight)
#include "tst_pcanlight.moc"
