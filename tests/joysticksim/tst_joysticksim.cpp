/*
 * Runs a Qt Test suite against a simulated joystick on a private bus. Each Bench starts a
 * JoystickSim and a BusPeer, waits until both are connected, then sends 8-byte requests and
 * collects the replies and broadcasts the peer sees. Data-driven tests pass a settings name
 * through variant() and compare hex payloads. Tests that need hundreds of steps, or must trim step
 * by step, call JoystickDevice directly with no bus. initTestCase must select the private bus
 * before any Bench is built, and every wait is bounded by Wait.
 */
#include "BusPeer.h"
#include "JoystickSim.h"
#include "PrivateBus.h"

#include <QTest>

#include <memory>

using namespace SimProtocol;

namespace {

// Upper bound in milliseconds for each qWaitFor and QTRY wait, so a condition that never holds
// fails the step after five seconds instead of hanging the run.
constexpr int Wait = 5000;

// Test vectors are written as hex text and turned into raw payload bytes here.
QByteArray bytes(const char *hex) { return QByteArray::fromHex(hex); }

const QByteArray Ping = bytes("08FFFFFFFFFFFFFF");
// Besides being a request under test, CountSensors serves as the synchronising request in
// Bench::broadcast().
const QByteArray CountSensors = bytes("00FF00FF00FFFFFF");

// Maps a row's settings name to JoystickSettings; a name not listed leaves the defaults apart from
// the interval.
JoystickSettings variant(const QString &name)
{
    JoystickSettings s;
    // Every variant broadcasts every 10 ms, so broadcasts arrive well within Wait, and the 200 ms
    // pause in powerCycleKeepsOnlySavedState spans twenty intervals.
    s.broadcastIntervalMs = 10;
    if (name == "pairsXZ") {
        s.axesMask = 0x05;
        s.sensorsPerAxis = 2;
        s.eStop = false;
        s.piNet = true;
    } else if (name == "node5") {
        s.node = 0x05;
    } else if (name == "writeError") {
        s.faults.writeError = 0x31;
    } else if (name == "emptyProfile") {
        s.profile = {};
    } else if (name == "denySessions") {
        s.faults.denySessions = true;
    } else if (name == "countEight") {
        s.faults.reportedSensorCount = 8;
    }
    return s;
}

// A simulated joystick and a bus client that both stand on the test's private bus.
struct Bench
{
    // The constructor only starts both ends; ready() has to succeed before any exchange, because
    // the connections come up asynchronously.
    explicit Bench(const JoystickSettings &settings) : sim(settings)
    {
        sim.start();
        peer = std::make_unique<BusPeer>();
    }
    // Polls both connection states until both are true or Wait expires.
    bool ready() { return QTest::qWaitFor([&] { return sim.isConnected() && peer->isConnected(); }, Wait); }
    // The reply frame id depends on the node, so reading settings at call time follows the node5
    // variant; replies() checks that the id is 0x18FFFF00 with the node in the low byte.
    quint32 replyId() const { return frameId(CODE_REPLY, sim.device().settings().node); }

    // Sends a request and waits for the next reply.
    std::optional<QByteArray> exchange(const QByteArray &request)
    {
        // The count is taken before sending, so a reply already stored cannot satisfy the wait;
        // index before is the first reply that arrived after this request, even when a second one
        // follows.
        const int before = peer->payloads(replyId()).size();
        // Returns nullopt both when the send fails and when no reply arrives within Wait, so
        // callers can QVERIFY the result.
        if (!peer->sendRequest(request))
            return std::nullopt;
        if (!QTest::qWaitFor([&] { return peer->payloads(replyId()).size() > before; }, Wait))
            return std::nullopt;
        return peer->payloads(replyId()).at(before);
    }
    // The first broadcast of the code that left after everything done so far.
    std::optional<QByteArray> broadcast(quint16 code)
    {
        // Waiting for the reply to CountSensors makes sure the simulator has handled every earlier
        // request and stick change; clearing afterwards drops broadcasts sent before that point,
        // so the payload returned reflects the state after all preceding steps.
        if (!exchange(CountSensors))
            return std::nullopt;
        peer->clear();
        const quint8 node = sim.device().settings().node;
        // Waits for at least one frame of this code from this node since the clear; it fails after
        // Wait if the code is never broadcast in the current mode.
        if (!QTest::qWaitFor([&] { return peer->count(code, node) > 0; }, Wait))
            return std::nullopt;
        return peer->latest(code, node)->payload();
    }

    JoystickSim sim;
    std::unique_ptr<BusPeer> peer;
};


// Builds a select-sensor request with the sensor index as byte 5; char(sensor) keeps only the low
// byte.
QByteArray select(int sensor) { return bytes("00FF00FF00") + char(sensor) + bytes("FFFF"); }

// One evaluation of the calibration wizard's centre page on sensor 0 at a steady reading: VOQ
// moves a quarter of the distance from 512 beyond 40 counts, else one step, and the page goes on
// from the VOQ the joystick's reply gives.
int trimCentre(JoystickDevice &device, int voq)
{
    // Example: a reading of 255 gives below = 256, above 40, so the step is 256 / 4 = 64; a
    // reading of 530 gives above = 17, so the step is -1; a reading of 512 gives above = -1, so
    // the step is also -1.
    const int reading = device.reading(0);
    const int below = 511 - reading;
    const int above = reading - 513;
    const int step = reading < 512 ? (below > 40 ? below / 4 : 1) : -(above > 40 ? above / 4 : 1);
    const int value = voq + step;
    const std::optional<Payload> reply
        = device.answer({CMD_WRITE_PARAM, VoqSlot, 0x00, 0xFF, quint8(value >> 8), quint8(value), 0xFF, 0xFF});
    // The next VOQ is the one echoed in reply bytes 4 and 5, which may be held at the reach
    // instead of the value sent; with no reply the old VOQ is kept.
    return reply ? (*reply)[4] << 8 | (*reply)[5] : voq;
}

// Accepts 511, 512 and 513; lateCentringTakesTwoTrims stops trimming as soon as the reading falls
// in this band.
bool centred(int reading) { return reading > 510 && reading < 514; }

} // namespace

