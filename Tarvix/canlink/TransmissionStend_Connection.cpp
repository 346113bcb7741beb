// The CAN window's connection side: maker, hardware and baud-rate choices, initialisation and
// release of the adapter, the version buttons and the texts of driver results.
#include "TransmissionStend.h"

#include "ui_TransmissionStend.h"

#include "CursorClip.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "ExeInfo.h"
#include "Quillon.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

enum Brand { PCan = 0, WinSystems = 1, NationalInstruments = 2 };

// brand must be 0 to 2; the array is indexed without a check, so BrandCBChange tests the range
// first.
const QStringList &hardwareNames(int brand)
{
    static const std::array<QStringList, 3> names = {
        QStringList{"ISA", "ISA 2-CH", "PCI", "PCI 2-CH", "PCC", "PCC 2-CH", "USB 1-CH", "USB 2-CH",
                    "DONGLE PRO", "DONGLE"},
        QStringList{"WSCAN"},
        QStringList{"NI-USB"},
    };
    return names[brand];
}

// Both tables are indexed by the cbbBaudrates position: P-CAN takes its BaudCode from btr0btr1,
// the other makers from bitRates, so position 2 gives 0x011C or 250000.
constexpr std::array<int, 9> btr0btr1 = {0x0014, 0x001C, 0x011C, 0x031C, 0x432F,
                                         0x472F, 0x532F, 0x672F, 0x7F7F};
constexpr std::array<int, 9> bitRates = {1000000, 500000, 250000, 125000, 100000,
                                         50000,   20000,  10000,  5000};

// Results 4 and 8 share one text, and any result not listed, such as 0x14, gets the default text.
const char *pcanText(int result)
{
    switch (result) {
    case 0: return " No error";
    case 1: return " Send buffer of the Controller ist full";
    case 2: return " CAN-Controller was read to late";
    case 4:
    case 8: return " Bus error: an Error count reached the limit";
    case 0x10: return " Bus error: CAN_Controller went to 'Bus-Off'";
    case 0x20: return " RcvQueue is empty";
    case 0x40: return " RcvQueue was read to late";
    case 0x80: return " Send queue is full";
    case 0x100: return " RegisterTest of the 82C200/SJA1000 failed";
    case 0x200: return " Problem with Localization of the VxD";
    case 0x1400: return " Invalid Hardware handle";
    case 0x1C00: return " Mask for all Handle errors";
    case 0x2000: return " Not generatably Resource (FIFO, Client, Timeout)";
    case 0x4000: return " Parameter not permitted ";
    case 0x8000: return " Invalid Parameter value ";
    case -1: return " A Dll could not be loaded or a function was not found into the Dll";
    default: return " PEAK ......intern Driver errors.....";
    }
}

const char *quillonText(int result)
{
    static const char *const texts[] = {
        " No error",
        " Not really an error, just no datagram received",
        " The driver was successfully opened but the IOCTL call to initialize it failed.",
        " The driver open failed.",
        " A datagram write operation failed.",
        " A datagram read operation failed.",
        " A IOCTL call failed.",
        " The device close operation failed.",
        " GUID is full",
        " ERR_DEVICECLASS_HANDLE",
        " ERR_DEVICECLASS_INFO",
        " ERR_NOMEM_FOR_DEVICE",
        " ERR_DEVICECLASS_DETAIL1",
        " ERR_DEVICECLASS_DETAIL2",
        " ERR_DEVICE_INVALID_PATH",
        " ERR_DEVICE_INVALID_HANDLE",
        " ERR_HW_FILTER_FAIL",
        " ERR_SW_FILTER_FAIL",
        " ERR_READ_STATUS_FAIL",
        " ERR_READ_CONFIG_FAIL",
    };
    // Results outside the 20 texts, such as -1 or 20, give an empty text, so the error line shows
    // only the hexadecimal number.
    return result >= 0 && result < int(std::size(texts)) ? texts[result] : "";
}

