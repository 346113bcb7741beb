// The joystick's command replies: what each command's answer writes, the status texts, the
// session boxes, and replies that name something outside the model.
#include "ProtocolFixture.h"

#include "CalibrationMaster.h"
#include "Clock.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "ProfileMaster.h"
#include "TShape.h"
#include "TransmissionStend.h"
#include "ui_MainForm.h"

#include <QTest>
#include <memory>

using namespace JoystickProtocol;
Q_DECLARE_METATYPE(Bytes)

namespace {
const QColor Red(0xFF, 0, 0);
const QColor Green(0, 0x80, 0);
const QColor Yellow(0xFF, 0xFF, 0);
// No reply sets this colour, so a row expecting it proves the LED was not painted.
const QColor Untouched(0x12, 0x34, 0x56);
} // namespace

// Every row drives one full request through exchange() on a new fixture and then compares only the
// fields its reply may change.
class TestReplies : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void countsTheSensors_data();
    void countsTheSensors();
    void selectsASensor_data();
    void selectsASensor();
    void storesParameterReplies_data();
    void storesParameterReplies();
    void logsTheSaveStatus_data();
    void logsTheSaveStatus();
    void showsSessionBoxesOnce_data();
    void showsSessionBoxesOnce();
    void opensAndClosesProfileSessions_data();
    void opensAndClosesProfileSessions();
    void downloadsProfileEntries_data();
    void downloadsProfileEntries();
    void acknowledgesCompensationAndLimits_data();
    void acknowledgesCompensationAndLimits();

private:
    // Queues the request, sends it, answers it with reply and runs the decoding tick.
    void exchange(int command, int arg, const Bytes &reply, int value2 = 0);
    std::unique_ptr<ProtocolFixture> f;
};

void TestReplies::init()
{
    f = std::make_unique<ProtocolFixture>();
    QVERIFY(f->ready());
    // Only the first six sensors get the Untouched colour, matching the six indicators the fixture
    // makes sure exist.
    for (int s = 0; s < 6; ++s)
        f->model().Sensors[size_t(s)].Led->setBrushColor(Untouched);
}

void TestReplies::cleanup()
{
    f.reset();
}

// StartRequest queues the request for node 1's address (argument order: node, tag, arg, command,
// 255, value2); the first tick sends it, the reply at 0x18FFFF31 is captured, and after 40 ms the
// second tick decodes it. The decoding tick must leave the engine idle with its timer stopped, so
// exactly one decoding happens per exchange.
void TestReplies::exchange(int command, int arg, const Bytes &reply, int value2)
{
    TTransMain &c = f->can();
    c.StartRequest(f->model().Nodes[1].Address, TAG_CONTROL, arg, command, 255, value2);
    f->engineTick();
    QCOMPARE(c.RequestState, REQUEST_SENT);
    f->receive(0x18FFFF31, reply);
    QCOMPARE(c.RequestState, REQUEST_ANSWERED);
    // These 40 ms show up as ValueTick = StartTick + 40 in storesParameterReplies.
    Clock::advance(40);
    f->engineTick();
    QCOMPARE(c.RequestState, REQUEST_IDLE);
    QVERIFY(!c.ReadDeviceParametrsNumberTimer->Enabled());
}

void TestReplies::countsTheSensors_data()
{
    QTest::addColumn<quint8>("status");
    QTest::addColumn<quint8>("count");
    QTest::addColumn<int>("sensorCount");
    // The count is byte 7 read as a signed byte, so 0xFF gives -1, and the status in byte 6 does
    // not matter; the request carries SENSOR_COUNT_QUERY as value2.
    QTest::newRow("4 sensors") << quint8(0x10) << quint8(4) << 4;
    QTest::newRow("whatever the status") << quint8(0x31) << quint8(6) << 6;
    QTest::newRow("0xFF is -1") << quint8(0xFF) << quint8(0xFF) << -1;
}

void TestReplies::countsTheSensors()
{
    QFETCH(quint8, status);
    QFETCH(quint8, count);
    QFETCH(int, sensorCount);
    exchange(CMD_SELECT_SENSOR, 255, {CMD_SELECT_SENSOR, 255, 0, 0, 0, 0xFF, status, count}, SENSOR_COUNT_QUERY);
    QCOMPARE(MasterForm->SensorCount, sensorCount);
}

