/*
 * Drives the CAN window's connection controls for the P-CAN, WinSystems and National Instruments
 * makers against the fake PCAN-Light libraries, checking txtInfo's text, which controls are
 * enabled, the recorded message boxes, the settings file and ReconTimer's Tag. Each test function
 * and data row gets a fresh CanWindowFixture in init that cleanup drops, so installed libraries
 * and written settings never reach the next test. A test installs a fake under the library name
 * its hardware loads, selects maker, hardware and baud rate through choose, then calls the
 * window's handlers directly.
 */
#include "CanWindowFixture.h"
#include "DesignFont.h"

#include "Exceptions.h"
#include "ExeInfo.h"
#include "ui_TransmissionStend.h"

#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QTest>

#include <algorithm>
#include <cstring>

namespace {

const QString dlVersionText = QStringLiteral(
    "DLL 2.x or later are required to run this program. Please, download lastest DLL version on "
    "\r\nhttp://www.peak-system.com or refer to the documentation for more information.");

// Positions in the P-CAN hardware list cbbHws, not the driver's hardware types: DONGLE_PRO is
// position 8, yet the fake records hwType 7 for it.
enum Hw { ISA = 0, PCI = 2, USB1 = 6, USB2 = 7, DONGLE_PRO = 8 };

} // namespace

class TestCanConnection : public QObject
{
    Q_OBJECT

    std::unique_ptr<CanWindowFixture> f;
    TTransMain *w() { return f->window.get(); }
    Ui::TTransMain *ui() { return f->window->ui.get(); }
    QString info() { return w()->ui->txtInfo->text(); }

    // True only if every control of a live connection is enabled and the initialise button and
    // both lists are locked; the maker list is left out because only a P-CAN connection locks it.
    bool connectedControls()
    {
        const bool on = ui()->btnWrite->isEnabled() && ui()->btnRelease->isEnabled()
                        && ui()->btnSetFilter->isEnabled() && ui()->btnResetFilter->isEnabled()
                        && ui()->btnInfo->isEnabled() && ui()->btnDllInfo->isEnabled()
                        && ui()->rdbTimer->isEnabled() && ui()->rdbEvent->isEnabled()
                        && ui()->chbTimeStamp->isEnabled() && ui()->chbTimeStampMode->isEnabled();
        return on && !ui()->btnInit->isEnabled() && !ui()->cbbHws->isEnabled() && !ui()->cbbBaudrates->isEnabled();
    }
    // The released state: all connection controls off, while initialise and all three selection
    // lists are on.
    bool notConnectedControls()
    {
        const bool off = !ui()->btnWrite->isEnabled() && !ui()->btnRelease->isEnabled()
                         && !ui()->btnSetFilter->isEnabled() && !ui()->btnResetFilter->isEnabled()
                         && !ui()->btnInfo->isEnabled() && !ui()->btnDllInfo->isEnabled()
                         && !ui()->rdbTimer->isEnabled() && !ui()->rdbEvent->isEnabled()
                         && !ui()->chbTimeStamp->isEnabled() && !ui()->chbTimeStampMode->isEnabled();
        return off && ui()->btnInit->isEnabled() && ui()->BrandCB->isEnabled() && ui()->cbbHws->isEnabled()
               && ui()->cbbBaudrates->isEnabled();
    }

private slots:
    void init() { f = std::make_unique<CanWindowFixture>(); }
    void cleanup() { f.reset(); }

    void startChoices()
    {
        QCOMPARE(ui()->BrandCB->currentText(), QString("P-CAN"));
        QCOMPARE(ui()->cbbHws->currentText(), QString("ISA"));
        QCOMPARE(ui()->cbbBaudrates->currentText(), QString("250 KBit/sec"));
        QCOMPARE(ui()->cbbIO->currentText(), QString("0378"));
        QCOMPARE(ui()->cbbInterrupt->currentText(), QString("7"));
        QCOMPARE(ui()->cbbMsgType->currentText(), QString("Standard"));
        // The start selection already yields this BaudCode without the test running any change
        // handler.
        QCOMPARE(w()->BaudCode, 0x011C);
        QCOMPARE(w()->windowTitle(), QString("CAN Viewer"));
        QVERIFY(notConnectedControls());
        QVERIFY(ui()->AutodetectButton->isEnabled());
    }

