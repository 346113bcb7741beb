// The request engine: the one-slot mailbox, the request frame, the silent time-out, the send
// path and the parameter refresh.
#include "ProtocolFixture.h"

#include "CalibrationMaster.h"
#include "Clock.h"
#include "InfoMemo.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "TransmissionStend.h"
#include "ui_MainForm.h"
#include "ui_TransmissionStend.h"

#include <QTest>
#include <memory>

using namespace JoystickProtocol;
// Registers Bytes with the meta-type system so QTest data columns and QFETCH can carry whole
// frames as row values.
Q_DECLARE_METATYPE(Bytes)

class TestRequestEngine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void busyMailboxRefusesWithoutATrace_data();
    void busyMailboxRefusesWithoutATrace();
    void sendsTheRequestFrameByteForByte_data();
    void sendsTheRequestFrameByteForByte();
    void dropsAnUnansweredRequestSilently_data();
    void dropsAnUnansweredRequestSilently();
    void timeOutSurvivesTheTickCountWrap();
    void decodesTheReplyAndFreesTheMailbox();
    void nodeAddressZeroAnswersItselfInTheSendingTick();
    void reportsWhatTheAdapterSays_data();
    void reportsWhatTheAdapterSays();
    void toleratesTheWizardsPing();
    void refreshesOneStaleParameterPerTick_data();
    void refreshesOneStaleParameterPerTick();

private:
    void queue(int command, int arg, int value1, int value2);
    // Each test function, and each data row, gets a fresh fixture from init and loses it in
    // cleanup, so mailbox and clock state never carry over between rows.
    std::unique_ptr<ProtocolFixture> f;
};

void TestRequestEngine::init()
{
    f = std::make_unique<ProtocolFixture>();
    QVERIFY(f->ready());
}

void TestRequestEngine::cleanup()
{
    f.reset();
}

// Queues a parameter request for model node 1, whose fixture address the busy-mailbox test reads
// back as 0x31; StartRequest takes the argument before the command, the reverse of this helper's
// order.
void TestRequestEngine::queue(int command, int arg, int value1, int value2)
{
    f->can().StartRequest(f->model().Nodes[1].Address, TAG_PARAMETER, arg, command, value1, value2);
}

void TestRequestEngine::busyMailboxRefusesWithoutATrace_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("queued") << REQUEST_QUEUED;
    QTest::newRow("sent") << REQUEST_SENT;
    QTest::newRow("answered") << REQUEST_ANSWERED;
}

// Every non-idle state counts as busy: the second StartRequest changes no mailbox field, not even
// RequestStarted.
void TestRequestEngine::busyMailboxRefusesWithoutATrace()
{
    QFETCH(int, state);
    TTransMain &c = f->can();
    queue(CMD_WRITE_PARAM, 5, 255, 29);
    c.RequestState = state;
    // The clock moves before the second start so that an overwrite would show: RequestStarted
    // would then read StartTick + 15 instead of StartTick.
    Clock::advance(15);

    c.StartRequest(0x44, TAG_CONTROL, 0x81, CMD_READ_PARAM, 1, 2);

    QCOMPARE(c.RequestState, state);
    QCOMPARE(c.RequestStarted, ProtocolFixture::StartTick);
    const QList<int> kept{c.RequestNode, c.RequestTag, c.RequestArg, c.RequestCommand, c.RequestValue1, c.RequestValue2};
    QCOMPARE(kept, (QList<int>{0x31, TAG_PARAMETER, 5, CMD_WRITE_PARAM, 255, 29}));
}

void TestRequestEngine::sendsTheRequestFrameByteForByte_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("arg");
    QTest::addColumn<int>("value1");
    QTest::addColumn<int>("value2");
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<int>("timeout");

    // The rows fix the layout: byte 0 command, byte 1 argument, bytes 2-3 value1 and bytes 4-5
    // value2 big-endian, bytes 6-7 0xFF; 0x1234 goes out as 12 34.
    QTest::newRow("12 34 AB CD") << CMD_WRITE_PARAM << 5 << 0x1234 << 0xABCD
                                 << Bytes{0x03, 0x05, 0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF} << 1000;
    // A value of 255 is not special here and is encoded as 00 FF, while ID_FIRMWARE travels as
    // 0x80 in the argument byte.
    QTest::newRow("255 is 00 FF") << CMD_READ_PARAM << ID_FIRMWARE << 255 << 255
                                  << Bytes{0x02, 0x80, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0xFF} << 1000;
    // The time-out looks at the whole command, the frame at its low 8 bits only.
    QTest::newRow("low 8 bits of command and argument") << 0x10D << 0x2FF << 0x12345 << 0
                                                        << Bytes{0x0D, 0xFF, 0x23, 0x45, 0x00, 0x00, 0xFF, 0xFF} << 1000;
    // Its frame begins with 0x0D like the 0x10D row, yet only this command gets 300000 ticks while
    // 0x10D keeps 1000.
    QTest::newRow("compensation table") << CMD_BUILD_COMPENSATION << 1 << 255 << 255
                                        << Bytes{0x0D, 0x01, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0xFF} << 300000;
}

