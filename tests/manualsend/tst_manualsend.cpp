/*
 * Tests the manual-send controls of the CAN window against a PCAN-Light library that only records
 * its calls. initTestCase copies that library into a temporary directory as PCAN_USB.so, keeps it
 * open and takes a pointer to its FakeSendState; init then clears that state, builds a window and
 * connects it to "USB 1-CH". Each test sets the results the library is to answer, drives a button,
 * an edit or a handler, and compares what reached the library, the info memo, the reconnection tag
 * and the message list. The memo set to "before" and the tag set to 0 in init show whether a
 * handler touched them at all.
 */
#include "FakeSendPcan.h"

#include "Exceptions.h"
#include "ExeInfo.h"
#include "MessageRecorder.h"
#include "TransmissionStend.h"
#include "ui_TransmissionStend.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <dlfcn.h>
#include <memory>

namespace {

constexpr int UsbHardware = 6; // "USB 1-CH": the binding loads "PCAN_USB"
// Of the results used here, only this one leads the window to set its reconnection tag to 1.
constexpr int BusOff = 0x10;
const QString BusOffText = QStringLiteral("Error Number: 0x0010 Bus error: CAN_Controller went to 'Bus-Off'");

// The message list's columns in their order.
enum Column { TypeColumn = 0, IdColumn, LengthColumn, DataColumn, CountColumn };

// Reads the bytes the library kept back as the frame the window passed to CAN_Write.
CanFrame writtenFrame(const FakeSendState &state)
{
    CanFrame frame;
    std::memcpy(&frame, state.written, sizeof frame);
    return frame;
}

} // namespace

// The right-hand side of the CAN window connected to "USB 1-CH" through a library that records
// what it is given.
class TestManualSend : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Opened once for the whole run and closed in cleanupTestCase, after every window is gone.
    void *library = nullptr;
    // Points into the open library, so it is valid only until the library is closed.
    FakeSendState *fake = nullptr;
    std::unique_ptr<MessageRecorder> boxes;
    std::unique_ptr<TTransMain> window;

    Ui::TTransMain *ui() { return window->ui.get(); }
    QString info() { return ui()->txtInfo->text(); }
    // The eight data edits are found by their names, txtData0 to txtData7.
    QLineEdit *dataEdit(int i) { return window->findChild<QLineEdit *>(QStringLiteral("txtData%1").arg(i)); }
    QTreeWidgetItem *row(int i) { return ui()->lstMessages->topLevelItem(i); }

    // The brand, the hardware and then the connection, each handler called after its control is
    // set, in the order a user would choose them.
    void connectUsb()
    {
        ui()->BrandCB->setCurrentIndex(0);
        window->BrandCBChange(nullptr);
        ui()->cbbHws->setCurrentIndex(UsbHardware);
        window->cbbHwsChange(nullptr);
        window->btnInitClick(nullptr);
    }
    // The focus leaves the edit, as when the user moves on to another control.
    static void leave(QLineEdit *edit)
    {
        // Sent straight to the edit, so the exit handling runs without the window having focus.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(edit, &out);
    }
    // Only as many edits as texts are set; the others keep their text.
    void setData(const QStringList &texts)
    {
        for (int i = 0; i < texts.size(); ++i)
            dataEdit(i)->setText(texts[i]);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Under the name the binding loads, and in the directory the program's path is set to
        // below.
        const QString target = dir.filePath(QStringLiteral("PCAN_USB.so"));
        QVERIFY(QFile::copy(QStringLiteral(FAKE_SEND_PCAN), target));
        // Held open here, so its state outlives the binding's reloads.
        library = dlopen(QFile::encodeName(target).constData(), RTLD_NOW);
        // Without the library the whole run stops here, with the loader's message.
        QVERIFY2(library, dlerror());
        // The state lives in the library, and the copies the binding loads are held open by this
        // handle.
        fake = reinterpret_cast<FakeSendStateFn>(dlsym(library, "FakeSend_State"))();
        // Moves the program's own path into the temporary directory, beside the library copy.
        ExeInfo::setExecutablePath(dir.filePath(QStringLiteral("Tarvix")));
    }
    void init()
    {
        *fake = FakeSendState{};
        // Catches the message boxes the window would show, so a test can check that none was
        // shown.
        boxes = std::make_unique<MessageRecorder>();
        window = std::make_unique<TTransMain>();
        connectUsb();
        QVERIFY2(ui()->btnWrite->isEnabled(), qPrintable(info()));
        // 0 and "before" mark the state before the test acts.
        window->ReconTimer->Tag = 0;
        ui()->txtInfo->setText(QStringLiteral("before"));
    }
    void cleanup()
    {
        // The window goes before the recorder that catches its message boxes.
        window.reset();
        boxes.reset();
    }
    void cleanupTestCase()
    {
        ExeInfo::setExecutablePath({});
        // The library is closed only after every window that used it is gone.
        dlclose(library);
    }

    void identifierExit_data();
    void identifierExit();
    void extendedSwitch();
    void identifierKeys();
    void dataEdits();
    void write_data();
    void write();
    void writeFails_data();
    void writeFails();
    void notANumber_data();
    void notANumber();
    void nationalInstrumentsSendsNothing();
    void filter_data();
    void filter();
    void filterEditsFollowFrameType();
    void filterWithNothingBound();
    void deviceNumberGet_data();
    void deviceNumberGet();
    void deviceNumberSet_data();
    void deviceNumberSet();
    void deviceNumberKeys();
};