void TestReplies::selectsASensor_data()
{
    QTest::addColumn<quint8>("sensor");
    QTest::addColumn<quint8>("status");
    // State, Selected of sensor 2 and of sensor 4 (selected before), LED of sensor 2.
    QTest::addColumn<QList<int>>("flags");
    QTest::addColumn<QColor>("led");

    // Byte 5 names the sensor and byte 6 the status. 0x21 selects it, paints it green and clears
    // the earlier selection on sensor 4. 0x15 marks it present (State 1) in yellow, and 0x31 or
    // 0x7F marks it absent (State 0) in red. 0x30 and 0x91, which has bit 7 set, change nothing.
    // Sensors 6 and 200 are ignored, although the model holds at least nine sensors.
    QTest::newRow("0x21 selects") << quint8(2) << quint8(0x21) << QList<int>{2, 1, 2, 0} << Green;
    QTest::newRow("0x30 changes nothing") << quint8(2) << quint8(0x30) << QList<int>{2, -1, 2, 1} << Untouched;
    QTest::newRow("0x31 absent and red") << quint8(2) << quint8(0x31) << QList<int>{0, 0, 2, 1} << Red;
    QTest::newRow("0x7F absent and red") << quint8(2) << quint8(0x7F) << QList<int>{0, 0, 2, 1} << Red;
    QTest::newRow("0x15 present, yellow") << quint8(2) << quint8(0x15) << QList<int>{1, 0, 2, 1} << Yellow;
    QTest::newRow("negative status") << quint8(2) << quint8(0x91) << QList<int>{2, -1, 2, 1} << Untouched;
    QTest::newRow("sensor 6 is ignored") << quint8(6) << quint8(0x21) << QList<int>{2, -1, 2, 1} << Untouched;
    QTest::newRow("sensor 200 is ignored") << quint8(200) << quint8(0x31) << QList<int>{2, -1, 2, 1} << Untouched;
}

void TestReplies::selectsASensor()
{
    QFETCH(quint8, sensor);
    QFETCH(quint8, status);
    QFETCH(QList<int>, flags);
    QFETCH(QColor, led);
    TMForm &m = f->model();
    for (auto &s : m.Sensors) {
        s.State = 2;
        s.Selected = -1;
    }
    m.Sensors[4].Selected = 1;
    // Sensors[8] is checked afterwards, so a select reply is seen not to write past the sensors it
    // accepts.
    const auto mirror = m.Sensors[8].Selected;

    exchange(CMD_SELECT_SENSOR, 255, {CMD_SELECT_SENSOR, 255, 0, 0, 0, sensor, status, 0}, sensor);

    const QList<int> shown{m.Sensors[2].State, m.Sensors[2].Selected, m.Sensors[4].State, m.Sensors[4].Selected};
    QCOMPARE(shown, flags);
    QCOMPARE(m.Sensors[2].Led->BrushColor(), led);
    QCOMPARE(m.Sensors[8].Selected, mirror);
}

