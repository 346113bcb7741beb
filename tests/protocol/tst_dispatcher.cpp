// The frame dispatcher and broadcast decoder: which frames are the joystick's, what each code
// writes into the model, the reply capture, the exchange log and the watchdog.
#include "ProtocolFixture.h"

#include "CalibrationMaster.h"
#include "Clock.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "TShape.h"
#include "TVrBlinkLed.h"
#include "TransmissionStend.h"
#include "ui_MainForm.h"
#include "ui_TransmissionStend.h"

#include <QTest>
#include <memory>

using namespace JoystickProtocol;
using Triple = std::array<int, 3>;
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(Triple)

namespace {
constexpr quint32 Std = 0; // message type of a standard data frame
// 10:20:30.400 as milliseconds within the hour, the fixture's time of day.
constexpr quint32 StampAt1020 = (20 * 60 + 30) * 1000 + 400;

// Lets QCOMPARE see a plain Triple on both sides; the argument must be an std::array<int, 3> or
// convert to one.
Triple triple(const std::array<int, 3> &a) { return a; }
} // namespace

// Each slot with a _data partner runs once per row, and init builds a new fixture for every row,
// so no model state carries over between rows.
class TestDispatcher : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recognisesTheJoystickByTheLow24Bits_data();
    void recognisesTheJoystickByTheLow24Bits();
    void decodesSignAndMagnitudePairs_data();
    void decodesSignAndMagnitudePairs();
    void decodesRawReadingsOfTheCurrentSensor_data();
    void decodesRawReadingsOfTheCurrentSensor();
    void lightsButtonsAndAuxInputs_data();
    void lightsButtonsAndAuxInputs();
    void storesModeAndCompensationSections();
    void decodesIdentification_data();
    void decodesIdentification();
    void capturesOnlyTheFirstEchoingReply_data();
    void capturesOnlyTheFirstEchoingReply();
    void logsRequestsAndRepliesOnly_data();
    void logsRequestsAndRepliesOnly();
    void nodeAddressZeroTakesTheOwnRequestAsReply();
    void marksTheAdapterConnectedAndRearmsTheWatchdog();

private:
    std::unique_ptr<ProtocolFixture> f;
};

void TestDispatcher::init()
{
    // The node 1 address check guards the ids ending in 31 that every row relies on.
    f = std::make_unique<ProtocolFixture>();
    QVERIFY(f->ready());
    QCOMPARE(f->model().Nodes[1].Address, 0x31);
}

void TestDispatcher::cleanup()
{
    f.reset();
}

void TestDispatcher::recognisesTheJoystickByTheLow24Bits_data()
{
    QTest::addColumn<quint32>("id");
    QTest::addColumn<quint32>("msgType");
    QTest::addColumn<bool>("decoded");
    QTest::addColumn<bool>("stamped");

    // Only the low 24 bits name the code (bits 8..23) and the node (bits 0..7): 0x18FF1031 and
    // 0x00FF1031 both carry code FF10 from node 0x31, whatever the message type. 0x1FF10310 leaves
    // node 0x10 in the low byte, so it is another node's frame. The standard id 0x031 still names
    // node 0x31, so it stamps LastSeen, but its code is not FF10 and nothing is decoded.
    QTest::newRow("18FF1031") << 0x18FF1031u << quint32(CanFrame::MsgExtended) << true << true;
    QTest::newRow("00FF1031") << 0x00FF1031u << quint32(CanFrame::MsgExtended) << true << true;
    QTest::newRow("type bits ignored") << 0x00FF1031u << Std << true << true;
    QTest::newRow("standard 031") << 0x031u << Std << false << true;
    QTest::newRow("other node") << 0x18FF1032u << quint32(CanFrame::MsgExtended) << false << false;
    QTest::newRow("code in the priority bits") << 0x1FF10310u << quint32(CanFrame::MsgExtended) << false << false;
}