// An identifier is padded to 3 hex digits when standard and 8 when extended, and capped at 7FF and
// 1FFFFFFF; an empty edit becomes all zeros.
void TestManualSend::identifierExit_data()
{
    QTest::addColumn<bool>("extended");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("left");
    QTest::newRow("standard 7") << false << "7" << "007";
    QTest::newRow("extended 7") << true << "7" << "00000007";
    QTest::newRow("standard 800") << false << "800" << "7FF";
    QTest::newRow("standard 7FF") << false << "7FF" << "7FF";
    QTest::newRow("extended FFFFFFFF") << true << "FFFFFFFF" << "1FFFFFFF";
    QTest::newRow("extended 1FFFFFFF") << true << "1FFFFFFF" << "1FFFFFFF";
    QTest::newRow("empty") << false << "" << "000";
}

void TestManualSend::identifierExit()
{
    QFETCH(bool, extended);
    QFETCH(QString, typed);
    QFETCH(QString, left);
    ui()->chbExtended->setChecked(extended);
    window->chbExtendedClick(ui()->chbExtended);
    ui()->txtID->setText(typed);
    leave(ui()->txtID);
    QCOMPARE(ui()->txtID->text(), left);
    window->txtIDExit(ui()->txtID); // leaving again changes nothing
    QCOMPARE(ui()->txtID->text(), left);
}

void TestManualSend::extendedSwitch()
{
    // A standard identifier takes at most 3 digits.
    QCOMPARE(ui()->txtID->maxLength(), 3);
    QTest::mouseClick(ui()->chbExtended, Qt::LeftButton); // bound to the click handler
    QCOMPARE(ui()->txtID->maxLength(), 8);
    QCOMPARE(ui()->txtID->text(), QString("00000000"));
    ui()->txtID->setText("FFFFFFFF");
    window->txtIDExit(ui()->txtID);
    QCOMPARE(ui()->txtID->text(), QString("1FFFFFFF"));

    // Back to standard, 1FFFFFFF is capped to 7FF.
    QTest::mouseClick(ui()->chbExtended, Qt::LeftButton);
    QCOMPARE(ui()->txtID->maxLength(), 3);
    QCOMPARE(ui()->txtID->text(), QString("7FF"));

    window->chbExtendedClick(ui()->chbExtended); // already standard: unchanged
    QCOMPARE(ui()->txtID->text(), QString("7FF"));
    ui()->chbExtended->setChecked(true);
    window->chbExtendedClick(ui()->chbExtended);
    // Going from extended to standard drops the leading zeros of a value that fits: 00000123
    // becomes 123.
    ui()->txtID->setText("00000123");
    ui()->chbExtended->setChecked(false);
    window->chbExtendedClick(ui()->chbExtended);
    QCOMPARE(ui()->txtID->text(), QString("123"));
}

void TestManualSend::identifierKeys()
{
    QLineEdit *id = ui()->txtID;
    id->clear();
    // Hex digits are kept and upper-cased, and other keys are dropped, so "aGx1-f" leaves A1F;
    // backspace still deletes.
    QTest::keyClicks(id, "aGx1-f");
    QCOMPARE(id->text(), QString("A1F"));
    QTest::keyClick(id, Qt::Key_Backspace);
    QCOMPARE(id->text(), QString("A1"));

    // The handler changes the key it is given: a lower-case hex digit is turned to upper case and
    // any other key is set to null, so it is not typed.
    QChar key = QLatin1Char('b');
    window->txtIDKeyPress(id, key);
    QCOMPARE(key, QChar('B'));
    key = QLatin1Char('x');
    window->txtIDKeyPress(id, key);
    QVERIFY(key.isNull());
}

