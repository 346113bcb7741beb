/*
 * Tests the sensitivity part of the calibration wizard. Page 23 computes slots 1 to 4 from the
 * deflections in SampleHistory, page 24 writes the pending slots, page 25 trims VOQ (slot 3) to
 * the centre and waits for Next, page 26 saves, and page 27 marks the sensor calibrated and reads
 * its named slots back. Page 28 measures the upper and lower limits and sends them until they are
 * accepted, and page 29 picks the next page and sensor. The last test starts from the main form's
 * Button12Click (SAVE ALL), which hands the chosen sensor to page 22. Each test gets a fresh
 * fixture and drives the pages one tick at a time, answering or dropping the single pending
 * request.
 */
#include "CalibrationMaster.h"
#include "CalibrationStepsFixture.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "TVrHPTimer.h"
#include "TransmissionStend.h"
#include "ui_CalibrationMaster.h"

#include <QTest>

using namespace JoystickProtocol;

// Every slot gets its own fixture through init and cleanup, so model values and history set by one
// test or data row never reach the next.
class TestSensitivitySteps : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void parametersFromTheDeflections_data();
    void parametersFromTheDeflections();
    void parametersAreWrittenInOrder();
    void centreTrim_data();
    void centreTrim();
    void centreReachedWaitsForNext();
    void savedAndReadBack();
    void limitTexts_data();
    void limitTexts();
    void limitsSentUntilAccepted();
    void nextSensor_data();
    void nextSensor();
    void saveAllWorksOnTheChosenSensor_data();
    void saveAllWorksOnTheChosenSensor();

private:
    // Page 25 ticked with these live readings, one per tick, until its first evaluation.
    void runCentre(const QList<int> &live);
    // Created in init and destroyed in cleanup. A fixture that is not ready fails init, so the
    // test does not run.
    std::unique_ptr<CalibrationStepsFixture> f;
};

void TestSensitivitySteps::init()
{
    f = std::make_unique<CalibrationStepsFixture>();
    QVERIFY(f->ready());
}

void TestSensitivitySteps::cleanup()
{
    f.reset();
}

// Columns 0, 1 and 2 of row 0 hold the first end, the centre and the second end; 90000 in column 1
// marks a centre that was not measured. The sign of the earlier sensor's first end flips slot 4
// (-671 against 671) only for sensor 1, not for sensor 3. Clamp index 1 gives slots 1 and 2 the
// values 0 and 2084.
void TestSensitivitySteps::parametersFromTheDeflections_data()
{
    QTest::addColumn<int>("sensor");
    QTest::addColumn<int>("clamp");       // ClampComboBox's index as page 10 took it
    QTest::addColumn<QList<int>>("rows"); // row 0 of columns 0, 1 and 2
    QTest::addColumn<int>("pairFirst");   // row 0 of column 0 of the sensor before
    QTest::addColumn<QList<int>>("expected"); // slots 1, 2, 3 and 4

    QTest::newRow("equal deflections") << 0 << 0 << QList<int>{500, 90000, 500} << 0
                                       << QList<int>{208, 1875, 921, 0};
    QTest::newRow("centre not measured") << 0 << 0 << QList<int>{3000, 90000, -2000} << 0
                                         << QList<int>{208, 1875, 15175, 671};
    QTest::newRow("0 - 5 V, negative slope") << 2 << 1 << QList<int>{-2500, 512, 1700} << 0
                                             << QList<int>{0, 2084, 289, -998};
    QTest::newRow("second of a pair, same side") << 1 << 0 << QList<int>{3000, 90000, -2000} << 2500
                                                 << QList<int>{208, 1875, 15175, -671};
    QTest::newRow("second of a pair, other side") << 1 << 0 << QList<int>{3000, 90000, -2000} << -2500
                                                  << QList<int>{208, 1875, 15175, 671};
    QTest::newRow("sensor 3 whatever the pairs") << 3 << 0 << QList<int>{-2500, 512, 1700} << -10
                                                 << QList<int>{208, 1875, 334, 798};
}