class TestJoystickSim : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every test function, so all Bench instances share the private bus instead
    // of a real interface.
    void initTestCase() { PrivateBus::use(); }
    void replies_data();
    void replies();
    void broadcasts_data();
    void broadcasts();
    void rawFrameFollowsSelectedSensor_data();
    void rawFrameFollowsSelectedSensor();
    void rawSlotReading_data();
    void rawSlotReading();
    void voqMovesTheRestingReading();
    void lateCentringTakesTwoTrims_data();
    void lateCentringTakesTwoTrims();
    void powerCycleKeepsOnlySavedState();
    void pingAtPowerOn_data();
    void pingAtPowerOn();
    void profileDownload();
    void profileUpload();
    void fullUploadEndsAtTheLastEntry();
    void closedUploadIsDiscarded();
    void compensation_data();
    void compensation();
    void exitProgrammingReturnsToOperation();
    void replyFaults_data();
    void replyFaults();
    void delayedReplyIsLostWithPower();
    void stickScript_data();
    void stickScript();
    void firmwareText_data();
    void firmwareText();
};

// Each row gives a settings name, requests sent first whose replies need only arrive, the request
// under test and the exact 8-byte reply expected.
void TestJoystickSim::replies_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QList<QByteArray>>("before");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");

    const QList<QByteArray> none;
    // One Ping puts the joystick into programming mode, which several rows need first.
    const QList<QByteArray> programming{Ping};
    // Packs a row from hex text, so every column except before can be written as a literal.
    auto row = [](const char *name, const char *settings, QList<QByteArray> before, const char *request, const char *reply) {
        QTest::newRow(name) << QString(settings) << before << bytes(request) << bytes(reply);
    };
    row("sensor count", "", none, "00FF00FF00FFFFFF", "00FFFFFF00FF1003");
    row("sensor count, pairs on X and Z", "pairsXZ", none, "00FF00FF00FFFFFF", "00FFFFFF00FF1004");
    row("sensor count reported wrongly", "countEight", none, "00FF00FF00FFFFFF", "00FFFFFF00FF1008");
    row("select sensor 2", "", none, "00FF00FF0002FFFF", "00FFFFFF00022202");
    row("select absent sensor 3", "", none, "00FF00FF0003FFFF", "00FFFFFF00033303");
    row("firmware", "", none, "028000FF00FFFFFF", "02800102030710FF");
    row("configuration", "", none, "028100FF00FFFFFF", "02818007073F10FF");
    row("configuration, pairs, PiNet", "pairsXZ", none, "028100FF00FFFFFF", "02814105073F10FF");
    row("firmware at node 5", "node5", none, "028000FF00FFFFFF", "02800102030710FF");
    row("read clamp low", "", {select(0)}, "020100FF0000FFFF", "0201000100D02000");
    row("read without a sensor", "", none, "020100FF0000FFFF", "02010001000030FF");
    row("read slot 20", "", {select(1)}, "021400FF0000FFFF", "0214001400003401");
    row("write VOQ", "", {select(1)}, "030300FF0220FFFF", "0303000302202101");
    row("read back a write", "", {select(1), bytes("030300FF0220FFFF")}, "020300FF0000FFFF", "0203000302202101");
    // 609 and 417: the resting VOQ 513 plus and minus the 96 steps that move the reading; a
    // negative VOQ arrives as a large 16-bit number.
    row("write VOQ beyond the reading's reach", "", {select(1)}, "030300FF3000FFFF", "0303000302612101");
    row("write VOQ below the reading's reach", "", {select(1)}, "030300FF0001FFFF", "0303000301A12101");
    row("write VOQ sent negative", "", {select(1)}, "030300FFD2F1FFFF", "0303000302612101");
    row("read back a VOQ held at the reach", "", {select(1), bytes("030300FF3000FFFF")}, "020300FF0000FFFF",
        "0203000302612101");
    row("write to the raw reading", "", {select(0)}, "030700FF0005FFFF", "0307000700003400");
    row("write without a sensor", "", none, "030400FF0005FFFF", "03040004000030FF");
    row("write refused keeps the value", "writeError", {select(2)}, "030400FF0100FFFF", "0304000408003102");
    row("save", "", {select(2)}, "040100FF0000FFFF", "0401FFFFFFFF2202");
    row("save without a sensor", "", none, "040100FF0000FFFF", "0401FFFFFFFF30FF");
    row("unsupported command", "", none, "05FF00FF00FFFFFF", "05FFFFFFFFFF0082");
    row("limits accepted", "", none, "0E01035C008CFFFF", "0E01035C008C1001");
    row("limits upside down", "", none, "0E01008C035CFFFF", "0E01008C035C3401");
    row("limits of an absent sensor", "", none, "0E07035C008CFFFF", "0E07035C008C3107");
    row("ping", "", none, "08FFFFFFFFFFFFFF", "08FFFFFFFFFF1080");
    row("compensation mode in operation", "", none, "07FF00FF00FFFFFF", "07FFFFFFFFFF00FF");
    row("compensation mode", "", {Ping, select(1)}, "07FF00FF00FFFFFF", "07FFFFFFFFFF2101");
    row("compensation mode without a sensor", "", programming, "07FF00FF00FFFFFF", "07FFFFFFFFFF30FF");
    row("build without compensation mode", "", programming, "0D0000FF00FFFFFF", "0D00FFFFFFFF00FF");
    row("build for an absent axis", "pairsXZ", {Ping, select(0), bytes("07FF00FF00FFFFFF")}, "0D0100FF00FFFFFF", "0D01FFFFFFFF1E01");
    row("session in operation", "", none, "0A0000FF0001FFFF", "0A00FFFFFFFF00FF");
    row("session for reading", "", programming, "0A0000FF0001FFFF", "0A0001FF00011080");
    row("session for writing", "", programming, "0A01FFFF0002FFFF", "0A0101FF00021080");
    row("session of an empty profile", "emptyProfile", programming, "0A0000FF0001FFFF", "0A00000000001083");
    row("session denied", "denySessions", programming, "0A0000FF0001FFFF", "0A00FFFFFFFF00FF");
    row("session for an absent axis", "pairsXZ", programming, "0A0100FF0001FFFF", "0A01FFFFFFFF34FF");
    row("session of an unknown kind", "", programming, "0A0000FF0003FFFF", "0A00FFFFFFFF34FF");
    // Asking for an entry with no session open makes the joystick open one itself, as the reply's
    // echoed fields show.
    row("entry outside a session opens one", "", programming, "0C02FFFFFFFFFFFF", "0C0201FF00011083");
    row("entry outside a session, empty profile", "emptyProfile", programming, "0C02FFFFFFFFFFFF", "0C02FFFFFFFF0083");
    row("entry in operation", "", none, "0C02FFFFFFFFFFFF", "0C02FFFFFFFF00FF");
    row("close session", "", programming, "0B0000FF0000FFFF", "0B00FFFFFFFF10FF");
    // A two-byte request must get the same reply as the full firmware request, so the joystick
    // treats the bytes not sent as padding.
    row("short request padded", "", none, "0280", "02800102030710FF");
}