void TestDispatcher::recognisesTheJoystickByTheLow24Bits()
{
    QFETCH(quint32, id);
    QFETCH(quint32, msgType);
    QFETCH(bool, decoded);
    QFETCH(bool, stamped);
    TMForm &m = f->model();
    // A LastSeen of 7 shows whether the frame stamped node 1 at all; a stamp writes 1230400, the
    // fixture's time of day.
    m.Nodes[1].LastSeen = 7;

    // X has sign 0x00 and gives +100, Y has sign 0x01 and gives -50, and Z's sign 255 means not
    // reported, so Z keeps its value 0 and stays not live.
    f->receive(id, {0x00, 100, 0x01, 50, 0xFF, 0, 0, 0}, quint8(msgType));

    QCOMPARE(triple(m.AxisValue), decoded ? (Triple{100, -50, 0}) : (Triple{0, 0, 0}));
    QCOMPARE(triple(m.AxisLive), decoded ? (Triple{1, 1, 0}) : (Triple{0, 0, 0}));
    QCOMPARE(m.Nodes[1].LastSeen, stamped ? StampAt1020 : 7u);
    // Every frame, decoded or not, marks the adapter as state 2 and adds exactly one entry to the
    // frame list.
    QCOMPARE(m.Nodes[0].State, 2);
    QCOMPARE(f->can().ui->lstMessages->topLevelItemCount(), 1);
}

void TestDispatcher::decodesSignAndMagnitudePairs_data()
{
    QTest::addColumn<quint32>("id");
    QTest::addColumn<quint8>("sign");
    QTest::addColumn<quint8>("magnitude");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("live");

    // FF10 fills AxisValue and FF18 fills AxisInput with the same decoding: one sign and magnitude
    // byte pair per axis. Sign 255 leaves the value and clears live; any other sign counts only by
    // bit 0, so 0xFE with 200 gives +200, 0x81 with 1 gives -1, and 0x00 with 255 gives full
    // scale.
    for (const auto &[name, id] : {std::pair{"FF10", 0x18FF1031u}, std::pair{"FF18", 0x18FF1831u}}) {
        const QByteArray code(name);
        QTest::newRow(code + " 255: not reported") << id << quint8(255) << quint8(200) << 77 << 0;
        QTest::newRow(code + " 0x01: negative") << id << quint8(0x01) << quint8(200) << -200 << 1;
        QTest::newRow(code + " 0xFE: positive") << id << quint8(0xFE) << quint8(200) << 200 << 1;
        QTest::newRow(code + " 0x00 full scale") << id << quint8(0x00) << quint8(255) << 255 << 1;
        QTest::newRow(code + " 0x81: only bit 0 counts") << id << quint8(0x81) << quint8(1) << -1 << 1;
    }
}

void TestDispatcher::decodesSignAndMagnitudePairs()
{
    QFETCH(quint32, id);
    QFETCH(quint8, sign);
    QFETCH(quint8, magnitude);
    QFETCH(int, value);
    QFETCH(int, live);
    TMForm &m = f->model();
    // FF18 frames are told apart by bits 8..23 of the id; the array the frame does not name must
    // stay at 5.
    const bool input = (id & 0xFFFF00) == 0xFF1800;
    auto &target = input ? m.AxisInput : m.AxisValue;
    auto &other = input ? m.AxisValue : m.AxisInput;
    target = {77, 77, 77};
    other = {5, 5, 5};
    m.AxisLive = {9, 9, 9};

    // The pair under test on Y; X and Z keep their own.
    f->receive(id, {0xFF, 1, sign, magnitude, 0x00, 3, 0, 0});

    // X's sign 0xFF keeps 77 and clears its live flag, which was 9; Z is +3 and becomes live.
    QCOMPARE(triple(target), (Triple{77, value, 3}));
    QCOMPARE(triple(m.AxisLive), (Triple{0, live, 1}));
    QCOMPARE(triple(other), (Triple{5, 5, 5}));
}