// Page 23 computes on its first tick and page 24 starts writing in the same tick.
void TestSensitivitySteps::parametersFromTheDeflections()
{
    // The clamp voltages are set as page 10 would leave them for the row's combo index.
    QFETCH(int, sensor);
    QFETCH(int, clamp);
    QFETCH(QList<int>, rows);
    QFETCH(int, pairFirst);
    QFETCH(QList<int>, expected);
    f->prepareSensors(6, 1);
    TMForm &model = f->form();
    model.ClampLowVolts = clamp == 0 ? 0.5 : 0.0;
    model.ClampHighVolts = clamp == 0 ? 4.5 : 5.0;
    for (int c = 0; c < 3; ++c)
        f->wizard().SampleHistory[sensor][0][c] = rows[c];
    if (sensor > 0)
        f->wizard().SampleHistory[sensor - 1][0][0] = pairFirst;
    f->openPage(23, sensor);
    // One tick computes slots 1 to 4, marks slots 1 to 5, 11 and 12 pending (State 3), builds page
    // 24 and sends its first write, slot 1.
    f->tick();

    const auto &params = model.Sensors[size_t(sensor)].Params;
    for (int k = 0; k < 4; ++k)
        QCOMPARE(params[size_t(k + 1)].Value, expected[k]);
    for (int slot : {1, 2, 3, 4, 5, 11, 12})
        QCOMPARE(params[size_t(slot)].State, 3);
    QCOMPARE(f->wizard().Tag, 24);
    QCOMPARE(f->request(), (QList<int>{CMD_WRITE_PARAM, 1, 255, expected[0]}));
}

// Only slots 4, 12 and 1 are pending, and they go out in ascending order. The progress bar shows
// the number of the slot being written.
void TestSensitivitySteps::parametersAreWrittenInOrder()
{
    f->prepareSensors(1, 1);
    auto &params = f->form().Sensors[0].Params;
    for (int slot : {4, 12, 1})
        params[size_t(slot)].State = 3;
    f->openPage(24, 0);
    QList<int> written;
    QList<int> progress;
    // Ends on the change to page 25. The limit of 10 writes keeps a page that never leaves from
    // looping forever.
    while (f->wizard().Tag == 24 && written.size() < 10) {
        f->tick();
        progress << f->wui().ProgressBar->value();
        // The tick that builds page 25 is not counted as a write, and page 25 resets the bar to 0.
        if (f->wizard().Tag == 24)
            written << f->can().RequestArg;
        f->answer();
    }
    QCOMPARE(written, (QList<int>{1, 4, 12}));
    QCOMPARE(progress, (QList<int>{1, 4, 12, 0})); // page 25 starts its own bar
    QCOMPARE(f->wizard().Tag, 25);
}

// Starts VOQ at 600 and marks the centre as not measured. Live readings cycle one per tick for 21
// ticks, and no request may appear before the evaluation.
void TestSensitivitySteps::runCentre(const QList<int> &live)
{
    f->prepareSensors(1, 1);
    auto &params = f->form().Sensors[0].Params;
    params[3].Value = 600;
    f->fillColumn(0, 1, 90000);
    f->openPage(25, 0);
    for (int t = 0; t < 21; ++t) {
        f->form().Sensors[0].LiveValue = live[t % live.size()];
        QVERIFY(f->request().isEmpty());
        f->tick();
    }
}