void TestJoystickSim::replies()
{
    QFETCH(QString, settings);
    QFETCH(QList<QByteArray>, before);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);

    // Each row gets a fresh simulator, so no state carries over between rows.
    Bench bench(variant(settings));
    QVERIFY(bench.ready());
    for (const QByteArray &step : before)
        QVERIFY(bench.exchange(step));
    const std::optional<QByteArray> answer = bench.exchange(request);
    QVERIFY(answer);
    // Comparing hex with spaces makes a failing byte easy to find in the test log.
    QCOMPARE(answer->toHex(' '), reply.toHex(' '));
    // With the node5 variant the payload matches the firmware row while the frame id carries node
    // 5.
    QCOMPARE(bench.peer->latest(CODE_REPLY, bench.sim.device().settings().node)->frameId(),
             0x18FFFF00u | bench.sim.device().settings().node);
}

// Each row sets the stick per axis, the buttons and the inputs, then expects the live, input and
// even raw broadcasts; the third row drives the stick past ±255.
void TestJoystickSim::broadcasts_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QList<int>>("stick");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("inputs");
    QTest::addColumn<QByteArray>("live");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("raw");

    QTest::newRow("three axes") << "" << QList<int>{100, -200, 0} << 0xFF << 0xFF
                                << bytes("006401C800003F07") << bytes("006401C80000FFFF")
                                << bytes("02C800700200FFFF");
    QTest::newRow("X and Z, ends of travel") << "pairsXZ" << QList<int>{-255, 50, 255} << 0x01 << 0x40
                                             << bytes("01FFFF0000FF0001") << bytes("01FFFF0000FFFFFF")
                                             << bytes("0002000003FEFFFF");
    QTest::newRow("beyond the ends") << "" << QList<int>{400, -400, 1} << 0 << 0x21
                                     << bytes("00FF01FF00012100") << bytes("00FF01FF0001FFFF")
                                     << bytes("03FE00020202FFFF");
}

void TestJoystickSim::broadcasts()
{
    QFETCH(QString, settings);
    QFETCH(QList<int>, stick);
    QFETCH(int, buttons);
    QFETCH(int, inputs);
    QFETCH(QByteArray, live);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, raw);

    Bench bench(variant(settings));
    QVERIFY(bench.ready());
    bench.sim.setStick(stick[0], stick[1], stick[2]);
    bench.sim.setButtons(quint8(buttons));
    bench.sim.setInputs(quint8(inputs));
    // The mode broadcast is checked first to confirm that the joystick is in operation, where it
    // sends these frames.
    QCOMPARE(bench.broadcast(CODE_MODE)->toHex(' '), bytes("FFFFFFFF00FFFFFF").toHex(' '));
    QCOMPARE(bench.broadcast(CODE_LIVE)->toHex(' '), live.toHex(' '));
    QCOMPARE(bench.broadcast(CODE_INPUT)->toHex(' '), input.toHex(' '));
    QCOMPARE(bench.broadcast(CODE_RAW_EVEN)->toHex(' '), raw.toHex(' '));
    const quint8 node = bench.sim.device().settings().node;
    QCOMPARE(bench.peer->latest(CODE_LIVE, node)->frameId(), 0x18FF1000u | node);
    // Broadcasts go out with 29-bit identifiers, as the 0x18FF1000 base needs.
    QVERIFY(bench.peer->latest(CODE_LIVE, node)->hasExtendedFrameFormat());
    // The sections frame belongs to compensation building, which the compensation test starts
    // explicitly, and must not appear here.
    QCOMPARE(bench.peer->count(CODE_SECTIONS, node), 0);
}