void TestManualSend::dataEdits()
{
    // Setting the up-down's value writes the length text and enables just the first that many data
    // edits.
    ui()->nudLength->setValue(2); // the up-down's click
    QCOMPARE(ui()->txtLength->text(), QString("2"));
    for (int i = 0; i < 8; ++i)
        QCOMPARE(dataEdit(i)->isEnabled(), i < 2);

    // A remote frame carries no data, so every data edit is hidden until the box is cleared again.
    QTest::mouseClick(ui()->chbRemote, Qt::LeftButton);
    for (int i = 0; i < 8; ++i)
        QVERIFY(dataEdit(i)->isHidden());
    QTest::mouseClick(ui()->chbRemote, Qt::LeftButton);
    for (int i = 0; i < 8; ++i)
        QVERIFY(!dataEdit(i)->isHidden());

    // Every data edit is padded when the focus leaves it, not only the first.
    for (int i : {0, 5}) {
        // Padded to two hex digits when the focus leaves.
        dataEdit(i)->setText("A");
        leave(dataEdit(i));
        QCOMPARE(dataEdit(i)->text(), QString("0A"));
    }
    window->txtData0Exit(nullptr); // a sender that is no edit changes nothing
    dataEdit(1)->clear();
    QTest::keyClicks(dataEdit(1), "c"); // the edits are upper case
    QCOMPARE(dataEdit(1)->text(), QString("C"));
}

void TestManualSend::write_data()
{
    QTest::addColumn<bool>("extended");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("data");
    QTest::addColumn<quint32>("sentId");
    QTest::addColumn<int>("sentType");
    QTest::addColumn<QByteArray>("sentData");
    QTest::addColumn<QStringList>("listed"); // type, id, length, data

    // Only the first Length edits are read, so the "ZZ" in the third is never converted, and
    // unused bytes are sent as 0. The sent type is 0 standard, 1 remote, 2 extended and 3 extended
    // remote.
    QTest::newRow("two bytes") << false << false << "012" << 2 << QStringList{"12", "34", "ZZ"} << 0x12u << 0
                               << QByteArray("\x12\x34\0\0\0\0\0\0", 8)
                               << QStringList{"STANDARD", "012h", "2", "12 34 "};
    QTest::newRow("eight bytes extended") << true << false << "1FFFFFFF" << 8
                                          << QStringList{"01", "2", "A3", "FF", "0", "00", "7", "80"} << 0x1FFFFFFFu
                                          << 2 << QByteArray("\x01\x02\xA3\xFF\x00\x00\x07\x80", 8)
                                          << QStringList{"EXTENDED", "1FFFFFFFh", "8", "01 02 A3 FF 00 00 07 80 "};
    QTest::newRow("remote of three") << false << true << "7FF" << 3 << QStringList{"ZZ", "", "??"} << 0x7FFu << 1
                                     << QByteArray(8, '\0')
                                     << QStringList{"STANDARD/RTR", "7FFh", "3", "Remote Request"};
    QTest::newRow("extended remote") << true << true << "00000100" << 0 << QStringList{} << 0x100u << 3
                                     << QByteArray(8, '\0')
                                     << QStringList{"EXTENDED/RTR", "00000100h", "0", "Remote Request"};
    // With length 0 the empty first edit is not read.
    QTest::newRow("no data") << false << false << "000" << 0 << QStringList{""} << 0u << 0 << QByteArray(8, '\0')
                             << QStringList{"STANDARD", "000h", "0", ""};
}