void TestRequestEngine::sendsTheRequestFrameByteForByte()
{
    QFETCH(int, command);
    QFETCH(int, arg);
    QFETCH(int, value1);
    QFETCH(int, value2);
    QFETCH(Bytes, bytes);
    QFETCH(int, timeout);
    // With a working adapter the send reaches the frame list and txtInfo; without one, txtInfo
    // gets the error text the adapter test checks.
    QVERIFY(f->useSucceedingAdapter());
    TTransMain &c = f->can();
    // The exchange log records frames only while its check box is set.
    f->model().ui->LogCB->setChecked(true);

    queue(command, arg, value1, value2);
    QCOMPARE(c.RequestState, REQUEST_QUEUED);
    // StartRequest only queues and arms the 40-tick timer; the frame leaves on the engine tick
    // that follows.
    QVERIFY(c.ReadDeviceParametrsNumberTimer->Enabled());
    QCOMPARE(c.ReadDeviceParametrsNumberTimer->Interval(), 40);
    Clock::advance(40);
    f->engineTick();

    QCOMPARE(c.RequestState, REQUEST_SENT);
    QCOMPARE(c.RequestData, bytes);
    QCOMPARE(c.RequestTimeout, timeout);
    // What left is what the frame list and the exchange log show.
    QString logged = QStringLiteral("FFFF00 ");
    QString listed;
    // Builds both views of the same bytes: the log prefixes each hex pair with a space after
    // "FFFF00 ", the list appends a space after each, so 0x05 becomes " 05" and "05 ".
    for (quint8 b : bytes) {
        const QString hex = QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        logged += QLatin1Char(' ') + hex;
        listed += hex + QLatin1Char(' ');
    }
    QCOMPARE(f->model().ui->LogView->item(0)->text(), logged);
    const QTreeWidgetItem *row = c.ui->lstMessages->topLevelItem(0);
    // The identifier is shown as eight hex digits with an h suffix, in the extended frame format.
    QCOMPARE(row->text(1), QString("00FFFF00h"));
    QCOMPARE(row->text(0), QString("EXTENDED"));
    QCOMPARE(row->text(3), listed);
    QCOMPARE(c.ui->txtInfo->text(), QString("Message was successfully SENT.\r\n"));
}

void TestRequestEngine::dropsAnUnansweredRequestSilently_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<quint32>("timeout");
    QTest::newRow("parameter read") << CMD_READ_PARAM << 1000u;
    QTest::newRow("compensation table") << CMD_BUILD_COMPENSATION << 300000u;
}

void TestRequestEngine::dropsAnUnansweredRequestSilently()
{
    QFETCH(int, command);
    QFETCH(quint32, timeout);
    TTransMain &c = f->can();
    queue(command, 3, 255, 0);
    Clock::advance(40);
    f->engineTick();
    QCOMPARE(c.RequestState, REQUEST_SENT);

    // The time-out counts from queuing, not from sending: 40 + 960 makes exactly 1000 ticks and
    // the request is still SENT; one tick more drops it.
    Clock::advance(timeout - 40);
    f->engineTick();
    QCOMPARE(c.RequestState, REQUEST_SENT);
    Clock::advance(1);
    f->engineTick();
    QCOMPARE(c.RequestState, REQUEST_IDLE);
    QVERIFY(!c.ReadDeviceParametrsNumberTimer->Enabled());
    // Dropping the request raises no message for the user.
    QVERIFY(f->messages.messages.isEmpty());

    // A late answer finds nothing to answer.
    f->receive(0x18FFFF31, {Bytes::value_type(command), 3, 0, 0, 0, 9, 0x21, 1});
    QCOMPARE(c.RequestState, REQUEST_IDLE);
}

void TestRequestEngine::timeOutSurvivesTheTickCountWrap()
{
    TTransMain &c = f->can();
    // Starts 0x100 ticks before the 32-bit tick count wraps.
    Clock::setTickCount(0xFFFFFF00u);
    queue(CMD_READ_PARAM, 3, 255, 0);
    Clock::advance(0x140); // past 2^32: the tick count reads 0x40
    f->engineTick();
    QCOMPARE(c.RequestState, REQUEST_SENT);
    // The tick now reads 0x240; counted from 0xFFFFFF00 with unsigned wrap that is 320 + 512 = 832
    // ticks, under the 1000-tick limit.
    Clock::advance(0x200);
    f->engineTick();
    QCOMPARE(c.RequestState, REQUEST_SENT);
    // 832 + 1000 = 1832 elapsed ticks, past the limit, so the request is dropped.
    Clock::advance(1000);
    f->engineTick();
    QCOMPARE(c.RequestState, REQUEST_IDLE);
}