// Rows show the raw frame code following the selected sensor's index: even indices use
// CODE_RAW_EVEN and odd ones CODE_RAW_ODD, with or without pairs.
void TestJoystickSim::rawFrameFollowsSelectedSensor_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("sensor");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("raw");

    // Stick X 100, Z -50: the second sensor of a pair reads mirrored.
    QTest::newRow("pairs, first of X") << "pairsXZ" << 0 << int(CODE_RAW_EVEN) << bytes("02C80000019CFFFF");
    QTest::newRow("pairs, second of X") << "pairsXZ" << 1 << int(CODE_RAW_ODD) << bytes("013800000264FFFF");
    QTest::newRow("pairs, second of Z") << "pairsXZ" << 3 << int(CODE_RAW_ODD) << bytes("013800000264FFFF");
    QTest::newRow("single, Y") << "" << 1 << int(CODE_RAW_ODD) << bytes("02C80200019CFFFF");
    QTest::newRow("single, Z") << "" << 2 << int(CODE_RAW_EVEN) << bytes("02C80200019CFFFF");
}

void TestJoystickSim::rawFrameFollowsSelectedSensor()
{
    QFETCH(QString, settings);
    QFETCH(int, sensor);
    QFETCH(int, code);
    QFETCH(QByteArray, raw);

    Bench bench(variant(settings));
    QVERIFY(bench.ready());
    bench.sim.setStick(100, 0, -50);
    // The selection has to be answered before broadcast() syncs, otherwise the raw frame could
    // still follow the default sensor.
    QVERIFY(bench.exchange(select(sensor)));
    QCOMPARE(bench.broadcast(quint16(code))->toHex(' '), raw.toHex(' '));
    // The other raw code must not have been seen since broadcast() cleared the peer, so only the
    // selected sensor's frame is sent.
    const quint16 other = code == CODE_RAW_EVEN ? CODE_RAW_ODD : CODE_RAW_EVEN;
    QCOMPARE(bench.peer->count(other, bench.sim.device().settings().node), 0);
}

// Reads slot 7 for the selected sensor with only the X axis moved; negative stick values come back
// in ones' complement, and the second sensor of a pair reads mirrored.
void TestJoystickSim::rawSlotReading_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("sensor");
    QTest::addColumn<int>("x");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("positive") << "" << 0 << 100 << bytes("0207000704B02000");
    QTest::newRow("negative, ones' complement") << "" << 0 << -100 << bytes("020700073B4F2000");
    QTest::newRow("second of a pair") << "pairsXZ" << 1 << 100 << bytes("020700073B4F2101");
    QTest::newRow("at rest") << "" << 0 << 0 << bytes("0207000700002000");
}

void TestJoystickSim::rawSlotReading()
{
    QFETCH(QString, settings);
    QFETCH(int, sensor);
    QFETCH(int, x);
    QFETCH(QByteArray, reply);
    Bench bench(variant(settings));
    QVERIFY(bench.ready());
    // Only the X axis moves; Y and Z stay at their defaults.
    bench.sim.setStickAxis(0, x);
    QVERIFY(bench.exchange(select(sensor)));
    QCOMPARE(bench.exchange(bytes("020700FF0000FFFF"))->toHex(' '), reply.toHex(' '));
}

void TestJoystickSim::voqMovesTheRestingReading()
{
    Bench bench(variant(""));
    QVERIFY(bench.ready());
    // Sensor 0 is selected so that its reading appears in the even raw frame checked below.
    QVERIFY(bench.exchange(select(0)));
    QVERIFY(bench.exchange(bytes("030300FF020BFFFF"))); // 523: ten above the resting VOQ
    QCOMPARE(bench.broadcast(CODE_RAW_EVEN)->left(2).toHex(), QByteArray("0228")); // 552
}

void TestJoystickSim::lateCentringTakesTwoTrims_data()
{
    QTest::addColumn<int>("end");
    // Trim counts come from the 0.7 s period: 5 / 0.7 rounds up to 7 and 60 / 0.7 = 85.7 rounds up
    // to 86.
    QTest::addColumn<int>("heldTrims"); // the page trims every 0.7 s

    QTest::newRow("min for 5 s") << -255 << 7;
    QTest::newRow("min for a minute") << -255 << 86;
    QTest::newRow("max for a minute") << 255 << 86;
}

// The stick left at an end while the centre page trims, then centred: however long it was held,
// two trims centre the reading (a quarter of the distance from the end of the reach, then one
// step).
void TestJoystickSim::lateCentringTakesTwoTrims()
{
    QFETCH(int, end);
    QFETCH(int, heldTrims);
    // Works on a bare JoystickDevice because it needs dozens of trims in sequence, and answer()
    // gives each result at once.
    JoystickDevice device;
    // Selects sensor 0 (byte 5 is zero) before any parameter write, since writes without a
    // selected sensor are refused in replies_data.
    QVERIFY(device.answer({CMD_SELECT_SENSOR, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF}));
    device.setStick({end, 0, 0});
    // Starts from the VOQ the device holds now, as the wizard page would.
    int voq = device.parameter(0, VoqSlot);
    for (int k = 0; k < heldTrims; ++k)
        voq = trimCentre(device, voq);
    // While the stick sits at an end, no number of trims can bring the reading into the centred
    // band.
    QVERIFY(!centred(device.reading(0)));

    device.setStick({0, 0, 0});
    int trims = 0;
    // The cap of 1000 ends the loop if the reading never centres, so the comparison below reports
    // a count instead of hanging.
    for (; trims < 1000 && !centred(device.reading(0)); ++trims)
        voq = trimCentre(device, voq);
    QCOMPARE(trims, 2);
    QCOMPARE(device.reading(0), 512);
    // After the two trims the VOQ is back at the configured resting value, whichever end the stick
    // was held at.
    QCOMPARE(voq, device.settings().restVoq);
}