void TestManualSend::write()
{
    QFETCH(bool, extended);
    QFETCH(bool, remote);
    QFETCH(QString, id);
    QFETCH(int, length);
    QFETCH(QStringList, data);
    QFETCH(quint32, sentId);
    QFETCH(int, sentType);
    QFETCH(QByteArray, sentData);
    QFETCH(QStringList, listed);

    // The handler takes a null sender.
    ui()->chbExtended->setChecked(extended);
    window->chbExtendedClick(nullptr);
    ui()->chbRemote->setChecked(remote);
    ui()->txtID->setText(id);
    ui()->nudLength->setValue(length);
    setData(data);
    // Stopped first, so the check below shows that the write started it again.
    window->ConnectionTimer->setEnabled(false);
    QTest::mouseClick(ui()->btnWrite, Qt::LeftButton);

    // Exactly one frame reaches the library, and its bytes are compared field by field.
    QCOMPARE(fake->writes, 1);
    const CanFrame sent = writtenFrame(*fake);
    QCOMPARE(sent.ID, sentId);
    QCOMPARE(int(sent.MsgType), sentType);
    QCOMPARE(int(sent.Len), length);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(sent.Data), 8), sentData);
    QCOMPARE(info(), QString("Message was successfully SENT.\r\n"));

    // Filed like a received frame, and the watchdog fed.
    QCOMPARE(ui()->lstMessages->topLevelItemCount(), 1);
    // The sent frame is filed in the list as a received one would be.
    for (int column : {TypeColumn, IdColumn, LengthColumn, DataColumn})
        QCOMPARE(row(0)->text(column), listed[column]);
    QCOMPARE(row(0)->text(CountColumn), QString("1"));
    // FrameSeen, the running ConnectionTimer and a tag still 0 are what a successful write leaves.
    QCOMPARE(window->FrameSeen, 1);
    QVERIFY(window->ConnectionTimer->Enabled());
    QCOMPARE(window->ReconTimer->Tag, 0);

    // Sending the same frame again counts up in its row instead of adding another.
    window->btnWriteClick(nullptr);
    QCOMPARE(ui()->lstMessages->topLevelItemCount(), 1);
    QCOMPARE(row(0)->text(CountColumn), QString("2"));
}

void TestManualSend::writeFails_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<int>("reconnect");
    // Only bus-off asks for a reconnection; -1 is shown as 0xFFFFFFFF.
    QTest::newRow("bus-off") << BusOff << BusOffText << 1;
    QTest::newRow("send buffer full") << 1 << "Error Number: 0x0001 Send buffer of the Controller ist full" << 0;
    QTest::newRow("internal") << 0x24 << "Error Number: 0x0024 PEAK ......intern Driver errors....." << 0;
    QTest::newRow("-1") << -1
                        << "Error Number: 0xFFFFFFFF A Dll could not be loaded or a function was not found into the Dll"
                        << 0;
}

void TestManualSend::writeFails()
{
    QFETCH(int, result);
    QFETCH(QString, memo);
    QFETCH(int, reconnect);
    fake->writeResult = result;
    // Zeroed so the check below shows that a failed write counts as no frame seen.
    window->FrameSeen = 0;
    window->btnWriteClick(nullptr);
    QCOMPARE(fake->writes, 1);
    QCOMPARE(info(), memo);
    // A failed write files no row.
    QCOMPARE(window->ReconTimer->Tag, reconnect);
    QCOMPARE(ui()->lstMessages->topLevelItemCount(), 0);
    QCOMPARE(window->FrameSeen, 0);
}

void TestManualSend::notANumber_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    // An empty edit is not a number either, for the identifier, for a data edit and for the
    // filter's bounds.
    QTest::newRow("identifier") << "txtID" << "G1";
    QTest::newRow("empty identifier") << "txtID" << "";
    QTest::newRow("empty data edit") << "txtData7" << "";
    QTest::newRow("data") << "txtData0" << "1Z";
    QTest::newRow("filter from") << "txtIdFrom" << "X";
    QTest::newRow("filter to") << "txtIdTo" << "";
    QTest::newRow("device number") << "ediDeviceNumber" << "12a";
}

// Nothing is sent or set, the memo stays, and the error names the text.
void TestManualSend::notANumber()
{
    // Each row is routed to the handler that reads its control: a filter bound, the device number
    // or the write.
    QFETCH(QString, control);
    QFETCH(QString, text);
    // The error comes out of the handler as an EConvertError whose message quotes the text.
    window->findChild<QLineEdit *>(control)->setText(text);
    const QString expected = QStringLiteral("'%1' is not a valid integer value").arg(text);
    try {
        if (control.startsWith("txtId"))
            window->btnSetFilterClick(nullptr);
        else if (control == "ediDeviceNumber")
            window->btnSetDeviceNumberClick(nullptr);
        else
            window->btnWriteClick(nullptr);
        QFAIL("no conversion error");
    } catch (const EConvertError &e) {
        QCOMPARE(e.Message(), expected);
    }
    // The conversion fails before the library is called.
    QCOMPARE(fake->writes + fake->filters + fake->setNumbers, 0);
    QCOMPARE(info(), QString("before"));
    QCOMPARE(ui()->lstMessages->topLevelItemCount(), 0);
}