// Readings of 511 to 513 count as centred. Further off, VOQ moves by one step, or a quarter of the
// way when the reading is far off (400 gives 627). With twenty rows of 512, a 21st row of 520
// still moves VOQ, but 519 does not.
void TestSensitivitySteps::centreTrim_data()
{
    QTest::addColumn<QList<int>>("live");
    QTest::addColumn<int>("voq"); // VOQ sent from 600; 0: centred, nothing sent
    QTest::newRow("400: a quarter of the way") << QList<int>{400} << 627;
    QTest::newRow("490: one step up") << QList<int>{490} << 601;
    QTest::newRow("560: a quarter of the way down") << QList<int>{560} << 589;
    QTest::newRow("520: one step down") << QList<int>{520} << 599;
    QTest::newRow("510: one step up") << QList<int>{510} << 601;
    QTest::newRow("512 with one row 8 above") << (QList<int>(20, 512) << 520) << 599;
    QTest::newRow("511") << QList<int>{511} << 0;
    QTest::newRow("513") << QList<int>{513} << 0;
    QTest::newRow("512 with one row 7 above") << (QList<int>(20, 512) << 519) << 0;
}

void TestSensitivitySteps::centreTrim()
{
    QFETCH(QList<int>, live);
    QFETCH(int, voq);
    runCentre(live);
    // The count of centring ticks restarts from 0 after each evaluation.
    QCOMPARE(f->wizard().CentreTickCount, 0);
    if (voq) {
        QCOMPARE(f->request(), (QList<int>{CMD_WRITE_PARAM, 3, 255, voq}));
        // The trim write leaves slot 3's State at 1, and the page goes back to sub-step 1 to
        // centre again. Answering it stores the new VOQ.
        QCOMPARE(f->form().Sensors[0].Params[3].State, 1); // sent without marking it pending
        QCOMPARE(f->wizard().SubStep, 1);
        QCOMPARE(f->messages.beeps, 0);
        f->answer();
        QCOMPARE(f->form().Sensors[0].Params[3].Value, voq);
    } else {
        QVERIFY(f->request().isEmpty());
        QCOMPARE(f->wizard().SubStep, 2);
        QCOMPARE(f->messages.beeps, 1);
    }
}

void TestSensitivitySteps::centreReachedWaitsForNext()
{
    runCentre({512});
    // Reaching the centre records 512 in column 1, shows Next and sets ReadyLed to 4. A further
    // tick still stays on page 25, and only Next leads to page 26.
    QCOMPARE(f->wizard().SampleHistory[0][0][1], 512);
    QVERIFY(f->wui().NextButton->isVisibleTo(&f->wizard()));
    QCOMPARE(f->wui().ReadyLed->ColorIndex(), 4);
    f->tick();
    QCOMPARE(f->wizard().Tag, 25);
    f->wizard().NextButtonClick();
    f->tick();
    QCOMPARE(f->wizard().Tag, 26);
}

// Page 26 saves on Next; page 27 marks the sensor calibrated and reads back every named slot.
void TestSensitivitySteps::savedAndReadBack()
{
    f->prepareSensors(1, 1);
    TMForm &model = f->form();
    auto &params = model.Sensors[0].Params;
    params[3].Value = 517;
    params[4].Value = 671;
    f->openPage(26, 0);
    f->tick();
    QCOMPARE(f->wui().ILabel->Caption(), QStringLiteral("SENSITIVITY : 671  \nVOQ : 517"));
    QVERIFY(f->request().isEmpty());

    // Page 26 sends nothing until Next. The save then goes out on the next tick, and an unanswered
    // tick keeps the page at 26.
    f->wizard().NextButtonClick();
    f->tick();
    QCOMPARE(f->request(), (QList<int>{CMD_SAVE, 1, 255, 0}));
    f->tick();
    QCOMPARE(f->wizard().Tag, 26);
    f->answer();

    QList<int> read;
    // Every read page 27 asks is recorded and answered, until page 28 is built or 30 ticks have
    // passed.
    for (int t = 0; t < 30 && f->wizard().Tag != 28; ++t) {
        f->tick();
        if (f->requested(CMD_READ_PARAM))
            read << f->can().RequestArg;
        f->answer();
    }
    QCOMPARE(model.Sensors[0].Calibrated, 1);
    QList<int> named;
    // The expected reads are slots 1 to 19 that have a non-empty name, in ascending order, each
    // read exactly once.
    for (int p = 1; p < 20; ++p)
        if (!params[size_t(p)].Name.isEmpty())
            named << p;
    QCOMPARE(read, named);
    QCOMPARE(f->wizard().Tag, 28);
}