    void hardwareChange_data()
    {
        QTest::addColumn<int>("brand");
        QTest::addColumn<int>("hardware");
        QTest::addColumn<bool>("port");
        QTest::addColumn<bool>("channels");
        // port means the I/O address and interrupt lists are selectable, channels means the
        // channel list is; only WinSystems enables channels, and its I/O list then shows 0220
        // instead of 0378.
        QTest::newRow("ISA") << 0 << 0 << true << false;
        QTest::newRow("ISA 2-CH") << 0 << 1 << true << false;
        QTest::newRow("PCI") << 0 << 2 << false << false;
        QTest::newRow("USB 2-CH") << 0 << 7 << false << false;
        QTest::newRow("DONGLE PRO") << 0 << 8 << true << false;
        QTest::newRow("DONGLE") << 0 << 9 << true << false;
        QTest::newRow("WSCAN") << 1 << 0 << true << true;
        QTest::newRow("NI-USB") << 2 << 0 << false << false;
        // Position -1 empties the hardware list; cbbHwsTag then follows to -1 and both port lists
        // are disabled.
        QTest::newRow("no hardware") << 0 << -1 << false << false;
    }

    void hardwareChange()
    {
        QFETCH(int, brand);
        QFETCH(int, hardware);
        QFETCH(bool, port);
        QFETCH(bool, channels);
        f->choose(brand, hardware);
        QCOMPARE(ui()->cbbIO->isEnabled(), port);
        QCOMPARE(ui()->cbbInterrupt->isEnabled(), port);
        QCOMPARE(ui()->cbbCannells->isEnabled(), channels);
        QCOMPARE(ui()->cbbIO->currentText(), QString(brand == 1 ? "0220" : "0378"));
        QCOMPARE(w()->cbbHwsTag, hardware);
        // The device-number button stays off after any selection; only a successful USB 2-CH
        // initialisation turns it on.
        QVERIFY(!ui()->btnGetDeviceNumber->isEnabled());
    }

    void baudCode_data()
    {
        QTest::addColumn<int>("brand");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("code");
        // For P-CAN the code comes from the list position, for WinSystems and NI it is the rate in
        // bit/s; with no selection P-CAN gives 0 while WinSystems falls back to 1000000.
        QTest::newRow("P-CAN 1M") << 0 << 0 << 0x0014;
        QTest::newRow("P-CAN 100K") << 0 << 4 << 0x432F;
        QTest::newRow("P-CAN 5K") << 0 << 8 << 0x7F7F;
        QTest::newRow("P-CAN none") << 0 << -1 << 0;
        QTest::newRow("WinSystems 125K") << 1 << 3 << 125000;
        QTest::newRow("WinSystems none") << 1 << -1 << 1000000;
        QTest::newRow("NI 10K") << 2 << 7 << 10000;
    }

    void baudCode()
    {
        QFETCH(int, brand);
        QFETCH(int, position);
        QFETCH(int, code);
        f->choose(brand, 0, position);
        QCOMPARE(w()->BaudCode, code);
        QCOMPARE(w()->cbbBaudratesTag, position);
    }

    void initialisation_data()
    {
        QTest::addColumn<int>("hardware");
        QTest::addColumn<int>("msgType");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("DONGLE PRO 0378 7")
            << int(DONGLE_PRO) << 0 << 0
            << "Active Hardware: DONGLE PRO\r\nBaud Rate: 250 KBit/sec\r\nFrame Type: Standard"
               "\r\nI/O Addr.: 0378h\r\nInterrupt: 7";
        QTest::newRow("USB 2-CH") << int(USB2) << 1 << 0
                                  << "Active Hardware: USB 2-CH\r\nBaud Rate: 250 KBit/sec\r\nFrame Type: Extended";
        QTest::newRow("0x1400") << int(DONGLE_PRO) << 0 << 0x1400 << "Error Number: 1400 Invalid Hardware handle";
        QTest::newRow("-1") << int(USB2) << 0 << -1
                            << "Error Number: FFFFFFFF A Dll could not be loaded or a function was not found into the Dll";
        QTest::newRow("0x24") << int(USB2) << 0 << 0x24 << "Error Number: 0024 PEAK ......intern Driver errors.....";
        QTest::newRow("bus-off") << int(DONGLE_PRO) << 0 << 0x10
                                 << "Error Number: 0010 Bus error: CAN_Controller went to 'Bus-Off'";
    }

