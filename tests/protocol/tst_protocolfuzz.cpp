// Random frames into the dispatcher and random replies into the engine, from a fixed seed and
// with the model in random (also invalid) states: nothing may reach outside the model's arrays.
// Meant for the sanitizer build, where every index into the model is bounds-checked.
#include "ProtocolFixture.h"

#include "CalibrationMaster.h"
#include "Clock.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "ProfileMaster.h"
#include "TransmissionStend.h"
#include "ui_MainForm.h"

#include <QTest>
#include <memory>
#include <random>

using namespace JoystickProtocol;

// Each test sends 20000 inputs and then checks that every written value lies in the range the
// decoders can produce.
class TestProtocolFuzz : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void randomFramesStayInsideTheModel();
    void randomRepliesStayInsideTheModel();

private:
    // Both bounds are inclusive, so pick(0, 3) yields 0..3 and the form pick(0, 3) ? a : b takes a
    // three times in four.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }
    quint8 byte() { return quint8(pick(0, 255)); }
    void scrambleModel();
    CanFrame randomFrame();
    void checkBounds();

    std::unique_ptr<ProtocolFixture> f;
    std::mt19937 m_rng;
};

void TestProtocolFuzz::init()
{
    f = std::make_unique<ProtocolFixture>();
    QVERIFY(f->ready());
    // The fixed seed makes every run draw the same sequence, so a failure repeats.
    m_rng.seed(20261212);
}

void TestProtocolFuzz::cleanup()
{
    f.reset();
}

void TestProtocolFuzz::scrambleModel()
{
    TMForm &m = f->model();
    // Three times in four node 1 gets one of these edge addresses, otherwise any value in
    // -1000..1000; half the time node 2 takes the same address.
    static const int addresses[] = {0x31, 0, 255, 256, -1, 0x7FFFFFFF};
    m.Nodes[1].Address = pick(0, 3) ? addresses[pick(0, 5)] : pick(-1000, 1000);
    m.Nodes[2].Address = pick(0, 1) ? m.Nodes[1].Address : pick(0, 255);
    // CurrentSensor, CurrentAxis, sensor axes and slot indices all include negative values, and
    // the slot IDs run up to 300.
    m.CurrentSensor = pick(-3, 14);
    m.CurrentAxis = pick(-2, 4);
    m.JoystickInfo.AxesMask = quint16(pick(0, 0xFFFF));
    m.JoystickInfo.ButtonsMask = quint16(pick(0, 0xFFFF));
    for (auto &sensor : m.Sensors) {
        sensor.Axis = pick(-3, 5);
        for (auto &slot : sensor.Params) {
            slot.NodeIndex = pick(-2, 4);
            slot.ID = pick(-1, 300);
        }
    }
    m.ui->LogCB->setChecked(pick(0, 1));
    // SessionState is 0..3 three times in four, otherwise anything in -5..300.
    ProfMasterForm->SessionState = pick(0, 3) ? pick(0, 3) : pick(-5, 300);
}

CanFrame TestProtocolFuzz::randomFrame()
{
    static const quint32 codes[] = {0xFFFF, 0xFF00, 0xFF10, 0xFF11, 0xFF12, 0xFF18, 0xFF20};
    const int node = f->model().Nodes[1].Address;
    quint32 id;
    // One id in twenty is any 31-bit value. The rest put 0..3 in bits 27..28, one of the known
    // codes in bits 8..23 and, three times in four, node 1's address in the low byte, masked so
    // that negative or large addresses still fit into a byte.
    if (pick(0, 19) == 0)
        id = quint32(pick(0, 0x7FFFFFFF));
    else
        id = quint32(pick(0, 3)) << 27 | codes[pick(0, 6)] << 8 | (quint32(pick(0, 3) ? node : pick(0, 255)) & 0xFF);
    CanFrame frame;
    frame.ID = id;
    // The message type and Len are mostly the usual ones, but sometimes any byte, so Len can
    // exceed the eight data bytes.
    frame.MsgType = quint8(pick(0, 3) ? CanFrame::MsgExtended : pick(0, 255));
    frame.Len = quint8(pick(0, 3) ? 8 : pick(0, 255));
    for (quint8 &b : frame.Data)
        b = byte();
    return frame;
}