void TestJoystickSim::powerCycleKeepsOnlySavedState()
{
    Bench bench(variant(""));
    QVERIFY(bench.ready());
    QVERIFY(bench.exchange(select(0)));
    QVERIFY(bench.exchange(bytes("030300FF0258FFFF"))); // VOQ 600
    QVERIFY(bench.exchange(bytes("040100FF0000FFFF")));
    QVERIFY(bench.exchange(bytes("030400FF0064FFFF"))); // sensitivity 100, not saved
    // Sets limits for sensor 0; after the power cycle they read back as 860 and 140.
    QVERIFY(bench.exchange(bytes("0E00035C008CFFFF")));
    QVERIFY(bench.exchange(Ping));
    // Before power is lost, the unsaved sensitivity is live and exactly one save has been counted.
    QCOMPARE(bench.sim.device().parameter(0, 4), 100);
    QCOMPARE(bench.sim.device().saveCount(), 1);

    bench.sim.powerOff();
    QTest::qWait(100); // what left before is through
    bench.peer->clear();
    // Sent while power is off: six requests were made before, and the count staying at six shows
    // this one is not recorded.
    QVERIFY(bench.peer->sendRequest(CountSensors));
    QTest::qWait(200); // twenty broadcast intervals of silence
    // Neither replies nor broadcasts leave while power is off.
    QVERIFY(bench.peer->frames().isEmpty());
    QCOMPARE(bench.sim.requests().size(), 6);

    bench.sim.powerOn();
    // After power-on the joystick is back in operation even though a Ping had put it into
    // programming mode.
    QCOMPARE(bench.broadcast(CODE_MODE)->at(4), char(MODE_OPERATION));
    QCOMPARE(bench.sim.device().selectedSensor(), -1);
    // The saved VOQ survives, while the unsaved sensitivity returns to 2048.
    QCOMPARE(bench.sim.device().parameter(0, 3), 600);
    QCOMPARE(bench.sim.device().parameter(0, 4), 2048);
    QCOMPARE(bench.sim.device().savedParameter(0, 3), 600);
    // Sensor 0 keeps the limits set before power was lost; sensor 1 never had any.
    QCOMPARE(bench.sim.device().limits(0), std::optional(JoystickLimits{860, 140}));
    QVERIFY(!bench.sim.device().limits(1));
    // The selection is lost with power, so a read gets the same no-sensor reply as in replies_data
    // until sensor 0 is selected again.
    QCOMPARE(bench.exchange(bytes("020300FF0000FFFF"))->toHex(' '), bytes("02030003000030FF").toHex(' '));
    QVERIFY(bench.exchange(select(0)));
    // After reselecting, the read returns the saved VOQ, 600 being 0x0258.
    QCOMPARE(bench.exchange(bytes("020300FF0000FFFF"))->toHex(' '), bytes("0203000302582000").toHex(' '));
}

// Columns: how long after power-on pings are accepted, the refusal status, how many refusals (-1
// means endless) and the expected last byte of each successive ping reply.
void TestJoystickSim::pingAtPowerOn_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<int>("refusals");
    QTest::addColumn<QByteArray>("codes");

    QTest::newRow("caught") << 2000 << 0 << 0 << bytes("80");
    QTest::newRow("busy three times") << 2000 << 0x83 << 3 << bytes("83838380");
    QTest::newRow("unsupported for ever") << 2000 << 0x81 << -1 << bytes("818181");
    QTest::newRow("window closed") << 0 << 0 << 0 << bytes("FFFF");
}

void TestJoystickSim::pingAtPowerOn()
{
    QFETCH(int, window);
    QFETCH(int, refusal);
    QFETCH(int, refusals);
    QFETCH(QByteArray, codes);
    JoystickSettings settings = variant("");
    settings.pingWindowMs = window;
    settings.faults.pingRefusal = quint8(refusal);
    settings.faults.pingRefusals = refusals;
    Bench bench(settings);
    QVERIFY(bench.ready());
    QByteArray seen;
    for (int k = 0; k < codes.size(); ++k) {
        const std::optional<QByteArray> reply = bench.exchange(Ping);
        QVERIFY(reply);
        // The last reply byte is the ping status compared against the codes column.
        seen += reply->at(7);
    }
    QCOMPARE(seen.toHex(), codes.toHex());
    // A ping counts as caught when the last reply ends in 0x80, and only then must the joystick be
    // in programming mode.
    const bool caught = codes.endsWith(char(0x80));
    QCOMPARE(bench.broadcast(CODE_MODE)->at(4), char(caught ? MODE_PROGRAMMING : MODE_OPERATION));
    if (!caught)
        return;
    // Once caught, the joystick answers pings until it leaves programming mode.
    bench.sim.faults().pingRefusals = -1;
    QCOMPARE(bench.exchange(Ping)->at(7), char(0x80));
}