    void initialisation()
    {
        QFETCH(int, hardware);
        QFETCH(int, msgType);
        QFETCH(int, result);
        QFETCH(QString, text);
        // Among these rows only DONGLE PRO uses the port form of CAN_Init, so it gets the port
        // fake under PCAN_DNP, and USB 2-CH gets the plug-and-play fake under PCAN_2USB.
        const bool port = hardware == DONGLE_PRO;
        FakePcanState *dll = f->install(port ? "PCAN_DNP" : "PCAN_2USB",
                                        port ? CanWindowFixture::Fake::PortInit : CanWindowFixture::Fake::PnPInit);
        dll->initResult = result;
        f->choose(0, hardware);
        // Positions 18 and 3 are what the checks below read back from the driver as I/O port 0x378
        // and interrupt 7.
        ui()->cbbIO->setCurrentIndex(18);
        ui()->cbbInterrupt->setCurrentIndex(3);
        ui()->cbbMsgType->setCurrentIndex(msgType);

        // A real click goes through the button's signal connection, where the other tests call
        // btnInitClick directly.
        ui()->btnInit->click();

        QCOMPARE(info(), text);
        QVERIFY(f->messages.messages.isEmpty());
        // No row changes the baud rate, so the driver receives the 0x011C the window holds from
        // the start.
        QCOMPARE(dll->btr0btr1, 0x011C);
        QCOMPARE(dll->msgType, msgType);
        if (port) {
            QCOMPARE(dll->portInitCalls, 1);
            QCOMPARE(dll->ioPort, 0x378u);
            QCOMPARE(dll->interrupt, 7);
            QCOMPARE(dll->hwType, 7);
        } else {
            QCOMPARE(dll->initCalls, 1);
        }
        // On success the maker is locked and the settings file is written; on any nonzero result
        // nothing is saved and ReconTimer's Tag becomes 1.
        if (result == 0) {
            QVERIFY(connectedControls());
            QVERIFY(!ui()->BrandCB->isEnabled());
            QVERIFY(!ui()->AutodetectButton->isEnabled());
            QCOMPARE(w()->btnInitTag, 1);
            QCOMPARE(ui()->Label26->text(), ui()->cbbHws->currentText());
            QCOMPARE(ui()->Label29->text(), QString("9.9.9"));
            QCOMPARE(ui()->btnGetDeviceNumber->isEnabled(), hardware == USB2);
            QVERIFY(QFile::exists(f->settingsFile()));
        } else {
            QVERIFY(notConnectedControls());
            QCOMPARE(w()->btnInitTag, 0);
            QCOMPARE(w()->ReconTimer->Tag, 1);
            QVERIFY(!QFile::exists(f->settingsFile()));
        }
    }

    void missingDllShowsTheVersionBox()
    {
        // No fake is installed for USB 1-CH, so the library cannot be loaded and the window shows
        // the version box instead of writing to txtInfo.
        f->choose(0, USB1);
        w()->btnInitClick(nullptr);
        QCOMPARE(f->messages.texts(), QStringList{dlVersionText});
        QCOMPARE(f->messages.messages[0].title, QString("Dl Version"));
        QCOMPARE(f->messages.messages[0].icon, Dialogs::Icon::Error);
        // btnInitTag reads 1 although nothing connected, and the second click shows the box again
        // rather than being ignored.
        QCOMPARE(w()->btnInitTag, 1);
        QCOMPARE(info(), QString());
        QVERIFY(notConnectedControls());
        w()->btnInitClick(nullptr); // and again at the next activation
        QCOMPARE(f->messages.messages.size(), 2);
    }

    void dllLackingAFunction()
    {
        f->install("PCAN_PCI", CanWindowFixture::Fake::Incomplete);
        f->choose(0, PCI);
        w()->btnInitClick(nullptr);
        // The "Error!" box comes first, from the missing export; the second is the same version
        // box a missing library gives.
        QCOMPARE(f->messages.messages.size(), 2);
        QCOMPARE(f->messages.messages[0].title, QString("Error!"));
        QCOMPARE(f->messages.messages[1].text, dlVersionText);
        QVERIFY(notConnectedControls());
    }

    void portWithoutSelectionIsAConversionError_data()
    {
        QTest::addColumn<bool>("clearIo");
        QTest::newRow("I/O address") << true;
        QTest::newRow("interrupt") << false;
    }