void TestReplies::storesParameterReplies_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("arg");
    QTest::addColumn<Bytes>("reply");
    QTest::addColumn<int>("sensor"); // -1: nothing stored
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("state");
    QTest::addColumn<QColor>("led"); // of sensor 3

    // Bytes 4 and 5 give the value high byte first, 0x0102 = 258, and it is stored with the tick
    // of the decoding. On success the sensor is the low digit of the status and byte 7 is not
    // read, so 0x23 with byte 7 = 9 still writes sensor 3, and 0x29 writes sensor 9. The slot is
    // the parameter whose ID equals the request argument and whose NodeIndex is 1, so sensor 3's
    // slot 2 is skipped.
    QTest::newRow("write success") << CMD_WRITE_PARAM << 5 << Bytes{3, 5, 0, 0, 0x01, 0x02, 0x23, 3} << 3 << 5 << 1 << Untouched;
    QTest::newRow("read success") << CMD_READ_PARAM << 5 << Bytes{2, 5, 0, 0, 0x01, 0x02, 0x23, 9} << 3 << 5 << 1 << Untouched;
    QTest::newRow("success for a reference record") << CMD_READ_PARAM << 5 << Bytes{2, 5, 0, 0, 0x01, 0x02, 0x29, 0} << 9 << 5 << 1 << Untouched;
    // On an error status such as 0x31 or 0x40, byte 7 names the sensor and State becomes 0; only
    // sensor 3's LED is watched, so the error on sensor 11 shows Untouched.
    QTest::newRow("write error") << CMD_WRITE_PARAM << 5 << Bytes{3, 5, 0, 0, 0x01, 0x02, 0x31, 3} << 3 << 5 << 0 << Red;
    QTest::newRow("error on a reference record") << CMD_WRITE_PARAM << 7 << Bytes{3, 7, 0, 0, 0x01, 0x02, 0x40, 11} << 11 << 7 << 0 << Untouched;
    // A general status (below 0x20), a negative status, a success that names sensor 12, an
    // argument no slot carries, and an error naming sensor 12 or 255 or slot 20 or 0x80 all store
    // nothing.
    QTest::newRow("general status: nothing") << CMD_WRITE_PARAM << 5 << Bytes{3, 5, 0, 0, 0x01, 0x02, 0x05, 3} << -1 << 0 << 0 << Untouched;
    QTest::newRow("negative status: nothing") << CMD_WRITE_PARAM << 5 << Bytes{3, 5, 0, 0, 0x01, 0x02, 0x83, 3} << -1 << 0 << 0 << Untouched;
    QTest::newRow("no slot of that number") << CMD_WRITE_PARAM << 33 << Bytes{3, 33, 0, 0, 0x01, 0x02, 0x23, 3} << -1 << 0 << 0 << Untouched;
    QTest::newRow("identification finds no slot") << CMD_READ_PARAM << ID_FIRMWARE << Bytes{2, 0x80, 1, 2, 3, 7, 0x23, 3} << -1 << 0 << 0 << Untouched;
    QTest::newRow("success beyond the records") << CMD_WRITE_PARAM << 5 << Bytes{3, 5, 0, 0, 0x01, 0x02, 0x2C, 3} << -1 << 0 << 0 << Untouched;
    QTest::newRow("error names sensor 12") << CMD_WRITE_PARAM << 5 << Bytes{3, 5, 0, 0, 0x01, 0x02, 0x31, 12} << -1 << 0 << 0 << Untouched;
    QTest::newRow("error names sensor 255") << CMD_WRITE_PARAM << 5 << Bytes{3, 5, 0, 0, 0x01, 0x02, 0x31, 255} << -1 << 0 << 0 << Untouched;
    QTest::newRow("error names slot 20") << CMD_WRITE_PARAM << 20 << Bytes{3, 20, 0, 0, 0x01, 0x02, 0x31, 3} << -1 << 0 << 0 << Untouched;
    QTest::newRow("error names slot 0x80") << CMD_READ_PARAM << ID_FIRMWARE << Bytes{2, 0x80, 0, 0, 0x01, 0x02, 0x31, 3} << -1 << 0 << 0 << Untouched;
}

void TestReplies::storesParameterReplies()
{
    QFETCH(int, command);
    QFETCH(int, arg);
    QFETCH(Bytes, reply);
    QFETCH(int, sensor);
    QFETCH(int, slot);
    QFETCH(int, state);
    QFETCH(QColor, led);
    TMForm &m = f->model();
    for (auto &s : m.Sensors) {
        for (int p = 0; p < JoystickModel::ParamCount; ++p) {
            auto &param = s.Params[size_t(p)];
            param = {};
            param.ID = p;
            param.NodeIndex = 1;
            param.Value = 7;
            param.State = 3;
        }
    }
    // The joystick's slot 5 of sensor 3 lies behind another device's slot of the same number.
    m.Sensors[3].Params[2].ID = 5;
    m.Sensors[3].Params[2].NodeIndex = 2;
    // A full copy of every sensor, compared field by field afterwards, so any stray write shows
    // up.
    const auto before = m.Sensors;

    exchange(command, arg, reply);

    for (int s = 0; s < JoystickModel::SensorCount; ++s) {
        for (int p = 0; p < JoystickModel::ParamCount; ++p) {
            const auto &now = m.Sensors[size_t(s)].Params[size_t(p)];
            const auto &then = before[size_t(s)].Params[size_t(p)];
            const bool target = s == sensor && p == slot;
            QCOMPARE(now.Value, target ? 258 : then.Value);
            QCOMPARE(now.State, target ? state : then.State);
            QCOMPARE(now.ValueTick, target ? ProtocolFixture::StartTick + 40 : then.ValueTick);
        }
    }
    QCOMPARE(m.Sensors[3].Led->BrushColor(), led);
}