void TestJoystickSim::profileDownload()
{
    JoystickSettings settings = variant("");
    // A three-entry table for profile 0, so a download finishes in three steps.
    settings.profile[0] = {-1, 0, 255};
    Bench bench(settings);
    QVERIFY(bench.ready());
    QVERIFY(bench.exchange(Ping));
    QCOMPARE(bench.exchange(bytes("0A0000FF0001FFFF"))->toHex(' '), bytes("0A00000200011080").toHex(' '));
    // An open download session shows as exchange mode in the mode broadcast.
    QCOMPARE(bench.broadcast(CODE_MODE)->at(4), char(MODE_EXCHANGE));
    const QByteArray next = bytes("0C00FFFFFFFFFFFF");
    QCOMPARE(bench.exchange(next)->toHex(' '), bytes("0C00000001011080").toHex(' '));
    QCOMPARE(bench.exchange(next)->toHex(' '), bytes("0C00000100001080").toHex(' '));
    // The third entry carries a different final status byte, and the joystick leaves exchange mode
    // for programming.
    QCOMPARE(bench.exchange(next)->toHex(' '), bytes("0C00000200FF1081").toHex(' '));
    QCOMPARE(bench.broadcast(CODE_MODE)->at(4), char(MODE_PROGRAMMING));
    // The finished session is closed: the next entry opens a new one.
    QCOMPARE(bench.exchange(next)->toHex(' '), bytes("0C00000200011083").toHex(' '));
    QCOMPARE(bench.exchange(next)->toHex(' '), bytes("0C00000001011080").toHex(' '));
    QCOMPARE(bench.exchange(bytes("0C0000FF00FFFFFF"))->toHex(' '), bytes("0C00000001011081").toHex(' '));
    // Byte 1 picks the table; asking for an entry of table 1 opens a session on it, after which a
    // request for table 0 is refused.
    QCOMPARE(bench.exchange(bytes("0C01FFFFFFFFFFFF"))->toHex(' '), bytes("0C0101FF00011083").toHex(' '));
    QCOMPARE(bench.exchange(bytes("0C00FFFFFFFFFFFF"))->toHex(' '), bytes("0C00FFFFFFFF34FF").toHex(' '));
}

void TestJoystickSim::profileUpload()
{
    Bench bench(variant(""));
    QVERIFY(bench.ready());
    QVERIFY(bench.exchange(Ping));
    // Opens a write session on table 2; the entries below are sent with their index in byte 4 and
    // the value in byte 5.
    QCOMPARE(bench.exchange(bytes("0A02FFFF0002FFFF"))->toHex(' '), bytes("0A0201FF00021080").toHex(' '));
    QCOMPARE(bench.exchange(bytes("0C0200FF00FFFFFF"))->toHex(' '), bytes("0C02000000FF1080").toHex(' '));
    QCOMPARE(bench.exchange(bytes("0C0200FF0101FFFF"))->toHex(' '), bytes("0C02000101011080").toHex(' '));
    QCOMPARE(bench.exchange(bytes("0C0200FF01FFFFFF"))->toHex(' '), bytes("0C02000201FF1080").toHex(' '));
    // A fourth entry gets an error status instead of being accepted.
    QCOMPARE(bench.exchange(bytes("0C0200FF0200FFFF"))->toHex(' '), bytes("0C020003020034FF").toHex(' '));
    // Until the closing request, uploaded entries are held aside and the stored table is
    // unchanged.
    QCOMPARE(bench.sim.device().storedProfile(2), JoystickSettings::linearProfile());
    QCOMPARE(bench.exchange(bytes("0C02FFFF0000FFFF"))->toHex(' '), bytes("0C02000201FF1081").toHex(' '));
    // The wire values decode as in fullUploadEndsAtTheLastEntry: 0x00FF is 255, 0x0101 is 257 -
    // 256 = -1 and 0x01FF is 511 - 256 = -255.
    QCOMPARE(bench.sim.device().storedProfile(2), (QList<int>{255, -1, -255}));
    // Writing table 2 leaves table 0 at its linear default.
    QCOMPARE(bench.sim.device().storedProfile(0), JoystickSettings::linearProfile());
    // The new table shapes the output at once.
    bench.sim.setStick(0, 0, -254);
    // A Z of -254 is looked up in the new table and shows straight away in the live broadcast.
    QCOMPARE(bench.broadcast(CODE_LIVE)->mid(4, 2).toHex(), QByteArray("0101"));
}