void TestDispatcher::decodesRawReadingsOfTheCurrentSensor_data()
{
    QTest::addColumn<quint32>("id");
    QTest::addColumn<int>("sensor");
    QTest::addColumn<int>("sensorAxis");
    QTest::addColumn<int>("axesMask");
    QTest::addColumn<Bytes>("data");
    QTest::addColumn<Triple>("axisValue");
    QTest::addColumn<int>("liveValue");

    // The pairs read high byte first as 0x0100, 0x0200, 0x03FF and 0xAABB, and each axis shows its
    // reading minus 512: 0x0100 gives -256, 0x0200 the centre 0 and 0x03FF 511. The fourth pair
    // has no axis to fill.
    const Bytes readings{0x01, 0x00, 0x02, 0x00, 0x03, 0xFF, 0xAA, 0xBB};
    const Triple untouched{11, 22, 33};
    // Axes outside AxesMask are written 0, not left alone. The current sensor's LiveValue takes
    // the raw pair its Axis names, so with Axis 2 it is 0x03FF. Even sensors read FF11 and odd
    // ones FF12; a frame of the other parity, or a CurrentSensor of -1 or 8, changes nothing. An
    // Axis of -1 or 3 still fills AxisValue but leaves LiveValue at -5.
    QTest::newRow("mask 0 zeroes every axis") << 0x18FF1131u << 0 << 0 << 0 << readings << Triple{0, 0, 0} << 0x0100;
    QTest::newRow("Y: 0x0200 is the centre") << 0x18FF1131u << 0 << 1 << 0x2 << readings << Triple{0, 0, 0} << 0x0200;
    QTest::newRow("Z: 0x03FF gives 511") << 0x18FF1131u << 2 << 2 << 0x4 << readings << Triple{0, 0, 511} << 0x03FF;
    QTest::newRow("all axes") << 0x18FF1131u << 4 << 0 << 0x7 << readings << Triple{-256, 0, 511} << 0x0100;
    QTest::newRow("odd sensor reads FF12") << 0x18FF1231u << 1 << 1 << 0x7 << readings << Triple{-256, 0, 511} << 0x0200;
    QTest::newRow("sensor 7 reads FF12") << 0x18FF1231u << 7 << 2 << 0x7 << readings << Triple{-256, 0, 511} << 0x03FF;
    QTest::newRow("odd sensor ignores FF11") << 0x18FF1131u << 1 << 1 << 0x7 << readings << untouched << -5;
    QTest::newRow("even sensor ignores FF12") << 0x18FF1231u << 0 << 1 << 0x7 << readings << untouched << -5;
    QTest::newRow("Normalized ignores FF11") << 0x18FF1131u << -1 << 0 << 0x7 << readings << untouched << -5;
    QTest::newRow("Normalized ignores FF12") << 0x18FF1231u << -1 << 0 << 0x7 << readings << untouched << -5;
    QTest::newRow("sensor 8 has no frame") << 0x18FF1131u << 8 << 0 << 0x7 << readings << untouched << -5;
    QTest::newRow("sensor without axis") << 0x18FF1131u << 0 << -1 << 0x7 << readings << Triple{-256, 0, 511} << -5;
    QTest::newRow("fourth axis pair") << 0x18FF1131u << 0 << 3 << 0xF << readings << Triple{-256, 0, 511} << -5;
}

void TestDispatcher::decodesRawReadingsOfTheCurrentSensor()
{
    QFETCH(quint32, id);
    QFETCH(int, sensor);
    QFETCH(int, sensorAxis);
    QFETCH(int, axesMask);
    QFETCH(Bytes, data);
    QFETCH(Triple, axisValue);
    QFETCH(int, liveValue);
    TMForm &m = f->model();
    m.AxisValue = {11, 22, 33};
    m.AxisLive = {1, 0, 1};
    m.CurrentSensor = sensor;
    m.JoystickInfo.AxesMask = quint16(axesMask);
    for (auto &s : m.Sensors)
        s.LiveValue = -5;
    // Rows whose sensor lies outside Sensors set no Axis, so the setup itself stays in range.
    if (sensor >= 0 && sensor < JoystickModel::SensorCount)
        m.Sensors[size_t(sensor)].Axis = sensorAxis;

    f->receive(id, data);

    QCOMPARE(triple(m.AxisValue), axisValue);
    // The raw readings never touch the live flags, unlike the FF10 decoding.
    QCOMPARE(triple(m.AxisLive), (Triple{1, 0, 1}));
    for (int s = 0; s < JoystickModel::SensorCount; ++s)
        QCOMPARE(m.Sensors[size_t(s)].LiveValue, s == sensor ? liveValue : -5);
}