void TestSensitivitySteps::limitTexts_data()
{
    QTest::addColumn<int>("sensor");
    QTest::addColumn<int>("perAxis");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("lower");
    // Sensor index divided by perAxis gives the axis: sensor 3 with two per axis is the second Y
    // sensor, and the only row that starts backward.
    QTest::addColumn<bool>("backward"); // JBackward over JForward before the upper limit
    const QString pull = QStringLiteral("SENSITIVITY Adjustment! Pull Joystick Maximum ");
    const QString rotate = QStringLiteral("SENSITIVITY Adjustment! Rotate Joystick Maximum ");
    const QString push = QStringLiteral("SENSITIVITY Adjustment! Push Joystick Maximum ");
    const QString red = QStringLiteral("<FONT color='#FF0000'><b>%1</b></FONT> and hold it.");
    QTest::newRow("X") << 0 << 1 << pull + "on the " + red.arg("LEFT")
                       << pull + "on the RIGHT and hold it." << false;
    QTest::newRow("X, second of a pair") << 1 << 2 << pull + "on the " + red.arg("RIGHT")
                                         << pull + "on the LEFT and hold it." << false;
    QTest::newRow("Y") << 1 << 1 << push + red.arg("FORVARD") << pull + "BACKWARD and hold it." << false;
    QTest::newRow("Y, first of a pair") << 2 << 2 << push + red.arg("FORVARD") << pull + "BACKWARD and hold it."
                                        << false;
    QTest::newRow("Y, second of a pair") << 3 << 2 << pull + red.arg("BACKWARD")
                                         << push + "FORWARD and hold it." << true;
    QTest::newRow("Z") << 2 << 1 << rotate + "on the " + red.arg("LEFT") << rotate + "on the RIGHT and hold it."
                       << false;
    QTest::newRow("Z, second of a pair") << 5 << 2 << rotate + "on the " + red.arg("RIGHT")
                                         << rotate + "on the LEFT and hold it." << false;
}

void TestSensitivitySteps::limitTexts()
{
    QFETCH(int, sensor);
    QFETCH(int, perAxis);
    QFETCH(QString, upper);
    QFETCH(QString, lower);
    QFETCH(bool, backward);
    f->prepareSensors(6, perAxis);
    f->openPage(28, sensor);
    // The reading of 1000 keeps the upper limit moving. Twenty more ticks complete it, after which
    // the lower-limit text replaces the upper one and only JBackward stays visible.
    f->form().Sensors[size_t(sensor)].LiveValue = 1000;
    f->tick();
    QCOMPARE(f->wui().Label2->HTMLText(), QStringList{upper});
    QVERIFY(f->wui().JForward->isVisibleTo(&f->wizard()));
    QCOMPARE(f->wui().JBackward->isVisibleTo(&f->wizard()), backward);
    for (int t = 0; t < 20; ++t)
        f->tick();
    QCOMPARE(f->wizard().SubStep, 2);
    QCOMPARE(f->wui().Label2->HTMLText(), QStringList{lower});
    QVERIFY(f->wui().JBackward->isVisibleTo(&f->wizard()));
    QVERIFY(!f->wui().JForward->isVisibleTo(&f->wizard()));
}