void TestJoystickSim::fullUploadEndsAtTheLastEntry()
{
    // 512 round trips: on the joystick itself rather than through the bus.
    JoystickDevice joystick(variant(""));
    // Copies the request into a Payload and returns the 8-byte reply, or an empty array when the
    // device gives none.
    auto answer = [&](const QByteArray &request) {
        Payload r;
        std::copy(request.cbegin(), request.cend(), r.begin());
        const std::optional<Payload> out = joystick.answer(r);
        return out ? QByteArray(reinterpret_cast<const char *>(out->data()), 8) : QByteArray();
    };
    QVERIFY(!answer(Ping).isEmpty());
    QCOMPARE(answer(bytes("0A01FFFF0002FFFF")).toHex(' '), bytes("0A0101FF00021080").toHex(' '));
    QList<int> table;
    QByteArray reply;
    for (int j = 0; j < ProfileSize; ++j) {
        // Cycles v through -255 to 255, since j % 511 runs from 0 to 510, so every value appears
        // in the table.
        const int v = (j % 511) - 255;
        table.append(v);
        // Negative values go on the wire as 256 - v: -1 is 257 (0x0101) and -255 is 511 (0x01FF).
        const int wire = v < 0 ? 256 - v : v;
        reply = answer(bytes("0C0100FF") + char(wire >> 8) + char(wire) + bytes("FFFF"));
        // Each reply echoes the entry index big-endian in bytes 2 and 3.
        QCOMPARE(reply.mid(2, 2).toHex(), (QByteArray(1, char(j >> 8)) + char(j)).toHex());
        // Only the final entry gets CODE_LAST_ENTRY; the upload ends there with no separate close.
        QCOMPARE(quint8(reply.at(7)), j == ProfileSize - 1 ? CODE_LAST_ENTRY : CODE_ENTRIES);
    }
    QCOMPARE(joystick.storedProfile(1), table);
    // Finishing the upload returns the joystick from exchange to programming mode.
    QCOMPARE(joystick.mode(), MODE_PROGRAMMING);
}

void TestJoystickSim::closedUploadIsDiscarded()
{
    Bench bench(variant(""));
    QVERIFY(bench.ready());
    QVERIFY(bench.exchange(Ping));
    QVERIFY(bench.exchange(bytes("0A00FFFF0002FFFF")));
    // One entry is sent into the open session, then 0B closes it before the table is complete.
    QVERIFY(bench.exchange(bytes("0C0000FF0005FFFF")));
    QVERIFY(bench.exchange(bytes("0B0000FF0000FFFF")));
    // The half-finished upload is dropped and table 0 keeps its linear default.
    QCOMPARE(bench.sim.device().storedProfile(0), JoystickSettings::linearProfile());
}

void TestJoystickSim::compensation_data()
{
    QTest::addColumn<bool>("fail");
    QTest::addColumn<int>("status");
    QTest::newRow("built") << false << int(STATUS_TABLE_BUILT);
    QTest::newRow("failed") << true << int(STATUS_TABLE_FAILED);
}

void TestJoystickSim::compensation()
{
    QFETCH(bool, fail);
    QFETCH(int, status);
    JoystickSettings settings = variant("");
    // failCompensation decides whether building ends with the built or the failed status.
    settings.faults.failCompensation = fail;
    Bench bench(settings);
    QVERIFY(bench.ready());
    const quint8 node = settings.node;
    QVERIFY(bench.exchange(Ping));
    QVERIFY(bench.exchange(select(1)));
    // Enters compensation mode for the selected sensor 1, which the build request below needs.
    QVERIFY(bench.exchange(bytes("07FF00FF00FFFFFF")));
    bench.sim.setStick(0, -255, 0);
    // Sent without exchange() because the build reply only comes after the stick has been swept;
    // the wait below only confirms that the simulator received the request.
    QVERIFY(bench.peer->sendRequest(bytes("0D0100FF00FFFFFF")));
    QTRY_COMPARE_WITH_TIMEOUT(bench.sim.requests().size(), 4, Wait);
    // While the build waits, the sections frame is broadcast.
    QCOMPARE(bench.broadcast(CODE_SECTIONS)->toHex(' '), bytes("01010001FFFFFFFF").toHex(' '));
    auto tableReplies = [&] {
        QList<QByteArray> found;
        for (const QByteArray &payload : bench.peer->payloads(bench.replyId()))
            if (payload.startsWith(char(CMD_BUILD_COMPENSATION)))
                found.append(payload);
        return found;
    };
    // No build reply may come before the sweep.
    QVERIFY(tableReplies().isEmpty());

    bench.sim.playScript(StickScript::sweep(1, 300));
    QTRY_COMPARE_WITH_TIMEOUT(tableReplies().size(), 1, Wait);
    // The single build reply carries the status and axis 1 in its last two bytes.
    QCOMPARE(tableReplies().first().toHex(' '), (bytes("0D01FFFFFFFF") + char(status) + char(1)).toHex(' '));
    QCOMPARE(bench.sim.device().compensationResult(1), status);
    // Only the axis being built records a result; axis 0 stays at 0.
    QCOMPARE(bench.sim.device().compensationResult(0), 0);
    QVERIFY(bench.broadcast(CODE_LIVE));
    // Once building ends, live broadcasts resume and sections frames stop.
    QCOMPARE(bench.peer->count(CODE_SECTIONS, node), 0);
}

void TestJoystickSim::exitProgrammingReturnsToOperation()
{
    Bench bench(variant(""));
    QVERIFY(bench.ready());
    QVERIFY(bench.exchange(Ping));
    QVERIFY(bench.exchange(bytes("0A0000FF0001FFFF")));
    QCOMPARE(bench.broadcast(CODE_MODE)->at(4), char(MODE_EXCHANGE));
    // 09 leaves programming from exchange mode too, closing the open session.
    QCOMPARE(bench.exchange(bytes("09FF00FF00FFFFFF"))->toHex(' '), bytes("09FFFFFFFFFF10FF").toHex(' '));
    QCOMPARE(bench.broadcast(CODE_MODE)->at(4), char(MODE_OPERATION));
    // Back in operation, entry requests are refused with the same reply as in the entry in
    // operation row.
    QCOMPARE(bench.exchange(bytes("0C00FFFFFFFFFFFF"))->toHex(' '), bytes("0C00FFFFFFFF00FF").toHex(' '));
}