void TestDispatcher::lightsButtonsAndAuxInputs_data()
{
    QTest::addColumn<int>("buttonsMask");
    QTest::addColumn<quint8>("auxBits");
    QTest::addColumn<quint8>("buttonBits");
    // Colour indices of Left, Right, Triger, then AUX 0..7; 1 is the untouched start.
    QTest::addColumn<QList<int>>("indices");

    // Index 3 marks a set bit and 4 a clear one. AUX 6 and 7 keep 1 in every row, so only AUX 0..5
    // follow byte 6, one bit each starting from bit 0. In byte 7 bit 0 drives Right, bit 1 Left
    // and bit 2 Triger. A button changes only where ButtonsMask lets it: 0x4 passes Triger alone,
    // and 0 passes none, so before identification only the AUX LEDs move.
    QTest::newRow("not identified: AUX only") << 0 << quint8(0x05) << quint8(0x07)
                                              << QList<int>{1, 1, 1, 3, 4, 3, 4, 4, 4, 1, 1};
    QTest::newRow("bit 0 lights Right") << 0x7 << quint8(0x00) << quint8(0x01)
                                        << QList<int>{4, 3, 4, 4, 4, 4, 4, 4, 4, 1, 1};
    QTest::newRow("bit 1 lights Left") << 0x7 << quint8(0x00) << quint8(0x02)
                                       << QList<int>{3, 4, 4, 4, 4, 4, 4, 4, 4, 1, 1};
    QTest::newRow("only masked buttons") << 0x4 << quint8(0xFF) << quint8(0x07)
                                         << QList<int>{1, 1, 3, 3, 3, 3, 3, 3, 3, 1, 1};
}

void TestDispatcher::lightsButtonsAndAuxInputs()
{
    QFETCH(int, buttonsMask);
    QFETCH(quint8, auxBits);
    QFETCH(quint8, buttonBits);
    QFETCH(QList<int>, indices);
    TMForm &m = f->model();
    m.JoystickInfo.ButtonsMask = quint16(buttonsMask);
    const QList<TVrBlinkLed *> leds{m.ui->LeftButtonL, m.ui->RightButtonL, m.ui->TrigerButtonL,
                                    m.ui->AuxIn0Led, m.ui->AuxIn1Led, m.ui->AuxIn2Led, m.ui->AuxIn3Led,
                                    m.ui->AuxIn4Led, m.ui->AuxIn5Led, m.ui->AuxIn6Led, m.ui->AuxIn7Led};
    for (TVrBlinkLed *led : leds)
        led->setColorIndex(1);

    // All three signs are 255, so no axis changes and only byte 6 (AUX) and byte 7 (buttons) are
    // read.
    f->receive(0x18FF1031, {0xFF, 0, 0xFF, 0, 0xFF, 0, auxBits, buttonBits});

    QList<int> shown;
    for (TVrBlinkLed *led : leds)
        shown << led->ColorIndex();
    QCOMPARE(shown, indices);
}

void TestDispatcher::storesModeAndCompensationSections()
{
    TMForm &m = f->model();
    // The mode is byte 4 alone, so the 9s around it do not leak in, and 0xC8 reads as 200, not as
    // a negative byte.
    f->receive(0x18FF0031, {9, 9, 9, 9, 2, 9, 9, 9});
    QCOMPARE(m.JoystickMode, 2);
    f->receive(0x18FF0031, {0, 0, 0, 0, 0xC8, 0, 0, 0});
    QCOMPARE(m.JoystickMode, 200);

    // Bytes 2 and 3 form the section mask high byte first; the 0xFF bytes around them are not
    // read.
    f->receive(0x18FF2031, {0xFF, 0xFF, 0xA5, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF});
    QCOMPARE(MasterForm->SectionMask, 0xA50F);
    // An FF20 frame from node 0x32 leaves the mask as it was.
    f->receive(0x18FF2032, {0, 0, 0, 0, 0, 0, 0, 0});
    QCOMPARE(MasterForm->SectionMask, 0xA50F);
}

