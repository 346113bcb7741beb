/*
 * Steps the profile wizard page by page against a MainWindowFixture, firing its CalibrationTimer
 * by hand so that each tick() is one step of the wizard. Going by the page checks, pages 0, 2, 3
 * and 4 download a profile row, 10, 12, 13 and 14 upload one, page 5 reports a refused session and
 * page 50 a failed connection. A step leaves a request in the TTransMain mailbox, which queued()
 * reads back; the test answers it through the fixture with answer() or receive(), then ticks again
 * so the wizard acts on the reply. reachTransfer() runs the common path from a start page to the
 * first entry request, and cleanup() fails any case in which a message was recorded.
 */
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "MainWindowFixture.h"
#include "ProfileMaster.h"
#include "TTimer.h"
#include "TVrHPTimer.h"
#include "TransmissionStend.h"
#include "ui_ProfileMaster.h"

#include <QTest>
#include <memory>

using namespace JoystickProtocol;

namespace {

// Status byte (byte 6) of a reply that accepts the axis.
constexpr quint8 AxisOk = 0x10;
// Extra byte (byte 7) values: MoreEntries keeps a transfer going, LastEntry ends it, and Empty and
// Denied refuse a session.
constexpr quint8 MoreEntries = 0x80;
constexpr quint8 LastEntry = 0x81;
constexpr quint8 Empty = 0x83;
constexpr quint8 Denied = 0xFF;
// JoystickMode values; in Exchange a session is still open, and the wizard closes it before
// opening its own.
constexpr int Programing = 1;
constexpr int Exchange = 2;
// Start pages; +2 waits for the joystick, +3 identifies it and +4 moves the entries.
constexpr int Download = 0;
constexpr int Upload = 10;

// One mailbox request as the wizard queues it; the defaulted == lets QCOMPARE compare whole
// requests.
struct Req
{
    int command;
    int arg;
    int value1;
    int value2;
    bool operator==(const Req &) const = default;
};

// Found by argument-dependent lookup, so a failing QCOMPARE on two Req values prints both.
char *toString(const Req &r)
{
    return QTest::toString(QStringLiteral("cmd %1 arg %2 v1 %3 v2 %4").arg(r.command).arg(r.arg).arg(r.value1).arg(r.value2));
}

} // namespace

// Lets Req serve as a test data column, as in announcedEntriesBeyondTheTable_data.
Q_DECLARE_METATYPE(Req)

class TestProfileWizard : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pages_data();
    void pages();
    void sessionStart_data();
    void sessionStart();
    void operationModeWaits();
    void absentJoystickIsPinged_data();
    void absentJoystickIsPinged();
    void pingRefusedThenCaught_data();
    void pingRefusedThenCaught();
    void pingGivesUpAfter5000Ticks_data();
    void pingGivesUpAfter5000Ticks();
    void identificationBeforeTransfer();
    void downloadReadsTheWholeTable_data();
    void downloadReadsTheWholeTable();
    void nextIndexStartsAtZero_data();
    void nextIndexStartsAtZero();
    void refusedSession_data();
    void refusedSession();
    void uploadWritesTheCurve();
    void uploadEncodesValues_data();
    void uploadEncodesValues();
    void noAxisNoRequest_data();
    void noAxisNoRequest();
    void announcedEntriesBeyondTheTable_data();
    void announcedEntriesBeyondTheTable();
    void leavingDuringDownload();