void TestJoystickSim::replyFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("replies");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("silent") << "silent" << 0 << QByteArray();
    QTest::newRow("answers twice") << "twice" << 2 << bytes("00FFFFFF00FF1003");
    QTest::newRow("wrong echo") << "echo" << 1 << bytes("0000FFFF00FF1003");
    QTest::newRow("late") << "late" << 1 << bytes("00FFFFFF00FF1003");
}

// Each row switches on one reply fault on the running simulator; the settings stay default.
void TestJoystickSim::replyFaults()
{
    QFETCH(QString, fault);
    QFETCH(int, replies);
    QFETCH(QByteArray, reply);
    Bench bench(variant(""));
    QVERIFY(bench.ready());
    JoystickFaults &f = bench.sim.faults();
    f.silent = fault == "silent";
    f.answerTwice = fault == "twice";
    f.wrongEcho = fault == "echo";
    f.replyDelayMs = fault == "late" ? 300 : 0;

    QVERIFY(bench.peer->sendRequest(CountSensors));
    // Waits until the simulator has received the request, so the checks below cannot run before
    // it.
    QTRY_COMPARE_WITH_TIMEOUT(bench.sim.requests().size(), 1, Wait);
    if (replies == 0) {
        QTest::qWait(200);
        QVERIFY(bench.peer->payloads(bench.replyId()).isEmpty());
        // Live broadcasts are still seen, so the silent fault suppresses replies without stopping
        // the joystick.
        QVERIFY(bench.peer->count(CODE_LIVE, 0x31) > 0);
        return;
    }
    if (fault == "late")
        QVERIFY(bench.peer->payloads(bench.replyId()).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(bench.peer->payloads(bench.replyId()).size(), replies, Wait);
    // Every reply must match, so answering twice sends the same payload both times and the wrong
    // echo changes byte 1.
    for (const QByteArray &payload : bench.peer->payloads(bench.replyId()))
        QCOMPARE(payload.toHex(' '), reply.toHex(' '));
}

void TestJoystickSim::delayedReplyIsLostWithPower()
{
    Bench bench(variant(""));
    QVERIFY(bench.ready());
    // The reply is held 100 ms, and the power cycle below happens before it would leave.
    bench.sim.faults().replyDelayMs = 100;
    QVERIFY(bench.peer->sendRequest(CountSensors));
    QTRY_COMPARE_WITH_TIMEOUT(bench.sim.requests().size(), 1, Wait);
    bench.sim.powerOff();
    bench.sim.powerOn();
    QTest::qWait(300);
    // After 300 ms, well past the delay, no reply has appeared: a reply pending at power-off is
    // dropped.
    QVERIFY(bench.peer->payloads(bench.replyId()).isEmpty());
}

void TestJoystickSim::stickScript_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<QList<int>>("position");

    // From (0, 0, 0): to (200, -100, 0) in 100 ms, hold 50 ms, to (0, 100, 255) in 100 ms.
    QTest::newRow("start") << 0 << false << QList<int>{0, 0, 0};
    QTest::newRow("half way") << 50 << false << QList<int>{100, -50, 0};
    QTest::newRow("holding") << 120 << false << QList<int>{200, -100, 0};
    // At 200 ms the second leg is half done: Z halfway from 0 to 255 is 127, while the looped
    // round below, moving from 255 back to 0, gives 128.
    QTest::newRow("second leg") << 200 << false << QList<int>{100, 0, 127};
    QTest::newRow("after the end") << 1000 << false << QList<int>{0, 100, 255};
    // 300 ms is 50 ms into the second round, halfway from (0, 100, 255) back toward (200, -100,
    // 0).
    QTest::newRow("looped, second round") << 250 + 50 << true << QList<int>{100, 0, 128};
    QTest::newRow("looped, holding") << 250 + 120 << true << QList<int>{200, -100, 0};
}

void TestJoystickSim::stickScript()
{
    QFETCH(int, ms);
    QFETCH(QList<int>, position);
    QFETCH(bool, loop);
    // Two legs, each a target, move time and hold time: 100 + 50 + 100 + 0 gives 250 ms; the Z
    // target of 400 ends at 255, the value expected after the end.
    const StickScript script({{{200, -100, 0}, 100, 50}, {{0, 100, 400}, 100, 0}}, loop);
    QCOMPARE(script.durationMs(), 250);
    // The second argument is the starting position; a looped round starts from where the previous
    // one ended.
    const StickPosition p = script.positionAt(ms, {0, 0, 0});
    QCOMPARE((QList<int>{p[0], p[1], p[2]}), position);
}

// Rows show four dot-separated parts with a letter second; the letter is upper-cased, the last
// number is padded to three digits, 256 is rejected and a number or a missing part fails.
void TestJoystickSim::firmwareText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("shown");
    QTest::newRow("default") << "1.B.3.007" << true << "1.B.3.007";
    QTest::newRow("short build") << "2.c.10.12" << true << "2.C.10.012";
    QTest::newRow("number too big") << "1.B.3.256" << false << "";
    QTest::newRow("no letter") << "1.2.3.4" << false << "";
    QTest::newRow("three parts") << "1.B.3" << false << "";
}

void TestJoystickSim::firmwareText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, shown);
    const std::optional<FirmwareVersion> version = FirmwareVersion::fromText(text);
    QCOMPARE(version.has_value(), valid);
    if (version)
        QCOMPARE(version->text(), shown);
}

// Provides main() with a non-GUI application, whose event loop drives qWait and the QTRY macros.
QTEST_GUILESS_MAIN(TestJoystickSim)
#include "tst_joysticksim.moc"