void TestProtocolFuzz::checkBounds()
{
    TMForm &m = f->model();
    QVERIFY(MasterForm->SectionMask >= 0 && MasterForm->SectionMask <= 0xFFFF);
    // NextIndex may reach ProfileEntries, one past the last entry, but not beyond it.
    QVERIFY(ProfMasterForm->NextIndex <= quint32(JoystickModel::ProfileEntries));
    QVERIFY(m.JoystickMode >= -1 && m.JoystickMode <= 255);
    for (int k = 0; k < JoystickModel::AxisCount; ++k) {
        QVERIFY(m.AxisLive[size_t(k)] == 0 || m.AxisLive[size_t(k)] == 1);
        // The widest raw pair, 0xFFFF, minus the centre 512 gives 65535 - 512.
        QVERIFY(m.AxisValue[size_t(k)] >= -512 && m.AxisValue[size_t(k)] <= 65535 - 512);
    }
    for (const auto &row : m.ProfileTable)
        for (const auto &point : row)
            QVERIFY(point.Value == -300 || (point.Value >= -65279 && point.Value <= 255));
}

void TestProtocolFuzz::randomFramesStayInsideTheModel()
{
    TTransMain &c = f->can();
    int captured = 0;
    for (int i = 0; i < 20000; ++i) {
        if (i % 50 == 0)
            scrambleModel();
        const CanFrame frame = randomFrame();
        c.RequestState = pick(0, 3);
        // Half the time the request copies the frame's first two bytes, so echoing replies get
        // captured often enough for the more-than-100 check below.
        if (pick(0, 1)) {
            c.RequestCommand = frame.Data[0];
            c.RequestArg = frame.Data[1];
        }
        CanTimestamp stamp;
        stamp.Millis = quint32(pick(0, 0x7FFFFFFF));
        stamp.Micros = quint16(pick(0, 0xFFFF));
        c.ProcessFrame(frame, stamp);
        captured += c.RequestState == REQUEST_ANSWERED;
        if (i % 1000 == 0)
            c.Button1Click(nullptr); // the frame list's own limit is not under test here
    }
    QVERIFY(captured > 100);
    checkBounds();
}

void TestProtocolFuzz::randomRepliesStayInsideTheModel()
{
    TTransMain &c = f->can();
    for (int i = 0; i < 20000; ++i) {
        if (i % 20 == 0)
            scrambleModel();
        // Each round forces ANSWERED with a random command, argument, node and data, advances the
        // clock by up to 2 s and fires the engine, which must come back to IDLE whatever it was
        // given.
        c.RequestState = REQUEST_ANSWERED;
        c.RequestCommand = pick(0, 3) ? pick(0, 15) : pick(-300, 300);
        c.RequestArg = pick(0, 1) ? pick(0, 21) : pick(-300, 300);
        c.RequestNode = pick(0, 1) ? f->model().Nodes[1].Address : pick(-300, 300);
        for (quint8 &b : c.RequestData)
            b = byte();
        c.ReadDeviceParametrsNumberTimer->setEnabled(true);
        Clock::advance(quint32(pick(0, 2000)));
        c.ReadDeviceParametrsNumberTimer->fire();
        QCOMPARE(c.RequestState, REQUEST_IDLE);
        if (i % 500 == 0) {
            // The engine's own paths too: queued requests with random values, sent and timed out.
            c.StartRequest(pick(-5, 300), pick(0, 255), pick(-300, 300), pick(-300, 300), pick(-70000, 70000), pick(-70000, 70000));
            c.ReadDeviceParametrsNumberTimer->fire();
            // The profile check timer's Tag is random as well, including negative values.
            c.CheckProfileParamTimer->Tag = pick(-3, 14);
            c.CheckProfileParamTimer->setEnabled(true);
            c.CheckProfileParamTimer->fire();
        }
    }
    checkBounds();
    // Both the exception log and the message boxes must have been reached, which shows that the
    // random replies took those paths.
    QVERIFY(f->model().ui->ExeptionView->count() > 100);
    QVERIFY(!f->messages.messages.isEmpty());
}

QTEST_MAIN(TestProtocolFuzz)
#include "tst_protocolfuzz.moc"