private:
    TMForm &form() { return fixture->form(); }
    TTransMain &can() { return fixture->can(); }
    // Reaches the wizard through the global ProfMasterForm rather than through the fixture.
    TProfMasterForm &wizard() { return *ProfMasterForm; }
    Ui::TProfMasterForm &ui() { return *ProfMasterForm->ui; }

    // Firing the timer directly makes one tick one wizard step, with no real time passing.
    void tick() { wizard().CalibrationTimer->fire(); }
    void open(int page) { form().ShowProfileWizard(page); }
    // The joystick on line, identified, in this mode.
    void present(int mode);
    Req queued() const;
    // The queued request answered: bytes 2, 3 = first, 4, 5 = value.
    void answer(int first, int value, quint8 status, quint8 extra);
    // From the start page to page 4 or 14 with the first entry asked for.
    void reachTransfer(int startPage, int entries = 511);
    // Download 0 → page 4, Upload 10 → page 14.
    int entryPage(int startPage) const { return startPage + 4; }

    std::unique_ptr<MainWindowFixture> fixture;
};

void TestProfileWizard::init()
{
    fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture->ready());
    // Transfers use row 0 unless a case selects another axis.
    form().CurrentAxis = 0;
}

void TestProfileWizard::cleanup()
{
    // A message recorded during the case fails it, with the recorded texts as the failure message.
    QVERIFY2(fixture->messages.messages.isEmpty(), qPrintable(fixture->messages.texts().join('\n')));
    fixture.reset();
}

void TestProfileWizard::present(int mode)
{
    // Node 1 in state 2 counts as on line; with the firmware version and axes mask filled, page 3
    // or 13 has nothing to read (see identificationBeforeTransfer).
    form().Nodes[1].State = 2;
    form().JoystickMode = mode;
    form().JoystickInfo.FirmwareVersion = QStringLiteral("1.B.3.007");
    form().JoystickInfo.AxesMask = 0x07;
}

Req TestProfileWizard::queued() const
{
    const TTransMain &c = *TransMain;
    // Anything but a queued request reads as all -1, which no expected Req matches.
    if (c.RequestState != REQUEST_QUEUED)
        return {-1, -1, -1, -1};
    return {c.RequestCommand, c.RequestArg, c.RequestValue1, c.RequestValue2};
}

void TestProfileWizard::answer(int first, int value, quint8 status, quint8 extra)
{
    // Example: answer(511, 1, AxisOk, MoreEntries) sends {command, arg, 0x01, 0xFF, 0x00, 0x01,
    // 0x10, 0x80}.
    fixture->reply({quint8(can().RequestCommand), quint8(can().RequestArg), quint8(first >> 8), quint8(first),
                    quint8(value >> 8), quint8(value), status, extra});
}

void TestProfileWizard::reachTransfer(int startPage, int entries)
{
    // Programing leaves no session to close, so the first tick asks to open one.
    present(Programing);
    open(startPage);
    tick();
    // The reply carries the entry count and the session kind, 1 for download and 2 for upload,
    // which becomes SessionState.
    answer(entries, startPage == Download ? 1 : 2, AxisOk, MoreEntries);
    tick();
    QCOMPARE(wizard().Tag, entryPage(startPage));
    QCOMPARE(wizard().SubStep, 1);
    QCOMPARE(queued().command, CMD_PROFILE_ENTRY);
}