    void portWithoutSelectionIsAConversionError()
    {
        QFETCH(bool, clearIo);
        FakePcanState *dll = f->install("PCAN_ISA", CanWindowFixture::Fake::PortInit);
        f->choose(0, ISA);
        (clearIo ? ui()->cbbIO : ui()->cbbInterrupt)->setCurrentIndex(-1);
        // The conversion error leaves btnInitClick as an exception before the port initialisation
        // is called, and btnInitTag stays at 1.
        QVERIFY_THROWS_EXCEPTION(EConvertError, w()->btnInitClick(nullptr));
        QCOMPARE(dll->portInitCalls, 0);
        QCOMPARE(w()->btnInitTag, 1);
        QVERIFY(notConnectedControls());
    }

    void releaseAfterConnection()
    {
        FakePcanState *dll = f->install("PCAN_USB", CanWindowFixture::Fake::PnPInit);
        f->choose(0, USB1);
        w()->btnInitClick(nullptr);
        QVERIFY(connectedControls());
        w()->btnReleaseClick(nullptr);
        QCOMPARE(dll->closeCalls, 1);
        QCOMPARE(info(), QString("Hardware was successfully Released.\r\n"));
        QCOMPARE(w()->btnInitTag, 0);
        QVERIFY(ui()->AutodetectButton->isEnabled());
        QVERIFY(notConnectedControls());
        QVERIFY(!w()->tmrRead->Enabled());
        // The title carries the executable name the fixture set, "Tarvix".
        QCOMPARE(w()->windowTitle(), QString("CAN Viewer for Tarvix - v.1.0.3.1")); // through the activation

        w()->btnInitClick(nullptr);
        // The failing close is set only after the second initialisation, so only this release
        // reports bus-off.
        dll->closeResult = 0x10;
        w()->btnReleaseClick(nullptr);
        QCOMPARE(info(), QString("Error Number: 0010 Bus error: CAN_Controller went to 'Bus-Off'"));
        QVERIFY(notConnectedControls()); // a failed release still leaves the window released
    }

    void getInfo_data()
    {
        QTest::addColumn<QByteArray>("driverText");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        // Each "\n" in the driver's text becomes "\r\n" in txtInfo.
        QTest::newRow("two lines") << QByteArray("PCAN driver\nversion 2\n") << 0
                                   << "PCAN driver\r\nversion 2\r\n";
        QTest::newRow("bus-off") << QByteArray() << 16
                                 << "Error Number: 0x0010 Bus error: CAN_Controller went to 'Bus-Off'";
        QTest::newRow("unterminated") << QByteArray(256, 'x') << 0 << QString(256, 'x');
    }

    void getInfo()
    {
        QFETCH(QByteArray, driverText);
        QFETCH(int, result);
        QFETCH(QString, text);
        FakePcanState *dll = f->install("PCAN_USB", CanWindowFixture::Fake::PnPInit);
        f->choose(0, USB1);
        w()->btnInitClick(nullptr);
        // Copies at most 256 bytes; a 256-byte text fills the buffer with no terminator, and
        // txtInfo must then show exactly those 256 characters.
        std::memcpy(dll->version, driverText.constData(), std::min<size_t>(driverText.size(), 256));
        if (driverText.size() < 256)
            dll->version[driverText.size()] = 0;
        dll->versionResult = result;
        // Cleared first, so the check below shows whether this click set it; of these rows only
        // result 16, bus-off, does.
        w()->ReconTimer->Tag = 0;
        w()->btnInfoClick(nullptr);
        QCOMPARE(info(), text);
        QCOMPARE(w()->ReconTimer->Tag, result == 16 ? 1 : 0);
    }

    void dllVersion_data()
    {
        QTest::addColumn<int>("hardware");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("USB 1-CH") << int(USB1) << 0 << "USB 1-CH Dll Version: 2.47.1" << "2.47.1";
        QTest::newRow("PCI") << int(PCI) << 0 << "PCI Dll Version: 2.47.1" << "2.47.1";
        QTest::newRow("bus-off") << int(USB1) << 16
                                 << "Error Number: 0010 Bus error: CAN_Controller went to 'Bus-Off'" << "kept";
        QTest::newRow("invalid handle") << int(USB1) << 0x1400 << "Error Number: 1400 Invalid Hardware handle"
                                        << "kept";
    }