void TestManualSend::nationalInstrumentsSendsNothing()
{
    // With brand 2 a write reaches no library, shows nothing and leaves the memo alone.
    ui()->BrandCB->setCurrentIndex(2);
    window->btnWriteClick(nullptr);
    QCOMPARE(fake->writes, 0);
    QCOMPARE(info(), QString("before"));
    QCOMPARE(ui()->lstMessages->topLevelItemCount(), 0);
    // Not even a message box is shown.
    QVERIFY(boxes->messages.isEmpty());
}

void TestManualSend::filter_data()
{
    QTest::addColumn<bool>("extended");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("result");
    QTest::addColumn<quint32>("sentFrom");
    QTest::addColumn<quint32>("sentTo");
    QTest::addColumn<int>("sentType");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<int>("reconnect");
    // The bounds are read as hex, and the type is 0 for standard and 2 for extended frames.
    QTest::newRow("standard") << false << "100" << "1FF" << 0 << 0x100u << 0x1FFu << 0
                              << "Filter was successfully SET.\r\n" << 0;
    QTest::newRow("extended") << true << "00000100" << "1FFFFFFF" << 0 << 0x100u << 0x1FFFFFFFu << 2
                              << "Filter was successfully SET.\r\n" << 0;
    QTest::newRow("bus-off") << false << "0" << "7FF" << BusOff << 0u << 0x7FFu << 0 << BusOffText << 1;
    // The memo shows the result in hex with its text; only bus-off asks for a reconnection.
    QTest::newRow("parameter") << false << "0" << "7FF" << 0x4000 << 0u << 0x7FFu << 0
                               << "Error Number: 0x4000 Parameter not permitted " << 0;
}

void TestManualSend::filter()
{
    QFETCH(bool, extended);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, result);
    QFETCH(quint32, sentFrom);
    QFETCH(quint32, sentTo);
    QFETCH(int, sentType);
    QFETCH(QString, memo);
    QFETCH(int, reconnect);
    (extended ? ui()->rdbExtended : ui()->rdbStandard)->setChecked(true);
    // The radio button above picks the type sent with the bounds.
    ui()->txtIdFrom->setText(from);
    ui()->txtIdTo->setText(to);
    fake->filterResult = result;
    // Clicking the button reaches the library exactly once with both bounds.
    QTest::mouseClick(ui()->btnSetFilter, Qt::LeftButton);
    QCOMPARE(fake->filters, 1);
    QCOMPARE(fake->filterFrom, sentFrom);
    QCOMPARE(fake->filterTo, sentTo);
    QCOMPARE(fake->filterType, sentType);
    QCOMPARE(info(), memo);
    QCOMPARE(window->ReconTimer->Tag, reconnect);

    // The reset never asks for a reconnection.
    window->ReconTimer->Tag = 0;
    // The reset gets the same result, so on failure the memo shows the same error text.
    fake->resetFilterResult = result;
    QTest::mouseClick(ui()->btnResetFilter, Qt::LeftButton);
    QCOMPARE(fake->resetFilters, 1);
    QCOMPARE(info(), result == 0 ? QString("Filter was successfully RESET.\r\n") : memo);
    QCOMPARE(window->ReconTimer->Tag, 0);
}

void TestManualSend::filterEditsFollowFrameType()
{
    QLineEdit *from = ui()->txtIdFrom;
    QLineEdit *to = ui()->txtIdTo;
    QTest::keyClicks(from, "fg7");
    QCOMPARE(from->text(), QString("0F7")); // design text "0", the key filter drops G
    from->setText("7");
    to->setText("FFF");
    // Switching to extended pads both bounds to 8 digits, and leaving an edit caps it at 1FFFFFFF.
    ui()->rdbExtended->setChecked(true);
    QCOMPARE(from->maxLength(), 8);
    QCOMPARE(from->text(), QString("00000007"));
    QCOMPARE(to->text(), QString("00000FFF")); // an extended filter reaches beyond 0xFFF
    to->setText("FFFFFFFF");
    leave(to);
    QCOMPARE(to->text(), QString("1FFFFFFF"));
    to->setText("FFFFFFFF");
    // Switching back caps a bound to 7FF and shortens one that fits to 3 digits, without the focus
    // leaving.
    ui()->rdbStandard->setChecked(true);
    QCOMPARE(from->maxLength(), 3);
    QCOMPARE(from->text(), QString("007"));
    QCOMPARE(to->text(), QString("7FF"));
}