void TestDispatcher::decodesIdentification_data()
{
    QTest::addColumn<Bytes>("data");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QList<int>>("config"); // AxesMask, ButtonsMask, InputsMask, EStop, PiNet, per axis

    const QList<int> unset{0, 0, 0, 0, 0, 0};
    // Byte 1 0x80 is the firmware record: byte 2 in decimal, byte 3 plus 64 as a letter (1 gives
    // A, 3 gives C), byte 4 in decimal and byte 5 as three digits, so 7 shows as 007. Byte 0 and
    // bytes 6 and 7 are not read.
    QTest::newRow("firmware 1.B.3.007") << Bytes{2, 0x80, 1, 2, 3, 7, 0x21, 0} << QString("1.B.3.007") << unset;
    QTest::newRow("firmware 12.A.0.255") << Bytes{2, 0x80, 12, 1, 0, 255, 0, 0} << QString("12.A.0.255") << unset;
    QTest::newRow("firmware whatever byte 0") << Bytes{7, 0x80, 0, 3, 9, 10, 0x31, 0} << QString("0.C.9.010") << unset;
    // Byte 1 0x81 is the configuration: bytes 3, 4 and 5 give the axes, buttons and inputs masks.
    // In byte 2, bits 7 and 6 give the EStop and PiNet flags and bit 0 adds one to a single sensor
    // per axis; 0x3E shows that bits 1..5 count for nothing.
    QTest::newRow("configuration all options") << Bytes{2, 0x81, 0xC1, 0x07, 0x05, 0x3F, 0, 0} << QString()
                                               << QList<int>{7, 5, 0x3F, 1, 1, 2};
    QTest::newRow("configuration no options") << Bytes{2, 0x81, 0x3E, 0x02, 0x00, 0x00, 0, 0} << QString()
                                              << QList<int>{2, 0, 0, 0, 0, 1};
    // Any other byte 1 sets nothing, even with the same data bytes as the first firmware row.
    QTest::newRow("other argument") << Bytes{2, 0x05, 1, 2, 3, 7, 0x21, 0} << QString() << unset;
}

void TestDispatcher::decodesIdentification()
{
    QFETCH(Bytes, data);
    QFETCH(QString, firmware);
    QFETCH(QList<int>, config);
    TMForm &m = f->model();
    // Identification is taken from unsolicited frames: no request is pending before, and the frame
    // does not start one.
    QCOMPARE(f->can().RequestState, REQUEST_IDLE);

    f->receive(0x18FFFF31, data);

    const auto &info = m.JoystickInfo;
    QCOMPARE(info.FirmwareVersion, firmware);
    const QList<int> shown{info.AxesMask, info.ButtonsMask, info.InputsMask, info.EStopPresent,
                           info.PiNetPresent, info.SensorsPerAxis};
    QCOMPARE(shown, config);
    QCOMPARE(f->can().RequestState, REQUEST_IDLE);
}

void TestDispatcher::capturesOnlyTheFirstEchoingReply_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<quint32>("id");
    QTest::addColumn<Bytes>("reply");
    QTest::addColumn<bool>("captured");

    const Bytes echo{CMD_WRITE_PARAM, 5, 0, 0, 1, 2, 0x23, 3};
    // A reply is captured only while a request is SENT, from node 0x31 with code FFFF, and only
    // when bytes 0 and 1 echo RequestCommand and RequestArg. The priority bits are ignored, as in
    // the dispatch test above.
    QTest::newRow("sent, echoing") << REQUEST_SENT << 0x18FFFF31u << echo << true;
    QTest::newRow("priority bits differ") << REQUEST_SENT << 0x00FFFF31u << echo << true;
    QTest::newRow("queued") << REQUEST_QUEUED << 0x18FFFF31u << echo << false;
    QTest::newRow("idle") << REQUEST_IDLE << 0x18FFFF31u << echo << false;
    QTest::newRow("wrong command") << REQUEST_SENT << 0x18FFFF31u << Bytes{2, 5, 0, 0, 1, 2, 0x23, 3} << false;
    QTest::newRow("wrong argument") << REQUEST_SENT << 0x18FFFF31u << Bytes{3, 6, 0, 0, 1, 2, 0x23, 3} << false;
    QTest::newRow("other node") << REQUEST_SENT << 0x18FFFF32u << echo << false;
    QTest::newRow("broadcast code") << REQUEST_SENT << 0x18FF1031u << echo << false;
}

void TestDispatcher::capturesOnlyTheFirstEchoingReply()
{
    QFETCH(int, state);
    QFETCH(quint32, id);
    QFETCH(Bytes, reply);
    QFETCH(bool, captured);
    TTransMain &c = f->can();
    c.RequestState = state;
    c.RequestCommand = CMD_WRITE_PARAM;
    c.RequestArg = 5;
    const Bytes before{1, 2, 3, 4, 5, 6, 7, 8};
    c.RequestData = before;

    f->receive(id, reply);
    // Capture copies all eight bytes and moves SENT to ANSWERED; any other state, QUEUED included,
    // stays as set.
    QCOMPARE(c.RequestState, captured ? REQUEST_ANSWERED : state);
    QCOMPARE(c.RequestData, captured ? reply : before);

    // A second answer before the engine's tick leaves the first one in place.
    if (captured) {
        f->receive(id, {CMD_WRITE_PARAM, 5, 9, 9, 9, 9, 0x31, 9});
        QCOMPARE(c.RequestData, reply);
    }
}