void TestProfileWizard::pages_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("red");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<int>("progress"); // maximum; -1 hidden
    QTest::addColumn<int>("rate");     // 0: timer off
    const QString waiting = "Make sure that your Joystick is connected to the computer and turn ON the power. "
                            "Waiting for connection  ...";
    QTest::newRow("0") << 0 << "Viderod Adivod " << false
                       << "The Joystick is powered ON.\n To begin the reading of Profile Data, power OFF the Joystick."
                       << QStringList{"JDisconnect"} << -1 << 10;
    QTest::newRow("2") << 2 << "Viderod Adivod - STEP 2" << false << waiting << QStringList{"JConnect"} << 5000 << 200;
    QTest::newRow("3") << 3 << "Viderod Adivod - STEP 3 " << false << "Read the configuration ..."
                       << QStringList{"Radar"} << 2 << 5;
    QTest::newRow("4") << 4 << "Viderod Adivod - STEP 4 " << false << "Reading of the current profile ..."
                       << QStringList{} << 512 << 20;
    QTest::newRow("5") << 5 << "Viderod Adivod - STEP 5 " << true << "Exception ..." << QStringList{} << -1 << 1;
    QTest::newRow("10") << 10 << "STEP 10 " << false
                        << "The Joystick is powered ON.\n To begin the writing of Profile Data, power OFF the Joystick."
                        << QStringList{"JDisconnect"} << -1 << 5;
    QTest::newRow("12") << 12 << "STEP 12 " << false << waiting << QStringList{"JConnect"} << 5000 << 200;
    QTest::newRow("13") << 13 << "STEP 13 " << false << "Reading the Joystick configuration ..."
                        << QStringList{"Radar"} << 2 << 200;
    QTest::newRow("14") << 14 << "STEP 14 " << false
                        << "Writing the new profile to the Joystick! DO NOT turn OFF or disconnect Joyctick until "
                           "the process will be completed!"
                        << QStringList{} << 512 << 50;
    // Page 50 shows ErrorText, which pages() sets to "Joystick busy!" before showing it.
    QTest::newRow("50") << 50 << "Connection FAILED ! " << true << "Joystick busy!" << QStringList{} << -1 << 0;
    // A page without an entry: everything hidden, the texts as they were, the timer off.
    QTest::newRow("no such page") << 31 << "STEP 14 " << false << "Writing the new profile to the Joystick! DO NOT turn OFF or disconnect Joyctick until "
                           "the process will be completed!" << QStringList{} << -1 << 0;
}

void TestProfileWizard::pages()
{
    QFETCH(int, page);
    QFETCH(QString, title);
    QFETCH(bool, red);
    QFETCH(QString, text);
    QFETCH(QStringList, pictures);
    QFETCH(int, progress);
    QFETCH(int, rate);
    // What the previous page left must not show through.
    wizard().Tag = 14;
    wizard().ShowStep();
    // SubStep and ErrorText are dirtied after page 14 is shown, so the target page itself must
    // reset SubStep to 0.
    wizard().SubStep = 7;
    wizard().ErrorText = "Joystick busy!";
    wizard().Tag = page;
    wizard().ShowStep();

    QCOMPARE(ui().Label1->text(), title);
    // Titles are red on error pages and dark green on all others.
    QCOMPARE(ui().Label1->palette().color(QPalette::WindowText), red ? QColor(0xFF, 0, 0) : QColor(0, 0x80, 0));
    QCOMPARE(ui().Label2->text(), text);
    // Each of the three pictures is visible exactly when its object name is listed for the page.
    for (QWidget *picture : {(QWidget *)ui().JConnect, (QWidget *)ui().JDisconnect, (QWidget *)ui().Radar})
        QCOMPARE(!picture->isHidden(), pictures.contains(picture->objectName()));
    QVERIFY(!ui().ExitButton->isHidden());
    // The bar shows only with a positive maximum, and it starts at 0 on every page.
    QCOMPARE(!ui().ProgressBar->isHidden(), progress > 0);
    if (progress > 0)
        QCOMPARE(ui().ProgressBar->maximum(), progress);
    QCOMPARE(ui().ProgressBar->value(), 0);
    QCOMPARE(wizard().SubStep, 0);
    QCOMPARE(wizard().CalibrationTimer->Enabled(), rate > 0);
    if (rate > 0)
        QCOMPARE(wizard().CalibrationTimer->Frequency(), rate);
}

void TestProfileWizard::sessionStart_data()
{
    QTest::addColumn<int>("startPage");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("sessionKind");
    QTest::newRow("download, Exchange") << Download << Exchange << 1;
    QTest::newRow("download, Programing") << Download << Programing << 1;
    QTest::newRow("upload, Exchange") << Upload << Exchange << 2;
    QTest::newRow("upload, Programing") << Upload << Programing << 2;
}