void TestRequestEngine::decodesTheReplyAndFreesTheMailbox()
{
    TTransMain &c = f->can();
    auto &slot = f->model().Sensors[3].Params[5];
    slot.ID = 5;
    slot.NodeIndex = 1;
    slot.State = 3;
    queue(CMD_WRITE_PARAM, 5, 255, 258);
    Clock::advance(40);
    f->engineTick();
    // Frame id ending in 0x31 is node 1's reply; bytes 4-5, 01 02, decode to 258, the value
    // written.
    f->receive(0x18FFFF31, {CMD_WRITE_PARAM, 5, 0, 0, 0x01, 0x02, 0x23, 3});
    // Receiving only marks the mailbox; the slot is updated on the next engine tick.
    QCOMPARE(c.RequestState, REQUEST_ANSWERED);
    Clock::advance(40);
    f->engineTick();

    QCOMPARE(c.RequestState, REQUEST_IDLE);
    QVERIFY(!c.ReadDeviceParametrsNumberTimer->Enabled());
    QCOMPARE(slot.Value, 258);
    QCOMPARE(slot.State, 1);
    // 80 is the two 40-tick advances: the value is stamped on the tick that decodes the answer,
    // not when the frame arrived.
    QCOMPARE(slot.ValueTick, ProtocolFixture::StartTick + 80);
    // The mailbox keeps the reply's bytes.
    QCOMPARE(c.RequestData[6], 0x23);
}

void TestRequestEngine::nodeAddressZeroAnswersItselfInTheSendingTick()
{
    QVERIFY(f->useSucceedingAdapter());
    TTransMain &c = f->can();
    f->model().Nodes[1].Address = 0;
    // A preset count of 6 makes the change to -1 visible.
    MasterForm->SensorCount = 6;

    c.StartRequest(0, TAG_CONTROL, 255, CMD_SELECT_SENSOR, 255, SENSOR_COUNT_QUERY);
    // One tick both sends the request and, for address 0, takes the sent frame as the answer.
    f->engineTick();

    // The request's own frame answers it: byte 7 0xFF counts as -1 sensors.
    QCOMPARE(c.RequestState, REQUEST_IDLE);
    QVERIFY(!c.ReadDeviceParametrsNumberTimer->Enabled());
    QCOMPARE(MasterForm->SensorCount, -1);
}

void TestRequestEngine::reportsWhatTheAdapterSays_data()
{
    QTest::addColumn<int>("brand");
    QTest::addColumn<bool>("adapter");
    QTest::addColumn<QString>("info");

    // Brand 0 without an adapter writes the adapter's error text; brand 2 never touches txtInfo.
    QTest::newRow("P-CAN not bound") << 0 << false << QString("Error Number: 0xFFFFFFFF A Dll could not be loaded or a function was not found into the Dll");
    QTest::newRow("P-CAN") << 0 << true << QString("Message was successfully SENT.\r\n");
    QTest::newRow("National Instruments") << 2 << false << QString("untouched");
}

void TestRequestEngine::reportsWhatTheAdapterSays()
{
    QFETCH(int, brand);
    QFETCH(bool, adapter);
    QFETCH(QString, info);
    TTransMain &c = f->can();
    if (adapter)
        QVERIFY(f->useSucceedingAdapter());
    c.ui->BrandCB->setCurrentIndex(brand);
    // A marker text shows whether the send path wrote txtInfo at all.
    c.ui->txtInfo->setText(QStringLiteral("untouched"));
    const int rows = c.ui->lstMessages->topLevelItemCount();

    queue(CMD_READ_PARAM, 1, 255, 0);
    f->engineTick();

    QCOMPARE(c.ui->txtInfo->text(), info);
    // A row is added to the frame list only when the adapter accepted the frame.
    QCOMPARE(c.ui->lstMessages->topLevelItemCount(), rows + (adapter ? 1 : 0));
    // Sent or not, the request waits for its time-out.
    QCOMPARE(c.RequestState, REQUEST_SENT);
    QVERIFY(f->messages.messages.isEmpty());
}