void TestReplies::logsTheSaveStatus_data()
{
    QTest::addColumn<quint8>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("saveDone");

    // Byte 6 picks the text. 0x22 and 0x2F report the sensor in decimal from the low digit and are
    // the only rows that set SaveDone. 0x30..0x33 add a fixed reason and 0x34 none. Bytes with bit
    // 7 set are read as negative and printed as four hex digits, so 0x90 shows FF90.
    QTest::newRow("0x22") << quint8(0x22) << QString("Sensor 2 Ok:(22)") << 1;
    QTest::newRow("0x2F") << quint8(0x2F) << QString("Sensor 15 Ok:(2F)") << 1;
    QTest::newRow("0x05") << quint8(0x05) << QString("General Exeption:(05)") << 0;
    QTest::newRow("0x14") << quint8(0x14) << QString("Axis status:(14)") << 0;
    QTest::newRow("0x30") << quint8(0x30) << QString("Sensors Error:(30) - No active sensors") << 0;
    QTest::newRow("0x31") << quint8(0x31) << QString("Sensors Error:(31) - Sensor issue") << 0;
    QTest::newRow("0x32") << quint8(0x32) << QString("Sensors Error:(32) - More than 1 sensor active") << 0;
    QTest::newRow("0x33") << quint8(0x33) << QString("Sensors Error:(33) - Unsupported sensor") << 0;
    QTest::newRow("0x34") << quint8(0x34) << QString("Sensors Error:(34)") << 0;
    QTest::newRow("0x90") << quint8(0x90) << QString("Sensors Error:(FF90)") << 0;
    QTest::newRow("0xFF") << quint8(0xFF) << QString("Sensors Error:(FFFF)") << 0;
}

void TestReplies::logsTheSaveStatus()
{
    QFETCH(quint8, status);
    QFETCH(QString, text);
    QFETCH(int, saveDone);
    TMForm &m = f->model();
    m.SaveDone = 0;

    exchange(CMD_SAVE, 1, {CMD_SAVE, 1, 0, 0, 0, 0, status, 0});

    // Exactly one line is logged per save reply.
    QCOMPARE(m.ui->ExeptionView->count(), 1);
    QCOMPARE(m.ui->ExeptionView->item(0)->text(), text);
    QCOMPARE(m.SaveDone, saveDone);
}

void TestReplies::showsSessionBoxesOnce_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<quint8>("status");
    QTest::addColumn<QStringList>("boxes");

    const QString closing = QStringLiteral("Error: \"Session Activated Error!\"");
    for (int command : {CMD_OPEN_SESSION, CMD_CLOSE_SESSION}) {
        const QByteArray name = command == CMD_OPEN_SESSION ? "open " : "close ";
        // Statuses 0x30, 0x31 and 0x33 give their own box before the closing box, 0x40 gives only
        // the closing box, and 0x10 gives none; open and close behave alike.
        QTest::newRow(name + "0x30") << command << quint8(0x30) << QStringList{"Error: \"0x30 Error!\"", closing};
        QTest::newRow(name + "0x31") << command << quint8(0x31) << QStringList{"Error: \"0x31 Error!\"", closing};
        QTest::newRow(name + "0x33") << command << quint8(0x33) << QStringList{"Error: \"0x33 Error!\"", closing};
        QTest::newRow(name + "0x40") << command << quint8(0x40) << QStringList{closing};
        QTest::newRow(name + "0x10") << command << quint8(0x10) << QStringList{};
    }
}