    // "Get Dll Version": the hardware's name and the version, which also goes into "DLL version::".
    void dllVersion()
    {
        QFETCH(int, hardware);
        QFETCH(int, result);
        QFETCH(QString, text);
        QFETCH(QString, label);
        FakePcanState *dll = f->install(hardware == PCI ? "PCAN_PCI" : "PCAN_USB", CanWindowFixture::Fake::PnPInit);
        f->choose(0, hardware);
        w()->btnInitClick(nullptr);
        QVERIFY(connectedControls());
        // Written after connecting, so the text that reaches Label29 is the one btnDllInfoClick
        // reads; when the call fails, the label keeps "kept".
        std::strcpy(dll->dllVersion, "2.47.1");
        dll->dllVersionResult = result;
        ui()->Label29->setText("kept");
        w()->ReconTimer->Tag = 0;
        w()->btnDllInfoClick(nullptr);
        QCOMPARE(info(), text);
        QCOMPARE(ui()->Label29->text(), label);
        QCOMPARE(w()->ReconTimer->Tag, result == 16 ? 1 : 0);
    }

    void versionButtonsWithoutBinding_data()
    {
        QTest::addColumn<int>("brand");
        QTest::addColumn<QString>("infoText");
        QTest::addColumn<QString>("dllText");
        // With no connection every maker's version buttons report -1; only P-CAN adds a
        // description, and the info button prints "0x" and the code while the DLL button prints it
        // without the prefix.
        QTest::newRow("P-CAN") << 0
                               << "Error Number: 0xFFFFFFFF A Dll could not be loaded or a function was not found into the Dll"
                               << "Error Number: FFFFFFFF A Dll could not be loaded or a function was not found into the Dll";
        QTest::newRow("WinSystems") << 1 << "Error Number: 0xFFFFFFFF" << "Error Number: FFFFFFFF";
        QTest::newRow("National Instruments") << 2 << "Error Number: 0xFFFFFFFF" << "Error Number: FFFFFFFF";
    }

    void versionButtonsWithoutBinding()
    {
        QFETCH(int, brand);
        QFETCH(QString, infoText);
        QFETCH(QString, dllText);
        f->choose(brand, 0);
        ui()->Label29->setText("kept");
        // No install and no initialisation, so both buttons call the binding while nothing is
        // loaded.
        w()->btnInfoClick(nullptr);
        QCOMPARE(info(), infoText);
        w()->btnDllInfoClick(nullptr);
        QCOMPARE(info(), dllText);
        QCOMPARE(ui()->Label29->text(), QString("kept"));
    }

    void driverErrorText_data()
    {
        QTest::addColumn<int>("brand");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // Each description starts with a space to follow the number in "Error Number: ";
        // WinSystems codes without a text, NI and no maker all give an empty string.
        QTest::newRow("P-CAN 0") << 0 << 0 << " No error";
        QTest::newRow("P-CAN 8") << 0 << 8 << " Bus error: an Error count reached the limit";
        QTest::newRow("P-CAN 0x20") << 0 << 0x20 << " RcvQueue is empty";
        // 0x30 gets the same text as 0x24 in the initialisation rows.
        QTest::newRow("P-CAN 0x30 whole") << 0 << 0x30 << " PEAK ......intern Driver errors.....";
        QTest::newRow("P-CAN 0x4000") << 0 << 0x4000 << " Parameter not permitted ";
        QTest::newRow("WinSystems 2") << 1 << 2
                                      << " The driver was successfully opened but the IOCTL call to initialize it failed.";
        QTest::newRow("WinSystems 19") << 1 << 19 << " ERR_READ_CONFIG_FAIL";
        QTest::newRow("WinSystems 20") << 1 << 20 << "";
        QTest::newRow("WinSystems -1") << 1 << -1 << "";
        QTest::newRow("NI") << 2 << 1 << "";
        QTest::newRow("no maker") << -1 << 1 << "";
    }

    void driverErrorText()
    {
        QFETCH(int, brand);
        QFETCH(int, code);
        QFETCH(QString, text);
        // Only the maker's index is set, without its handler, before DriverErrorText is asked.
        ui()->BrandCB->setCurrentIndex(brand);
        QCOMPARE(w()->DriverErrorText(code), text);
    }