void TestDispatcher::logsRequestsAndRepliesOnly_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<quint32>("id");
    QTest::addColumn<QString>("line");

    const QString noLine;
    // A log line is the low 24 bits of the id as six hex digits, two spaces, then the eight bytes
    // in upper-case hex, so the priority bits drop out. FFFF frames from node 0x31 and from
    // address 00, the program's own request, are logged; broadcasts and other nodes' replies are
    // not, and nothing is logged while LogCB is clear.
    QTest::newRow("reply") << true << 0x18FFFF31u << QString("FFFF31  02 80 01 0A FF 07 21 00");
    QTest::newRow("own request") << true << 0x00FFFF00u << QString("FFFF00  02 80 01 0A FF 07 21 00");
    QTest::newRow("broadcast") << true << 0x18FF1031u << noLine;
    QTest::newRow("other node's reply") << true << 0x18FFFF32u << noLine;
    QTest::newRow("log off") << false << 0x18FFFF31u << noLine;
}

void TestDispatcher::logsRequestsAndRepliesOnly()
{
    QFETCH(bool, ticked);
    QFETCH(quint32, id);
    QFETCH(QString, line);
    TMForm &m = f->model();
    m.ui->LogCB->setChecked(ticked);

    f->receive(id, {0x02, 0x80, 0x01, 0x0A, 0xFF, 0x07, 0x21, 0x00});

    // At most one line is logged per frame.
    QCOMPARE(m.ui->LogView->count(), line.isEmpty() ? 0 : 1);
    if (!line.isEmpty())
        QCOMPARE(m.ui->LogView->item(0)->text(), line);
}

void TestDispatcher::nodeAddressZeroTakesTheOwnRequestAsReply()
{
    TMForm &m = f->model();
    TTransMain &c = f->can();
    // With address 0 the joystick's node byte matches the program's own request id.
    m.Nodes[1].Address = 0;
    m.Nodes[1].LastSeen = 0;
    m.ui->LogCB->setChecked(true);
    c.RequestState = REQUEST_SENT;
    c.RequestCommand = CMD_READ_PARAM;
    c.RequestArg = ID_FIRMWARE;

    const Bytes request{CMD_READ_PARAM, ID_FIRMWARE, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0xFF};
    // The request goes out under the program's own identifier, yet it is captured as the answer,
    // stamps LastSeen and is decoded as a firmware record.
    f->receive(REQUEST_IDENTIFIER, request);

    QCOMPARE(c.RequestState, REQUEST_ANSWERED);
    QCOMPARE(c.RequestData, request);
    QCOMPARE(m.Nodes[1].LastSeen, StampAt1020);
    // The letter is byte 3 plus 64 whatever the byte, so 0xFF gives the character 0x13F.
    QCOMPARE(m.JoystickInfo.FirmwareVersion, QString("0.") + QChar(char16_t(0xFF + 64)) + ".0.255");
    QCOMPARE(m.ui->LogView->count(), 1);
}

void TestDispatcher::marksTheAdapterConnectedAndRearmsTheWatchdog()
{
    TMForm &m = f->model();
    TTransMain &c = f->can();
    m.Nodes[0].State = 1;
    c.FrameSeen = 0;
    c.ConnectionTimer->setEnabled(false);

    // Any frame at all counts as adapter traffic, here a standard frame with id 0x123 and all-zero
    // data.
    f->receive(0x123, {}, 0);

    QCOMPARE(m.Nodes[0].State, 2);
    QCOMPARE(c.FrameSeen, 1);
    QCOMPARE(c.ui->ControllerStatus->text(), QString("Connected"));
    QVERIFY(c.ConnectionTimer->Enabled());
    // The watchdog is rearmed, with a 2000 ms interval, on this frame.
    QCOMPARE(c.ConnectionTimer->Interval(), 2000);
}

QTEST_MAIN(TestDispatcher)
#include "tst_dispatcher.moc"