void TestManualSend::filterWithNothingBound()
{
    // A fresh window that has not been connected.
    window.reset();
    window = std::make_unique<TTransMain>(); // nothing bound
    // With brand 1 and nothing bound, both filter handlers report -1 and never reach the library.
    ui()->BrandCB->setCurrentIndex(1);
    window->btnSetFilterClick(nullptr);
    QCOMPARE(info(), QString("Error Number: 0xFFFFFFFF")); // "WinSystems" has no text for -1
    window->btnResetFilterClick(nullptr);
    QCOMPARE(info(), QString("Error Number: 0xFFFFFFFF"));
    QCOMPARE(fake->filters + fake->resetFilters, 0);
}

void TestManualSend::deviceNumberGet_data()
{
    QTest::addColumn<quint32>("number");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<int>("reconnect");
    QTest::newRow("7") << 7u << 0 << "USB Device Number is: 7.\r\n" << 0;
    // The number is shown as signed, so 0xFFFFFFFF reads -1.
    QTest::newRow("0xFFFFFFFF") << 0xFFFFFFFFu << 0 << "USB Device Number is: -1.\r\n" << 0;
    // Bus-off asks for a reconnection; other failures show their code and text.
    QTest::newRow("bus-off") << 7u << BusOff << BusOffText << 1;
    QTest::newRow("handle") << 7u << 0x1400 << "Error Number: 0x1400 Invalid Hardware handle" << 0;
}

void TestManualSend::deviceNumberGet()
{
    QFETCH(quint32, number);
    QFETCH(int, result);
    QFETCH(QString, memo);
    QFETCH(int, reconnect);
    QVERIFY(ui()->btnGetDeviceNumber->isEnabled()); // USB connected
    // The library answers both with this number and with this result.
    fake->deviceNumber = number;
    fake->getNumberResult = result;
    QTest::mouseClick(ui()->btnGetDeviceNumber, Qt::LeftButton);
    QCOMPARE(info(), memo);
    QCOMPARE(window->ReconTimer->Tag, reconnect);
}

void TestManualSend::deviceNumberSet_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<quint32>("number");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<int>("reconnect");
    // The text is decimal, and anything past 32 bits is capped at 0xFFFFFFFF; an empty edit sends
    // 0.
    QTest::newRow("4294967295") << "4294967295" << 0 << 0xFFFFFFFFu << "USB Device Number was set" << 0;
    QTest::newRow("12") << "12" << 0 << 12u << "USB Device Number was set" << 0;
    QTest::newRow("empty means 0") << "" << 0 << 0u << "USB Device Number was set" << 0;
    QTest::newRow("capped") << "9999999999" << 0 << 0xFFFFFFFFu << "USB Device Number was set" << 0;
    // A failure shows its code in four hex digits, and only bus-off sets the reconnection tag.
    QTest::newRow("handle") << "3" << 0x1400 << 3u << "Set USB Device Number failed: 0x1400" << 0;
    QTest::newRow("bus-off") << "3" << BusOff << 3u << "Set USB Device Number failed: 0x0010" << 1;
}

void TestManualSend::deviceNumberSet()
{
    QFETCH(QString, text);
    QFETCH(int, result);
    QFETCH(quint32, number);
    QFETCH(QString, memo);
    QFETCH(int, reconnect);
    ui()->ediDeviceNumber->setText(text);
    fake->setNumberResult = result;
    QTest::mouseClick(ui()->btnSetDeviceNumber, Qt::LeftButton);
    // One call with the number, whatever the result.
    QCOMPARE(fake->setNumbers, 1);
    QCOMPARE(fake->deviceNumber, number);
    QCOMPARE(info(), memo);
    QCOMPARE(window->ReconTimer->Tag, reconnect);
}

void TestManualSend::deviceNumberKeys()
{
    ui()->ediDeviceNumber->clear();
    // Only digits are kept, so "1a-2 3x" leaves 123.
    QTest::keyClicks(ui()->ediDeviceNumber, "1a-2 3x");
    QCOMPARE(ui()->ediDeviceNumber->text(), QString("123"));
}

QTEST_MAIN(TestManualSend)
#include "tst_manualsend.moc"