// Upper 900 and lower 100 give a margin of 40: 860 and 140, the same until the joystick takes them.
void TestSensitivitySteps::limitsSentUntilAccepted()
{
    f->prepareSensors(3, 1);
    TMForm &model = f->form();
    f->openPage(28, 2);
    // Columns 3 and 4 hold the upper and lower limits, so row 0 of column 3 ends up at 900.
    f->fillColumn(2, 3, 555);
    f->fillColumn(2, 4, 555);
    model.Sensors[2].LiveValue = 900;
    f->tick();
    QCOMPARE(f->wui().VrMeter1->MaxValue(), 1024);
    QCOMPARE(f->wui().VrMeter1->MinValue(), 0);
    QCOMPARE(f->wui().PercentBar->SegmentColor(4), QColor(0xFF, 0x00, 0x00));
    QCOMPARE(f->wui().PercentBar->SegmentColor(12), QColor(0x00, 0xFF, 0x00));
    // The first tick clears rows 1 to 19 but keeps the 555 in row 0. That stale row keeps the
    // samples unsteady until it drops out, so sub-step 2 needs two more ticks after the
    // nineteenth.
    QCOMPARE(f->wizard().SampleHistory[2][2][3], 0); // rows 1..19 cleared
    for (int t = 1; t < 19; ++t)
        f->tick();
    QCOMPARE(f->wizard().SubStep, 1); // the 555 left in row 0 leaves on the 20th sample
    f->tick();
    f->tick();
    QCOMPARE(f->wizard().SubStep, 2);
    QCOMPARE(f->wizard().SampleHistory[2][0][3], 900);
    QCOMPARE(f->messages.beeps, 1);
    QCOMPARE(f->wui().ReadyLed->ColorIndex(), 1);

    // While the reading stays at 300, the lower limit is not taken, even after 25 ticks.
    model.Sensors[2].LiveValue = 300; // not within 256 of zero
    for (int t = 0; t < 25; ++t)
        f->tick();
    QCOMPARE(f->wizard().SubStep, 2);
    // Preset to 5 to show that sending the limits resets the count to 0.
    f->wizard().LimitsAccepted = 5;
    model.Sensors[2].LiveValue = 100;
    for (int t = 0; t < 20 && f->wizard().SubStep == 2; ++t)
        f->tick();
    QCOMPARE(f->wizard().SubStep, 3);
    QCOMPARE(f->wizard().LimitsAccepted, 0);
    QCOMPARE(f->request(), (QList<int>{CMD_SET_LIMITS, 2, 860, 140}));

    // Left unanswered, the limits go out again on the next tick with the same values and request
    // tag 255, although the reading has moved to 700.
    f->dropRequest(); // no answer
    model.Sensors[2].LiveValue = 700;
    f->tick();
    QCOMPARE(f->request(), (QList<int>{CMD_SET_LIMITS, 2, 860, 140}));
    QCOMPARE(f->can().RequestTag, 255);
    f->answer();
    // The answer sets LimitsAccepted to 1. The next tick leaves page 28, and page 29 runs in that
    // same tick.
    QCOMPARE(f->wizard().LimitsAccepted, 1);
    f->tick();
    // Page 29 ran in the same tick and went on to the next sensor.
    QCOMPARE(f->wizard().Tag, 10);
    QCOMPARE(f->wizard().SensorIndex, 3);
}

void TestSensitivitySteps::nextSensor_data()
{
    QTest::addColumn<int>("sensor");
    QTest::addColumn<int>("perAxis");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("nextIndex");
    // With pairs, the first sensor of a pair goes to page 10 with the next index, and the second
    // goes to page 30 keeping its index. Alone, X and Z move on to page 10 and Y goes to page 30.
    QTest::newRow("first of a pair") << 0 << 2 << 10 << 1;
    QTest::newRow("second of a pair") << 1 << 2 << 30 << 1;
    QTest::newRow("last pair") << 5 << 2 << 30 << 5;
    QTest::newRow("X alone") << 0 << 1 << 10 << 1;
    QTest::newRow("Y alone") << 1 << 1 << 30 << 1;
    QTest::newRow("Z alone") << 2 << 1 << 10 << 3;
}