    void winSystemsFailureKeepsSettings()
    {
        // Quillon's device root is pointed at a directory that was never created, so the
        // WinSystems open fails; the variable stays set for the rest of this process.
        qputenv("QUILLON_DEVICE_ROOT", QFile::encodeName(f->dir.filePath("no-devices")));
        f->writeSettings("[LastCANConnection]\r\nHardware=2\r\n");
        f->choose(1, 0);
        w()->btnInitClick(nullptr);
        QVERIFY(info().startsWith("Error Number: 00"));
        // Longer than a bare code, so a description follows the number.
        QVERIFY(info().size() > QString("Error Number: 0000").size()); // the Quillon text follows
        QCOMPARE(w()->btnInitTag, 0);
        QCOMPARE(w()->ReconTimer->Tag, 1);
        // The settings written beforehand are left byte for byte as they were.
        QCOMPARE(f->readSettings(), QByteArray("[LastCANConnection]\r\nHardware=2\r\n"));
        QVERIFY(notConnectedControls());
    }

    void nationalInstrumentsDoesNothing()
    {
        // For NI, initialising changes neither txtInfo nor the controls, yet btnInitTag becomes 1.
        f->choose(2, 0);
        ui()->txtInfo->setText("before");
        w()->btnInitClick(nullptr);
        QCOMPARE(info(), QString("before"));
        QCOMPARE(w()->btnInitTag, 1);
        QVERIFY(notConnectedControls());
        QVERIFY(f->messages.messages.isEmpty());
    }

    void activation()
    {
        // Set beforehand, so the activation's reset to 0 is visible.
        w()->FrameSeen = 1;
        f->choose(1, 0, 4);
        // Position 0 is P-CAN; choose left the baud list at position 4, so the expected 0x432F is
        // the P-CAN code for position 4 from the baudCode rows, recomputed by the activation.
        ui()->BrandCB->setCurrentIndex(0); // maker changed without its handler: the activation refreshes
        w()->FormActivate(nullptr);
        QCOMPARE(w()->windowTitle(), QString("CAN Viewer for Tarvix - v.1.0.3.1"));
        QCOMPARE(ui()->Label17->text(), QString("1.0.3.1"));
        QCOMPARE(w()->FrameSeen, 0);
        QCOMPARE(w()->BaudCode, 0x432F);
    }

    // The window opens at its design client area and keeps the design's minimum (800 x 600
    // with the frame, 792 x 562 without), both of which hold the controls without squeezing
    // the connection lists into each other.
    void windowNeverSqueezesItsControls()
    {
        // The design font comes first, so the size hints below are measured with the form's own
        // font.
        QVERIFY(DesignFont::install());
        w()->resize(876, 562);
        w()->show();
        QVERIFY(QTest::qWaitForWindowExposed(w()));
        QCOMPARE(w()->size(), QSize(876, 562));
        QCOMPARE(w()->minimumSize(), QSize(792, 562));
        // totalMinimumSize includes the layout's margins, so comparing it with the window's
        // minimum tells whether every control fits.
        const QSize needed = w()->layout()->totalMinimumSize();
        QVERIFY(w()->minimumWidth() >= needed.width());
        QVERIFY(w()->minimumHeight() >= needed.height());
        // The form makes the lists 20 high, a little less than they ask for.
        const QComboBox *list = ui()->cbbHws;
        // The list must be as tall as its own minimum hint unless its maximumHeight caps it lower.
        QVERIFY(list->height() >= std::min(list->minimumSizeHint().height(), list->maximumHeight()));
    }

    // The length's up-down is only its arrows beside txtLength, so the length is shown once;
    // its arrows still set it.
    void lengthUpDownIsOnlyArrows()
    {
        QVERIFY(DesignFont::install());
        w()->resize(876, 562);
        w()->show();
        QVERIFY(QTest::qWaitForWindowExposed(w()));
        QSpinBox *upDown = ui()->nudLength;
        // The spin box's inner line edit must be narrower than one digit, so only txtLength shows
        // the length.
        const auto *ownText = upDown->findChild<QLineEdit *>();
        QVERIFY(ownText);
        QVERIFY2(ownText->width() < upDown->fontMetrics().horizontalAdvance(QLatin1Char('8')),
                 qPrintable(QString::number(ownText->width())));

        // The style is asked where its down arrow lies, so the click below hits that arrow
        // whatever style is in use.
        QStyleOptionSpinBox option;
        option.initFrom(upDown);
        option.subControls = QStyle::SC_SpinBoxDown;
        option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        const QRect down = upDown->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, upDown);
        QVERIFY(down.isValid());
        QTest::mouseClick(upDown, Qt::LeftButton, {}, down.center());
        // The click on the down arrow reaches txtLength, which reads 7 afterwards.
        QCOMPARE(ui()->txtLength->text(), QString("7"));
    }
};

QTEST_MAIN(TestCanConnection)
#include "tst_canconnection.moc"