// A session left open ("Exchange") is closed first; then one is opened on the current axis.
void TestProfileWizard::sessionStart()
{
    QFETCH(int, startPage);
    QFETCH(int, mode);
    QFETCH(int, sessionKind);
    present(mode);
    form().CurrentAxis = 2;
    open(startPage);
    tick();
    if (mode == Exchange) {
        // Close request on the current axis 2, with value1 255 and value2 0.
        QCOMPARE(queued(), (Req{CMD_CLOSE_SESSION, 2, 255, 0}));
        tick(); // the mailbox is busy: nothing else is asked
        QCOMPARE(queued(), (Req{CMD_CLOSE_SESSION, 2, 255, 0}));
        // The reply closes the session at once; the opening request waits for the next tick.
        answer(0xFFFF, 0xFFFF, AxisOk, 0xFF);
        QCOMPARE(wizard().SessionState, SESSION_CLOSED);
        tick();
    }
    // The open request carries the session kind in value2, and the step counter has moved to 2.
    QCOMPARE(queued(), (Req{CMD_OPEN_SESSION, 2, 255, sessionKind}));
    QCOMPARE(wizard().SubStep, 2);
    answer(511, sessionKind, AxisOk, MoreEntries);
    // SessionState takes the kind from the reply's value bytes.
    QCOMPARE(wizard().SessionState, sessionKind);
    tick();
    QCOMPARE(wizard().Tag, entryPage(startPage));
    QCOMPARE(queued().command, CMD_PROFILE_ENTRY);
}

void TestProfileWizard::operationModeWaits()
{
    // In mode 0 the joystick is on line but not ready for a session: the wizard holds page 0 and
    // sends nothing until node 1 reads as off.
    present(0);
    open(Download);
    for (int i = 0; i < 5; ++i)
        tick();
    QCOMPARE(wizard().Tag, 0);
    QCOMPARE(wizard().SubStep, 0);
    QCOMPARE(can().RequestState, REQUEST_IDLE);
    form().Nodes[1].State = 0; // switched off
    tick();
    QCOMPARE(wizard().Tag, 2);
}

void TestProfileWizard::absentJoystickIsPinged_data()
{
    QTest::addColumn<int>("startPage");
    QTest::newRow("download") << Download;
    QTest::newRow("upload") << Upload;
}