// The boxes are modal and the engine's timer goes on firing while they are open.
void TestReplies::showsSessionBoxesOnce()
{
    QFETCH(int, command);
    QFETCH(quint8, status);
    QFETCH(QStringList, boxes);
    TTransMain &c = f->can();
    QList<int> statesSeen;
    // The hook records each box and, while the box is open, ticks the engine and fires its timer;
    // every state it sees must already be IDLE with the timer off, so the reply cannot be decoded
    // again and repeat a box.
    Dialogs::setMessageHook([&](const Dialogs::Message &message) {
        f->messages.messages << message;
        statesSeen << c.RequestState << int(c.ReadDeviceParametrsNumberTimer->Enabled());
        f->engineTick();
        c.ReadDeviceParametrsNumberTimer->fire();
        return QMessageBox::Ok;
    });

    exchange(command, 1, {quint8(command), 1, 0, 0, 0, 0, status, 0});

    QCOMPARE(f->messages.texts(), boxes);
    for (const Dialogs::Message &message : f->messages.messages) {
        QCOMPARE(message.title, QString("Error!"));
        QCOMPARE(message.icon, Dialogs::Icon::Error);
        QCOMPARE(message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    // statesSeen holds one pair per box: the request state, then the timer flag.
    for (int i = 0; i < statesSeen.size(); i += 2)
        QCOMPARE((QList<int>{statesSeen[i], statesSeen[i + 1]}), (QList<int>{REQUEST_IDLE, 0}));
}

void TestReplies::opensAndClosesProfileSessions_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<Bytes>("reply");
    QTest::addColumn<int>("sessionState");
    QTest::addColumn<quint32>("entryCount");

    // Bytes 2 and 3 give the entry count high byte first (0x01FF = 511) and byte 5 the mode: 1
    // opens for reading (state 1), 2 for writing (state 2), and any other mode keeps the state but
    // still takes the count.
    QTest::newRow("open for reading, 511 entries") << CMD_OPEN_SESSION << Bytes{10, 1, 0x01, 0xFF, 0, 1, 0x10, 0x80} << 1 << 511u;
    QTest::newRow("open for writing") << CMD_OPEN_SESSION << Bytes{10, 1, 0x02, 0x00, 0, 2, 0x1F, 0x80} << 2 << 512u;
    QTest::newRow("other mode keeps the state") << CMD_OPEN_SESSION << Bytes{10, 1, 0x00, 0x05, 0, 3, 0x10, 0x80} << 77 << 5u;
    // Byte 7 0x83 means an empty profile: state 3 and no entries. 0xFF means access denied (state
    // 255) only with status 0x00; with 0x10 nothing changes, and a status of 0x20 is not taken as
    // an answer at all.
    QTest::newRow("profile empty") << CMD_OPEN_SESSION << Bytes{10, 1, 0x01, 0xFF, 0, 1, 0x10, 0x83} << 3 << 0u;
    QTest::newRow("access denied") << CMD_OPEN_SESSION << Bytes{10, 1, 0x01, 0xFF, 0, 1, 0x00, 0xFF} << 255 << 0u;
    QTest::newRow("denied needs a general status") << CMD_OPEN_SESSION << Bytes{10, 1, 0x01, 0xFF, 0, 1, 0x10, 0xFF} << 77 << 9u;
    QTest::newRow("sensor success is no answer") << CMD_OPEN_SESSION << Bytes{10, 1, 0x01, 0xFF, 0, 1, 0x20, 0x80} << 77 << 9u;
    // Close sets the state to 0 on 0x10 and leaves the count; a refusal with 0x05 leaves both.
    QTest::newRow("close") << CMD_CLOSE_SESSION << Bytes{11, 1, 0, 0, 0, 0, 0x10, 0} << 0 << 9u;
    QTest::newRow("close refused generally") << CMD_CLOSE_SESSION << Bytes{11, 1, 0, 0, 0, 0, 0x05, 0} << 77 << 9u;
}

void TestReplies::opensAndClosesProfileSessions()
{
    QFETCH(int, command);
    QFETCH(Bytes, reply);
    QFETCH(int, sessionState);
    QFETCH(quint32, entryCount);
    ProfMasterForm->SessionState = 77;
    ProfMasterForm->EntryCount = 9;

    exchange(command, 1, reply);

    QCOMPARE(ProfMasterForm->SessionState, sessionState);
    QCOMPARE(ProfMasterForm->EntryCount, entryCount);
    // None of these statuses opens a box.
    QVERIFY(f->messages.messages.isEmpty());
}

void TestReplies::downloadsProfileEntries_data()
{
    QTest::addColumn<int>("axis");
    QTest::addColumn<int>("sessionBefore");
    QTest::addColumn<Bytes>("reply");
    QTest::addColumn<int>("entry"); // -1: nothing stored
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("sessionAfter");
    QTest::addColumn<quint32>("nextIndex");

    // Bytes 2 and 3 give the entry index and bytes 4 and 5 the raw value, both high byte first.
    // Raw values up to 0xFF are stored as they are and from 0x0100 on as minus (raw - 256), so
    // 0x0101 gives -1 and 0x01FF gives -255. A stored entry sets NextIndex one past itself (7
    // gives 8) and writes only the current axis's row.
    QTest::newRow("entry 0, value 200") << 1 << 1 << Bytes{12, 1, 0, 0, 0x00, 0xC8, 0x10, 0} << 0 << 200 << 1 << 1u;
    QTest::newRow("0x0101 stores -1") << 1 << 1 << Bytes{12, 1, 0, 7, 0x01, 0x01, 0x10, 0} << 7 << -1 << 1 << 8u;
    QTest::newRow("0x0100 stores 0") << 0 << 1 << Bytes{12, 1, 0, 7, 0x01, 0x00, 0x10, 0} << 7 << 0 << 1 << 8u;
    QTest::newRow("511 stores -255") << 2 << 2 << Bytes{12, 1, 1, 0, 0x01, 0xFF, 0x1F, 0} << 256 << -255 << 2 << 257u;
    // Byte 7 0x81 marks the last entry: it is stored first, and then the session returns to 0.
    QTest::newRow("last entry ends and stores") << 1 << 1 << Bytes{12, 1, 0x01, 0xFF, 0x00, 0x05, 0x10, 0x81} << 511 << 5 << 0 << 512u;
    // With no session open, 0x83 opens one for reading, takes bytes 2 and 3 (0x01FF) as the entry
    // count and stores nothing; 0x81 is ignored.
    QTest::newRow("0x83 opens a read session") << 1 << 0 << Bytes{12, 1, 0x01, 0xFF, 0x00, 0x05, 0x10, 0x83} << -1 << 0 << 1 << 40u;
    QTest::newRow("no session, other code") << 1 << 0 << Bytes{12, 1, 0x00, 0x03, 0x00, 0x05, 0x10, 0x81} << -1 << 0 << 0 << 40u;
    // A status of 0x20, an index of 0xFFFF or 512, or a CurrentAxis of -1 stores nothing and
    // leaves NextIndex at 40.
    QTest::newRow("sensor status is ignored") << 1 << 1 << Bytes{12, 1, 0x00, 0x03, 0x00, 0x05, 0x20, 0} << -1 << 0 << 1 << 40u;
    QTest::newRow("entry 0xFFFF is ignored") << 1 << 1 << Bytes{12, 1, 0xFF, 0xFF, 0x00, 0x05, 0x10, 0} << -1 << 0 << 1 << 40u;
    QTest::newRow("no current axis") << -1 << 1 << Bytes{12, 1, 0x00, 0x03, 0x00, 0x05, 0x10, 0} << -1 << 0 << 1 << 40u;
    // The last entry ends the session even where the table takes nothing.
    QTest::newRow("last entry 512 ends, stores nothing") << 1 << 1 << Bytes{12, 1, 0x02, 0x00, 0x00, 0x05, 0x10, 0x81} << -1 << 0 << 0 << 40u;
    QTest::newRow("last entry 0xFFFF ends, stores nothing") << 1 << 2 << Bytes{12, 1, 0xFF, 0xFF, 0x00, 0x05, 0x10, 0x81} << -1 << 0 << 0 << 40u;
    QTest::newRow("last entry, no current axis, ends") << -1 << 1 << Bytes{12, 1, 0x00, 0x03, 0x00, 0x05, 0x10, 0x81} << -1 << 0 << 0 << 40u;
}

void TestReplies::downloadsProfileEntries()
{
    QFETCH(int, axis);
    QFETCH(int, sessionBefore);
    QFETCH(Bytes, reply);
    QFETCH(int, entry);
    QFETCH(int, value);
    QFETCH(int, sessionAfter);
    QFETCH(quint32, nextIndex);
    TMForm &m = f->model();
    m.CurrentAxis = axis;
    // Every point starts at -300, so any write outside the target point shows up.
    for (auto &row : m.ProfileTable)
        for (auto &point : row)
            point.Value = -300;
    ProfMasterForm->SessionState = sessionBefore;
    ProfMasterForm->EntryCount = 40;
    ProfMasterForm->NextIndex = 40;

    exchange(CMD_PROFILE_ENTRY, 1, reply);

    for (int a = 0; a < JoystickModel::AxisCount; ++a) {
        for (int j = 0; j < JoystickModel::ProfileEntries; ++j) {
            const bool target = a == axis && j == entry;
            QCOMPARE(m.ProfileTable[size_t(a)][size_t(j)].Value, target ? value : -300);
        }
    }
    QCOMPARE(ProfMasterForm->SessionState, sessionAfter);
    QCOMPARE(ProfMasterForm->NextIndex, nextIndex);
    // Only a row that opens a session checks the count taken from the reply.
    if (sessionBefore == 0 && sessionAfter == 1)
        QCOMPARE(ProfMasterForm->EntryCount, 511u);
}

void TestReplies::acknowledgesCompensationAndLimits_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<quint8>("status");
    // CompModeOn, CompStatus, LimitsAccepted afterwards (they start at 0, 1 and 0).
    QTest::addColumn<QList<int>>("fields");

    // Building reports failure only on 0x1E (status 3); 0x1D and 0x10 count as built (2), and 0x30
    // leaves the status as it was.
    QTest::newRow("table 0x1E failed") << CMD_BUILD_COMPENSATION << quint8(0x1E) << QList<int>{0, 3, 0};
    QTest::newRow("table 0x1D built") << CMD_BUILD_COMPENSATION << quint8(0x1D) << QList<int>{0, 2, 0};
    QTest::newRow("table 0x10 built") << CMD_BUILD_COMPENSATION << quint8(0x10) << QList<int>{0, 2, 0};
    QTest::newRow("table 0x30 unchanged") << CMD_BUILD_COMPENSATION << quint8(0x30) << QList<int>{0, 1, 0};
    // The mode is switched on for 0x30 and 0x2A but not for 0x31 or 0x10, and refusing it leaves
    // CompModeOn at 0.
    QTest::newRow("mode 0x30") << CMD_COMPENSATION_MODE << quint8(0x30) << QList<int>{1, 1, 0};
    QTest::newRow("mode 0x2A") << CMD_COMPENSATION_MODE << quint8(0x2A) << QList<int>{1, 1, 0};
    QTest::newRow("mode 0x31 refused") << CMD_COMPENSATION_MODE << quint8(0x31) << QList<int>{0, 1, 0};
    QTest::newRow("mode 0x10 refused") << CMD_COMPENSATION_MODE << quint8(0x10) << QList<int>{0, 1, 0};
    // Limits are accepted for 0x00 and 0x1F and refused for 0x20 and 0x80.
    QTest::newRow("limits 0x00") << CMD_SET_LIMITS << quint8(0x00) << QList<int>{0, 1, 1};
    QTest::newRow("limits 0x1F") << CMD_SET_LIMITS << quint8(0x1F) << QList<int>{0, 1, 1};
    QTest::newRow("limits 0x20 refused") << CMD_SET_LIMITS << quint8(0x20) << QList<int>{0, 1, 0};
    QTest::newRow("limits 0x80 refused") << CMD_SET_LIMITS << quint8(0x80) << QList<int>{0, 1, 0};
    // A command with no acknowledgement rule leaves all three fields as they started.
    QTest::newRow("exit programming: no rule") << CMD_EXIT_PROGRAMMING << quint8(0x10) << QList<int>{0, 1, 0};
}

void TestReplies::acknowledgesCompensationAndLimits()
{
    QFETCH(int, command);
    QFETCH(quint8, status);
    QFETCH(QList<int>, fields);
    MasterForm->CompModeOn = 0;
    MasterForm->CompStatus = 1;
    MasterForm->LimitsAccepted = 0;

    exchange(command, 1, {quint8(command), 1, 0, 0, 0, 0, status, 0});

    QCOMPARE((QList<int>{MasterForm->CompModeOn, MasterForm->CompStatus, MasterForm->LimitsAccepted}), fields);
}

QTEST_MAIN(TestReplies)
#include "tst_replies.moc"