// A wizard takes over the mailbox for its ping while the engine still runs for an earlier request.
void TestRequestEngine::toleratesTheWizardsPing()
{
    TTransMain &c = f->can();
    TMForm &m = f->model();
    queue(CMD_READ_PARAM, 3, 255, 0);
    f->engineTick();
    const auto paramsBefore = m.Sensors[0].Params[3].Value;

    // Rewrites the mailbox in place as a wizard would, keeping the RequestStarted of the earlier
    // queued read.
    c.RequestState = REQUEST_SENT;
    c.RequestData = {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    c.RequestTag = TAG_CONTROL;
    c.RequestArg = 255;
    c.RequestCommand = CMD_PING;
    // 500 ticks stay under the 1000-tick time-out counted from the earlier queuing, so the ping is
    // still waiting.
    Clock::advance(500);
    f->engineTick();
    QCOMPARE(c.RequestState, REQUEST_SENT);

    // The reply's bytes replace RequestData, so a wizard can read its answer, here byte 7 0x80,
    // from the mailbox.
    f->receive(0x18FFFF31, {0x08, 0xFF, 0, 0, 0, 0, 0x10, 0x80});
    QCOMPARE(c.RequestState, REQUEST_ANSWERED);
    QCOMPARE(c.RequestData[7], 0x80);
    f->engineTick();
    QCOMPARE(c.RequestState, REQUEST_IDLE);
    QVERIFY(!c.ReadDeviceParametrsNumberTimer->Enabled());
    // A ping answer leaves the parameter that the first, replaced request asked for unchanged.
    QCOMPARE(m.Sensors[0].Params[3].Value, paramsBefore);
}

void TestRequestEngine::refreshesOneStaleParameterPerTick_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QList<int>>("stale");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("mailbox");
    QTest::addColumn<int>("requested"); // argument of the read, -1 none
    QTest::addColumn<bool>("goesOn");

    // A slot counts as stale when its ValueTick is below RefreshRequested; with none stale the
    // timer stops.
    QTest::newRow("every slot fresh") << 2 << QList<int>{} << 0x31 << REQUEST_IDLE << -1 << false;
    // Only the lowest stale index, 4 of 7, 4 and 12, is read, and the timer keeps running for the
    // rest.
    QTest::newRow("first stale slot") << 2 << QList<int>{7, 4, 12} << 0x31 << REQUEST_IDLE << 4 << true;
    // Slot 0 is skipped, so with nothing else stale the timer stops without a read.
    QTest::newRow("slot 0 is never read") << 2 << QList<int>{0} << 0x31 << REQUEST_IDLE << -1 << false;
    QTest::newRow("reference record") << 11 << QList<int>{19} << 0x31 << REQUEST_IDLE << 19 << true;
    QTest::newRow("joystick address 0") << 2 << QList<int>{4, 7} << 0 << REQUEST_IDLE << -1 << false;
    // A busy mailbox blocks the read but keeps the timer on to try again later.
    QTest::newRow("mailbox held by a wizard") << 2 << QList<int>{4} << 0x31 << REQUEST_SENT << -1 << true;
    // Tags -1 and 12 stop the timer with no read, while tags 2 and 11 lead to one.
    QTest::newRow("Normalized") << -1 << QList<int>{4} << 0x31 << REQUEST_IDLE << -1 << false;
    QTest::newRow("beyond the records") << 12 << QList<int>{4} << 0x31 << REQUEST_IDLE << -1 << false;
}

void TestRequestEngine::refreshesOneStaleParameterPerTick()
{
    QFETCH(int, tag);
    QFETCH(QList<int>, stale);
    QFETCH(int, address);
    QFETCH(int, mailbox);
    QFETCH(int, requested);
    QFETCH(bool, goesOn);
    TTransMain &c = f->can();
    TMForm &m = f->model();
    m.Nodes[1].Address = address;
    for (auto &sensor : m.Sensors) {
        for (int p = 0; p < JoystickModel::ParamCount; ++p) {
            auto &slot = sensor.Params[size_t(p)];
            slot.ID = p;
            slot.NodeIndex = 1;
            slot.RefreshRequested = 500;
            // 499 against 500 marks a slot stale; an equal 500 counts as fresh.
            slot.ValueTick = stale.contains(p) ? 499 : 500;
        }
    }
    c.RequestState = mailbox;
    c.CheckProfileParamTimer->Tag = tag;
    c.CheckProfileParamTimer->setEnabled(true);

    // One firing queues at most one read.
    c.CheckProfileParamTimer->fire();

    QCOMPARE(c.CheckProfileParamTimer->Enabled(), goesOn);
    // Where no read is expected, the mailbox keeps its earlier state, so a wizard's SENT request
    // is not overwritten.
    if (requested < 0) {
        QCOMPARE(c.RequestState, mailbox);
        return;
    }
    QCOMPARE(c.RequestState, REQUEST_QUEUED);
    const QList<int> request{c.RequestNode, c.RequestTag, c.RequestArg, c.RequestCommand, c.RequestValue1, c.RequestValue2};
    // A refresh read always sends value1 255 and value2 0 to the address of node 1.
    QCOMPARE(request, (QList<int>{address, TAG_PARAMETER, requested, CMD_READ_PARAM, 255, 0}));
}

QTEST_MAIN(TestRequestEngine)
#include "tst_requestengine.moc"