// The ping goes out in the same tick, placed in the mailbox by the wizard, not the engine.
void TestProfileWizard::absentJoystickIsPinged()
{
    QFETCH(int, startPage);
    form().Nodes[1].State = 0;
    open(startPage);
    tick();
    // The wait page starts with the not-responding text already set, ready for a failure.
    QCOMPARE(wizard().Tag, startPage + 2);
    QCOMPARE(wizard().ErrorText, QString("The Joystic not responding to the requests!"));
    // REQUEST_SENT, not REQUEST_QUEUED: the ping bypasses the queue the other steps use.
    QCOMPARE(can().RequestState, REQUEST_SENT);
    QCOMPARE(can().RequestCommand, CMD_PING);
    QCOMPARE(can().RequestTag, 255);
    QCOMPARE(can().RequestArg, 255);
    // First byte 8, then seven 0xFF.
    const std::array<quint8, 8> ping{8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    QCOMPARE(can().RequestData, ping);
    // The engine's own parameter timer stays off while the wizard pings.
    QVERIFY(!can().ReadDeviceParametrsNumberTimer->Enabled());
    // The bar counts ticks on the wait page, 1 after the first.
    QCOMPARE(ui().ProgressBar->value(), 1);
}

void TestProfileWizard::pingRefusedThenCaught_data()
{
    QTest::addColumn<int>("startPage");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<QString>("text");
    QTest::newRow("download, busy") << Download << 0x83 << "Joystick busy!";
    QTest::newRow("download, unsupported request") << Download << 0x81 << "Unsupported request!";
    QTest::newRow("upload, unsupported command") << Upload << 0x82 << "Unsupported command!";
    QTest::newRow("upload, access denied") << Upload << 0xFF << "Access denied!";
    QTest::newRow("unknown code") << Download << 0x42 << "The Joystic not responding to the requests!";
}

void TestProfileWizard::pingRefusedThenCaught()
{
    QFETCH(int, startPage);
    QFETCH(int, refusal);
    QFETCH(QString, text);
    form().Nodes[1].State = 0;
    // A nonzero SessionState beforehand makes the reset to SESSION_CLOSED on the catch visible.
    wizard().SessionState = 3;
    open(startPage);
    tick();
    for (int i = 0; i < 3; ++i) {
        // A reply with the refusal code in its last byte: the wizard stays on the page and pings
        // again on the next tick.
        fixture->receive(0xFFFF, {8, 0xFF, 0, 0, 0, 0, 0, quint8(refusal)});
        QCOMPARE(can().RequestState, REQUEST_ANSWERED);
        tick();
        QCOMPARE(wizard().Tag, startPage + 2);
        QCOMPARE(can().RequestState, REQUEST_SENT); // pinged again
    }
    QCOMPARE(wizard().ErrorText, text);
    // A last byte of 0x80 is taken as the joystick answering, and the wizard moves on to page +3.
    fixture->receive(0xFFFF, {8, 0xFF, 0, 0, 0, 0, 0, 0x80});
    tick();
    QCOMPARE(wizard().Tag, startPage + 3);
    QCOMPARE(wizard().SubStep, 0); // the tick ended at the catch
    QCOMPARE(wizard().SessionState, SESSION_CLOSED);
    QCOMPARE(can().RequestState, REQUEST_IDLE);
}

void TestProfileWizard::pingGivesUpAfter5000Ticks_data()
{
    QTest::addColumn<int>("refusal");
    QTest::addColumn<QString>("text");
    QTest::newRow("silent") << 0 << "The Joystic not responding to the requests!";
    QTest::newRow("refused") << 0xFF << "Access denied!";
}

void TestProfileWizard::pingGivesUpAfter5000Ticks()
{
    QFETCH(int, refusal);
    QFETCH(QString, text);
    form().Nodes[1].State = 0;
    open(Download);
    tick();
    if (refusal) {
        fixture->receive(0xFFFF, {8, 0xFF, 0, 0, 0, 0, 0, quint8(refusal)});
        tick();
    }
    // At 4999 ticks the wizard still waits; the 5000th, matching page 2's progress maximum, makes
    // it give up.
    while (ui().ProgressBar->value() < 4999)
        tick();
    QCOMPARE(wizard().Tag, 2);
    tick();
    QCOMPARE(wizard().Tag, 50);
    QCOMPARE(ui().Label1->text(), QString("Connection FAILED ! "));
    // Label2 shows the last ErrorText: the initial not-responding text when silent, the refusal
    // text otherwise.
    QCOMPARE(ui().Label2->text(), text);
    QCOMPARE(can().RequestState, REQUEST_IDLE);
    QVERIFY(!wizard().CalibrationTimer->Enabled());
    QVERIFY(ui().ProgressBar->isHidden());
    QVERIFY(!ui().ExitButton->isHidden());
}

void TestProfileWizard::identificationBeforeTransfer()
{
    form().Nodes[1].State = 0;
    form().JoystickInfo.FirmwareVersion.clear();
    // Nothing is known about the joystick, so page 13 must read both parameters before the
    // transfer.
    form().JoystickInfo.AxesMask = 0;
    open(Upload);
    tick();
    fixture->receive(0xFFFF, {8, 0xFF, 0, 0, 0, 0, 0, 0x80});
    tick();
    QCOMPARE(wizard().Tag, 13);
    tick();
    QCOMPARE(queued(), (Req{CMD_READ_PARAM, ID_FIRMWARE, 255, 255}));
    QCOMPARE(ui().ProgressBar->value(), 1);
    // The request is dropped unanswered; the wizard moves on once JoystickInfo holds a firmware
    // version, which the test fills itself.
    fixture->dropRequest();
    form().JoystickInfo.FirmwareVersion = "1.B.3.007";
    tick();
    QCOMPARE(queued(), (Req{CMD_READ_PARAM, ID_CONFIGURATION, 255, 255}));
    QCOMPARE(ui().ProgressBar->value(), 2);
    fixture->dropRequest();
    form().JoystickInfo.AxesMask = 0x07;
    tick();
    QCOMPARE(wizard().Tag, 14);
    // Once both are known, the same tick moves to page 14 and asks to open an upload session (kind
    // 2) on axis 0.
    QCOMPARE(queued(), (Req{CMD_OPEN_SESSION, 0, 0xFFFF, 2}));
}

void TestProfileWizard::downloadReadsTheWholeTable_data()
{
    QTest::addColumn<bool>("lastMarked");
    QTest::newRow("the joystick marks its last entry") << true;
    QTest::newRow("the wizard ends the session") << false;
}

// 512 entries, one per tick, decoded into row CurrentAxis; then the window closes.
void TestProfileWizard::downloadReadsTheWholeTable()
{
    QFETCH(bool, lastMarked);
    form().CurrentAxis = 1;
    reachTransfer(Download);
    // During the transfer the refresh interval is 1000; once the window closes it is back at 200.
    QCOMPARE(form().RefreshTimer->Interval(), 1000);
    for (int j = 0; j < 512; ++j) {
        // Every read request names the axis row and fills both values with 0xFFFF.
        QCOMPARE(queued(), (Req{CMD_PROFILE_ENTRY, 1, 0xFFFF, 0xFFFF}));
        QCOMPARE(ui().ProgressBar->value(), j);
        // Values run from 255 down to -256 over the 512 entries.
        const int value = 255 - j;
        const bool last = lastMarked && j == 511;
        answer(j, TProfMasterForm::EncodeProfileValue(value), AxisOk, last ? LastEntry : MoreEntries);
        // NextIndex advances on the answer itself, before the next tick.
        QCOMPARE(wizard().NextIndex, quint32(j + 1));
        tick();
    }
    if (!lastMarked) {
        // Without a last mark, after entry 511 the wizard queues a closing request with 255 in
        // both values, answered here as the last entry.
        QCOMPARE(queued(), (Req{CMD_PROFILE_ENTRY, 1, 255, 255}));
        answer(511, TProfMasterForm::EncodeProfileValue(-256), AxisOk, LastEntry);
        tick();
    }
    QCOMPARE(wizard().Tag, 0);
    QVERIFY(wizard().isHidden());
    QVERIFY(!wizard().CalibrationTimer->Enabled());
    QCOMPARE(form().RefreshTimer->Interval(), 200);
    QVERIFY(form().Timer1->Enabled());
    QCOMPARE(wizard().NextIndex, 512u);
    for (int j = 0; j < 512; ++j)
        QCOMPARE(form().ProfileTable[1][j].Value, std::max(255 - j, -255));
    // Row 0 keeps -300, which no download wrote, so only the current axis row was filled.
    QCOMPARE(form().ProfileTable[0][0].Value, -300);
}

void TestProfileWizard::nextIndexStartsAtZero_data()
{
    QTest::addColumn<int>("startPage");
    QTest::newRow("download") << Download;
    QTest::newRow("upload") << Upload;
}

void TestProfileWizard::nextIndexStartsAtZero()
{
    QFETCH(int, startPage);
    // A stale index from an earlier transfer.
    wizard().NextIndex = 300;
    reachTransfer(startPage);
    QCOMPARE(wizard().NextIndex, 0u);
}

void TestProfileWizard::refusedSession_data()
{
    QTest::addColumn<int>("startPage");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("extra");
    QTest::addColumn<QString>("text");
    QTest::newRow("download, empty") << Download << int(AxisOk) << int(Empty) << "Profile is empty ...";
    QTest::newRow("download, denied") << Download << 0x00 << int(Denied) << "Access denied ...";
    QTest::newRow("upload, empty") << Upload << int(AxisOk) << int(Empty) << "Profile is empty ...";
    QTest::newRow("upload, denied") << Upload << 0x00 << int(Denied) << "Access denied ...";
}

void TestProfileWizard::refusedSession()
{
    QFETCH(int, startPage);
    QFETCH(int, status);
    QFETCH(int, extra);
    QFETCH(QString, text);
    present(Programing);
    open(startPage);
    tick();
    // The session reply carries no entries, only the refusal.
    answer(0, 0, quint8(status), quint8(extra));
    tick();
    QCOMPARE(wizard().Tag, 5);
    QCOMPARE(ui().Label1->text(), QString("Viderod Adivod - STEP 5 "));
    QCOMPARE(ui().Label2->text(), QString("Exception ..."));
    // Page 5 first shows the generic "Exception ...", and the next tick replaces it with the
    // reason.
    tick();
    QCOMPARE(ui().Label2->text(), text);
    // The wizard then stays on page 5 and sends nothing more.
    for (int i = 0; i < 3; ++i)
        tick();
    QCOMPARE(wizard().Tag, 5);
    QCOMPARE(can().RequestState, REQUEST_IDLE);
}

// Row CurrentAxis is built from the curve at the start, then sent entry by entry.
void TestProfileWizard::uploadWritesTheCurve()
{
    form().CurrentAxis = 2;
    // 999 lies outside -255..255, so every value seen afterwards was rebuilt when the upload
    // began.
    for (auto &entry : form().ProfileTable[2])
        entry.Computed = 999;
    reachTransfer(Upload);
    const auto &row = form().ProfileTable[2];
    QVERIFY(std::all_of(row.begin(), row.end(), [](const auto &e) { return e.Computed >= -255 && e.Computed <= 255; }));
    // At least one negative value shows the row holds built values rather than the 999 placed
    // before.
    QVERIFY(std::any_of(row.begin(), row.end(), [](const auto &e) { return e.Computed < 0; }));
    for (int j = 0; j < 512; ++j) {
        // Each write request carries the encoded Computed value of entry j in value2, with 255 in
        // value1.
        QCOMPARE(queued(), (Req{CMD_PROFILE_ENTRY, 2, 255, TProfMasterForm::EncodeProfileValue(row[j].Computed)}));
        QCOMPARE(ui().ProgressBar->value(), j);
        // The reply echoes the value written.
        answer(j, queued().value2, AxisOk, j == 511 ? LastEntry : MoreEntries);
        tick();
    }
    QCOMPARE(wizard().Tag, 0);
    QVERIFY(wizard().isHidden());
    QCOMPARE(can().RequestState, REQUEST_IDLE);
}

void TestProfileWizard::uploadEncodesValues_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("wire");
    // Going by these rows, 0..255 go out unchanged and a negative value n as 256 - n, so -1 → 257
    // and -255 → 511; -400 is held at 511.
    QTest::newRow("-1") << -1 << 257;
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("255") << 255 << 255;
    QTest::newRow("-255") << -255 << 511;
    QTest::newRow("beyond the range") << -400 << 511;
}