// The framework's string-to-integer conversion: decimal with an optional sign, or up to eight
// hexadecimal digits after "0x" or "$".
int StrToInt(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    int value = 0;
    QString hex;
    if (trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        hex = trimmed.mid(2);
    else if (trimmed.startsWith(QLatin1Char('$')))
        hex = trimmed.mid(1);
    // Without a prefix hex stays null and the text is read as decimal, sign included, so "-12"
    // gives -12.
    if (!hex.isNull()) {
        const bool digitsOnly = std::all_of(hex.cbegin(), hex.cend(), [](QChar c) {
            const char16_t u = c.toUpper().unicode();
            return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F');
        });
        // One to eight hex digits only, so "$1G" or "0x123456789" leave ok false and throw; eight
        // digits wrap through int, so "$FFFFFFFF" gives -1.
        if (digitsOnly && !hex.isEmpty() && hex.size() <= 8)
            value = int(hex.toUInt(&ok, 16));
    } else {
        value = trimmed.toInt(&ok, 10);
    }
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

// A driver's version text: at most 256 narrow characters, terminated or not.
QString driverText(const char (&buffer)[256])
{
    // strnlen stops at the buffer's end, so a driver text filling all 256 bytes without a
    // terminator is still read within bounds.
    return QString::fromLatin1(buffer, int(strnlen(buffer, sizeof buffer)));
}

} // namespace

// activated fires only on the user's picks, not on setCurrentIndex, so code that sets a position
// itself, as the constructor does, calls the handler directly.
void TTransMain::connectConnectionControls()
{
    connect(ui->BrandCB, &QComboBox::activated, this, [this] { BrandCBChange(ui->BrandCB); });
    connect(ui->cbbHws, &QComboBox::activated, this, [this] { cbbHwsChange(ui->cbbHws); });
    connect(ui->cbbBaudrates, &QComboBox::activated, this, [this] { cbbBaudratesChange(ui->cbbBaudrates); });
    connect(ui->btnInit, &QPushButton::clicked, this, [this] { btnInitClick(ui->btnInit); });
    connect(ui->btnRelease, &QPushButton::clicked, this, [this] { btnReleaseClick(ui->btnRelease); });
    connect(ui->btnInfo, &QPushButton::clicked, this, [this] { btnInfoClick(ui->btnInfo); });
    connect(ui->btnDllInfo, &QPushButton::clicked, this, [this] { btnDllInfoClick(ui->btnDllInfo); });
}

int TTransMain::AdapterBrand() const
{
    return ui->BrandCB->currentIndex();
}

void TTransMain::BrandCBChange(QObject *)
{
    const int brand = AdapterBrand();
    // Out of range, the old hardware list is kept.
    if (brand >= PCan && brand <= NationalInstruments) {
        ui->cbbHws->clear();
        ui->cbbHws->addItems(hardwareNames(brand));
    }
    // setCurrentIndex does not emit activated, so the new position is not applied here; cbbHwsTag
    // and the port controls wait for a later cbbHwsChange.
    ui->cbbHws->setCurrentIndex(0);
}

void TTransMain::cbbHwsChange(QObject *)
{
    const int position = ui->cbbHws->currentIndex();
    // Brand and position as one number: P-CAN "DONGLE PRO" (position 8) gives 8, WinSystems
    // "WSCAN" gives 100.
    const int key = AdapterBrand() * 100 + position;
    // Keys 0, 1, 8 and 9 are P-CAN's ISA, ISA 2-CH, DONGLE PRO and DONGLE, which take an I/O
    // address and an interrupt; WinSystems also takes a channel count.
    const bool portHardware = key == 0 || key == 1 || key == 8 || key == 9;
    const bool winSystems = key == 100;
    ui->cbbIO->setEnabled(portHardware || winSystems);
    ui->cbbInterrupt->setEnabled(portHardware || winSystems);
    ui->cbbCannells->setEnabled(winSystems);
    if (winSystems)
        ui->cbbIO->setCurrentIndex(4);

    // With these hardware lists only P-CAN has positions 6 and 7 (USB 1-CH, USB 2-CH); btnWrite is
    // enabled only while connected, so the device-number controls need both.
    const bool usbConnected = (position == 6 || position == 7) && ui->btnWrite->isEnabled();
    ui->btnGetDeviceNumber->setEnabled(usbConnected);
    ui->btnSetDeviceNumber->setEnabled(usbConnected);
    ui->ediDeviceNumber->setEnabled(usbConnected);
    cbbHwsTag = position;
}

void TTransMain::cbbBaudratesChange(QObject *)
{
    const int position = ui->cbbBaudrates->currentIndex();
    // A position of -1 or beyond the tables falls back to 0 for P-CAN and 1000000 for the others;
    // an unknown brand keeps BaudCode but still records the position.
    const bool listed = position >= 0 && position < int(btr0btr1.size());
    switch (AdapterBrand()) {
    case PCan:
        BaudCode = listed ? btr0btr1[position] : 0;
        break;
    case WinSystems:
    case NationalInstruments:
        BaudCode = listed ? bitRates[position] : 1000000;
        break;
    default:
        break;
    }
    cbbBaudratesTag = position;
}

void TTransMain::btnInitClick(QObject *)
{
    // Set before anything can fail; reportDriverError puts it back to 0, but a failed Open or an
    // exception from StrToInt leaves it at 1.
    btnInitTag = 1;
    // activated covers only the user's picks, so BaudCode is recomputed here for the current brand
    // and position.
    cbbBaudratesChange(this);
    const int brand = AdapterBrand();
    if (brand == PCan) {
        if (!Pcan->Open(ui->cbbHws->currentIndex())) {
            Dialogs::messageBox(QStringLiteral("DLL 2.x or later are required to run this program. Please, "
                                               "download lastest DLL version on \r\nhttp://www.peak-system.com"
                                               " or refer to the documentation for more information."),
                                QStringLiteral("Dl Version"), Dialogs::Icon::Error);
            return;
        }
        int result;
        if (ui->cbbIO->isEnabled()) {
            // cbbIO lists the address as bare hex digits, so "378" becomes 0x378 (888); the
            // interrupt is decimal. Unreadable text makes StrToInt throw out of this method.
            const quint32 port = quint32(StrToInt(QLatin1String("0x") + ui->cbbIO->currentText()));
            const int interrupt = StrToInt(ui->cbbInterrupt->currentText());
            result = Pcan->InitWithPort(quint16(BaudCode), ui->cbbMsgType->currentIndex(), port, quint16(interrupt));
        } else {
            result = Pcan->Init(quint16(BaudCode), ui->cbbMsgType->currentIndex());
        }
        if (result != 0) {
            reportDriverError(result);
            return;
        }
        // Reached only on success: the reconnect timer stops and cbbHwsTag records the hardware
        // now in use.
        ReconTimer->setEnabled(false);
        cbbHwsTag = ui->cbbHws->currentIndex();
        ApplyReadMode();
        SaveLastConnection();
        setConnectedControls(true);
        ui->BrandCB->setEnabled(false);
        // After setConnectedControls, so btnWrite is already enabled and a USB adapter gets its
        // device-number controls.
        cbbHwsChange(this);
        // Its txtInfo text is replaced just below; what stays is the version in Label29, or
        // ReconTimer's Tag on a result of 16.
        btnDllInfoClick(this);

        QString info = QStringLiteral("Active Hardware: ") + ui->cbbHws->currentText()
                       + QStringLiteral("\r\nBaud Rate: ") + ui->cbbBaudrates->currentText()
                       + QStringLiteral("\r\nFrame Type: ") + ui->cbbMsgType->currentText();
        ui->Label26->setText(ui->cbbHws->currentText());
        if (ui->cbbIO->isEnabled())
            info += QStringLiteral("\r\nI/O Addr.: ") + ui->cbbIO->currentText() + QStringLiteral("h")
                    + QStringLiteral("\r\nInterrupt: ") + ui->cbbInterrupt->currentText();
        ui->txtInfo->setText(info);
    } else if (brand == WinSystems) {
        // The channel count is the cbbCannells position plus one; the driver is initialised only
        // if that succeeds, with BaudCode as a bit rate.
        int result = SetNumberofChannels(ui->cbbCannells->currentIndex() + 1);
        if (result == 0)
            result = InitializeDriver(StrToInt(QLatin1String("0x") + ui->cbbIO->currentText()), 0x80, BaudCode);
        if (result != 0) {
            reportDriverError(result);
            return;
        }
        // Unlike the P-CAN branch, the connection is not saved and BrandCB stays enabled. A
        // National Instruments brand reaches neither branch, so only btnInitTag and BaudCode
        // change.
        ReconTimer->setEnabled(false);
        cbbHwsTag = ui->cbbHws->currentIndex();
        ApplyReadMode();
        setConnectedControls(true);
        cbbHwsChange(this);
        btnDllInfoClick(this);
        ui->Label26->setText(ui->cbbHws->currentText());
        ui->txtInfo->setText(QStringLiteral("Active Hardware: ") + ui->cbbHws->currentText()
                             + QStringLiteral("\r\nBaud Rate: ") + ui->cbbBaudrates->currentText()
                             + QStringLiteral("\r\nFrame Type: ") + ui->cbbMsgType->currentText());
    }
}

void TTransMain::reportDriverError(int result)
{
    // For example result 0x4000 on P-CAN reads "Error Number: 4000 Parameter not permitted ".
    ui->txtInfo->setText(QStringLiteral("Error Number: ") + ResultHex(result) + DriverErrorText(result));
    // Undoes the mark set at the start of btnInitClick; ReconTimer is left running, unlike on
    // success, with its Tag at 1.
    btnInitTag = 0;
    ReconTimer->Tag = 1;
}

// The controls that follow the connection; BrandCB and AutodetectButton are the callers' business.
void TTransMain::setConnectedControls(bool connected)
{
    for (QWidget *w : {static_cast<QWidget *>(ui->btnWrite), static_cast<QWidget *>(ui->btnRelease),
                       static_cast<QWidget *>(ui->btnSetFilter), static_cast<QWidget *>(ui->btnResetFilter),
                       static_cast<QWidget *>(ui->btnInfo), static_cast<QWidget *>(ui->btnDllInfo),
                       static_cast<QWidget *>(ui->rdbTimer), static_cast<QWidget *>(ui->rdbEvent),
                       static_cast<QWidget *>(ui->chbTimeStamp), static_cast<QWidget *>(ui->chbTimeStampMode)})
        w->setEnabled(connected);
    for (QWidget *w : {static_cast<QWidget *>(ui->btnInit), static_cast<QWidget *>(ui->cbbHws),
                       static_cast<QWidget *>(ui->cbbBaudrates)})
        w->setEnabled(!connected);
    // Only disabled here: enabling AutodetectButton again is left to the caller, as
    // btnReleaseClick does after a P-CAN close.
    if (connected)
        ui->AutodetectButton->setEnabled(false);
}

void TTransMain::btnReleaseClick(QObject *)
{
    StopReading();
    const int brand = AdapterBrand();
    if (brand == PCan || brand == WinSystems) {
        // A National Instruments brand skips the close, yet the controls below still switch back.
        const int result = brand == PCan ? Pcan->Close() : CloseCANDriver();
        if (result == 0) {
            ui->txtInfo->setText(QStringLiteral("Hardware was successfully Released.\r\n"));
            if (brand == PCan) {
                // Only a P-CAN release clears the connection mark, re-enables auto-detection and
                // re-runs FormActivate, which zeroes FrameSeen and re-applies the hardware and
                // baud-rate choices.
                btnInitTag = 0;
                ui->AutodetectButton->setEnabled(true);
                FormActivate(this);
            }
        } else {
            ui->txtInfo->setText(QStringLiteral("Error Number: ") + ResultHex(result) + DriverErrorText(result));
        }
    }
    setConnectedControls(false);
    ui->BrandCB->setEnabled(true);
    // After the controls, so btnWrite is disabled and the device-number controls go off.
    cbbHwsChange(this);
}

void TTransMain::btnInfoClick(QObject *)
{
    char buffer[256] = {};
    const int result = Pcan->VersionInfo(buffer);
    if (result == 0) {
        QString text = driverText(buffer);
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        ui->txtInfo->setText(text);
    } else {
        ui->txtInfo->setText(QStringLiteral("Error Number: 0x") + ResultHex(result) + DriverErrorText(result));
    }
    // 16 is 0x10, the result pcanText describes as Bus-Off; it sets ReconTimer's Tag as
    // reportDriverError does.
    if (result == 16)
        ReconTimer->Tag = 1;
}

void TTransMain::btnDllInfoClick(QObject *)
{
    char buffer[256] = {};
    const int result = Pcan->DLLVersionInfo(buffer);
    if (result == 0) {
        const QString version = driverText(buffer);
        ui->txtInfo->setText(ui->cbbHws->currentText() + QStringLiteral(" Dll Version: ") + version);
        ui->Label29->setText(version);
    } else {
        ui->txtInfo->setText(QStringLiteral("Error Number: ") + ResultHex(result) + DriverErrorText(result));
    }
    if (result == 16)
        ReconTimer->Tag = 1;
}

void TTransMain::FormActivate(QObject *)
{
    setWindowTitle(QStringLiteral("CAN Viewer for ") + ExeInfo::ProductName() + QStringLiteral(" - v.")
                   + ExeInfo::FileVersion());
    ui->Label17->setText(ExeInfo::FileVersion());
    // FrameSeen goes back to 0, so it reports only frames processed since this activation.
    FrameSeen = 0;
    // Re-applies the combo positions, so cbbHwsTag, cbbBaudratesTag and BaudCode follow the combos
    // again.
    cbbHwsChange(this);
    cbbBaudratesChange(this);
    CursorClip::ClipCursor(nullptr);
}

void TTransMain::FormDeactivate(QObject *)
{
    CursorClip::ClipCursor(nullptr);
}

QString TTransMain::DriverErrorText(int result) const
{
    switch (AdapterBrand()) {
    case PCan: return QString::fromLatin1(pcanText(result));
    case WinSystems: return QString::fromLatin1(quillonText(result));
    // National Instruments has no result texts, so its error lines end with the number.
    default: return {};
    }
}

QString TTransMain::ResultHex(int result)
{
    // Cast to unsigned first, so -1 gives "FFFFFFFF" and 16 gives "0010".
    return QString::number(quint32(result), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}