void TestSensitivitySteps::nextSensor()
{
    QFETCH(int, sensor);
    QFETCH(int, perAxis);
    QFETCH(int, page);
    QFETCH(int, nextIndex);
    f->prepareSensors(6, perAxis);
    // Comp mode is preset on, so the page 30 rows can show that page 29 turned it off and left
    // CompStatus at 0 or 1.
    f->wizard().CompStatus = 3;
    f->wizard().CompModeOn = 1;
    f->openPage(29, sensor);
    f->tick();
    QCOMPARE(f->wizard().Tag, page);
    QCOMPARE(f->wizard().SensorIndex, nextIndex);
    if (page == 30) {
        QCOMPARE(f->wizard().CompModeOn, 0);
        QVERIFY(f->wizard().CompStatus <= 1);
    }
}

void TestSensitivitySteps::saveAllWorksOnTheChosenSensor_data()
{
    // When the chosen sensor's first end is 0, page 20 measures it first; when it is non-zero, the
    // wizard stays on page 22.
    QTest::addColumn<int>("chosen");      // the sensor chosen on the "Setup" page
    QTest::addColumn<int>("indexBefore"); // the wizard's SensorIndex before SAVE ALL
    QTest::addColumn<int>("firstEnd");    // the first deflection in the chosen sensor's history
    QTest::addColumn<int>("measuring");   // the page that measures after the first tick
    QTest::newRow("fresh program, sensor 0") << 0 << -1 << 0 << 20;
    QTest::newRow("fresh program, sensor 1") << 1 << -1 << 0 << 20;
    QTest::newRow("after a completed calibration") << 0 << 2 << 1500 << 22;
    QTest::newRow("another sensor than the wizard's last") << 1 << 0 << -1500 << 22;
}

// SAVE ALL hands the wizard the sensor whose set it marked: the seven writes all go out while
// the wizard runs, and a sensor with no first deflection has it measured before page 22.
void TestSensitivitySteps::saveAllWorksOnTheChosenSensor()
{
    QFETCH(int, chosen);
    QFETCH(int, indexBefore);
    QFETCH(int, firstEnd);
    QFETCH(int, measuring);
    f->prepareSensors(2, 1);
    f->wizard().SensorIndex = indexBefore;
    f->wizard().SampleHistory[chosen][0][0] = firstEnd;
    f->form().CurrentSensor = chosen;
    // SAVE ALL opens the wizard at page 22 with SensorIndex set to CurrentSensor, whatever the
    // index was before.
    f->form().Button12Click(nullptr);
    QCOMPARE(f->wizard().Tag, 22);
    QCOMPARE(f->wizard().SensorIndex, chosen);
    // With the timer off, only the test's own ticks advance the wizard, so every request can be
    // answered in turn.
    f->wizard().CalibrationTimer->setEnabled(false);

    const int manualSet[] = {1, 2, 3, 4, 5, 11, 12};
    QList<int> written;
    for (int t = 0; t < 40; ++t) {
        f->tick();
        QCOMPARE(f->wizard().Tag, measuring);
        f->answer(); // the wizard's reading of the raw slot
        // After the main form's update, a pending write is recorded by its slot and answered.
        // Across 40 ticks, all seven slots must go out.
        f->form().UpdateParameters();
        if (f->requested(CMD_WRITE_PARAM))
            written << f->can().RequestArg;
        f->answer();
    }
    // CurrentSensor is unchanged, and none of the seven slots is left WritePending.
    QCOMPARE(f->form().CurrentSensor, chosen);
    for (int slot : manualSet) {
        QVERIFY2(written.contains(slot), qPrintable(QString::number(slot)));
        QVERIFY(f->form().Sensors[size_t(chosen)].Params[size_t(slot)].State != JoystickModel::WritePending);
    }
}

QTEST_MAIN(TestSensitivitySteps)
#include "tst_sensitivitysteps.moc"