void TestProfileWizard::uploadEncodesValues()
{
    QFETCH(int, value);
    QFETCH(int, wire);
    reachTransfer(Upload);
    answer(0, 0, AxisOk, MoreEntries);
    // Set after entry 0 is answered and before the tick that sends entry 1, so the value is read
    // from the table when it is sent.
    form().ProfileTable[0][1].Computed = value;
    tick();
    QCOMPARE(queued(), (Req{CMD_PROFILE_ENTRY, 0, 255, wire}));
}

void TestProfileWizard::noAxisNoRequest_data()
{
    QTest::addColumn<int>("startPage");
    QTest::addColumn<int>("axis");
    QTest::newRow("download, -1") << Download << -1;
    QTest::newRow("upload, -1") << Upload << -1;
    QTest::newRow("upload, 3") << Upload << 3;
}

// The joystick lost during the transfer leaves the main window without an axis: the page waits
// for one instead of reading or writing outside the table.
void TestProfileWizard::noAxisNoRequest()
{
    QFETCH(int, startPage);
    QFETCH(int, axis);
    reachTransfer(startPage);
    // The first entry is answered before the axis goes away.
    answer(0, 5, AxisOk, MoreEntries);
    form().CurrentAxis = axis;
    for (int i = 0; i < 3; ++i) {
        tick();
        QCOMPARE(can().RequestState, REQUEST_IDLE);
        QCOMPARE(wizard().Tag, entryPage(startPage));
    }
    // With a valid axis back, the next tick resumes with a request for that row.
    form().CurrentAxis = 1;
    tick();
    QCOMPARE(queued().command, CMD_PROFILE_ENTRY);
    QCOMPARE(queued().arg, 1);
}

void TestProfileWizard::announcedEntriesBeyondTheTable_data()
{
    QTest::addColumn<int>("startPage");
    QTest::addColumn<Req>("end");
    QTest::newRow("download") << Download << Req{CMD_PROFILE_ENTRY, 0, 255, 255};
    QTest::newRow("upload") << Upload << Req{CMD_PROFILE_ENTRY, 0, 0xFFFF, 0};
}

// A joystick announcing 600 entries: the transfer ends after entry 511, the last the model holds.
void TestProfileWizard::announcedEntriesBeyondTheTable()
{
    QFETCH(int, startPage);
    QFETCH(Req, end);
    // A count of 600 is announced, beyond the 512 entries a row holds.
    reachTransfer(startPage, 600);
    for (int j = 0; j < 512; ++j) {
        QCOMPARE(queued().command, CMD_PROFILE_ENTRY);
        answer(j, 0, AxisOk, MoreEntries);
        tick();
    }
    // After entry 511 the wizard is at SubStep 2 and queues the end request instead of entry 512.
    QCOMPARE(wizard().SubStep, 2);
    QCOMPARE(queued(), end);
    answer(511, 0, AxisOk, LastEntry);
    tick();
    QCOMPARE(wizard().Tag, 0);
}

// Leaving on page 4 stops the download at once; what was read stays.
void TestProfileWizard::leavingDuringDownload()
{
    // A slowed refresh and a disabled Timer1 must both be restored by the exit: interval 200,
    // Timer1 enabled.
    form().RefreshTimer->setInterval(1000);
    reachTransfer(Download);
    form().Timer1->setEnabled(false);
    for (int j = 0; j < 10; ++j) {
        // Raw values 100..109 are in 0..255 and decode unchanged, so entry 9 holds 109.
        answer(j, 100 + j, AxisOk, MoreEntries);
        tick();
    }
    QTest::keyClick(&wizard(), Qt::Key_Escape); // not a way out
    QVERIFY(!wizard().isHidden());
    QVERIFY(wizard().CalibrationTimer->Enabled());
    ui().ExitButton->click();
    QVERIFY(wizard().isHidden());
    QCOMPARE(wizard().Tag, 0);
    QVERIFY(!wizard().CalibrationTimer->Enabled());
    QVERIFY(form().Timer1->Enabled());
    QCOMPARE(form().RefreshTimer->Interval(), 200);
    // NextIndex stays at the ten entries read, and entry 10, never read, keeps -300.
    QCOMPARE(wizard().NextIndex, 10u);
    QCOMPARE(form().ProfileTable[0][9].Value, 109);
    QCOMPARE(form().ProfileTable[0][10].Value, -300);
}

QTEST_MAIN(TestProfileWizard)
#include "tst_profilewizard.moc"
