/*
 * Tests the range part of the calibration wizard: choosing the next sensor on page 10, writing and
 * saving its filter settings, measuring both ends of travel on pages 11, 12, 20 and 22, deciding
 * the RANGE code on page 12, and writing and saving it on page 13. Each test gets a fresh
 * CalibrationStepsFixture from init, sets the model and SampleHistory directly, opens a page and
 * then drives it one tick at a time. Between ticks it answers, drops or inspects the single
 * pending request. The helpers chooseSensor, writeFilterParameters and reachSave bring the wizard
 * to a known sub-step, so several tests can start from the same point.
 */
#include "CalibrationMaster.h"
#include "CalibrationStepsFixture.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "TShape.h"
#include "TTimer.h"
#include "TVrHPTimer.h"
#include "TransmissionStend.h"
#include "ui_CalibrationMaster.h"

#include <QTest>

using namespace JoystickProtocol;

namespace {

// A reading as slot 7 carries it: 14-bit ones' complement.
int raw(int v) { return v >= 0 ? v : 0x2000 | (8191 + v); }

// The LED colours that choosesTheNextSensor expects: a sensor with Calibrated 1 shows Lime, one
// with 10 (skipped) Olive, the chosen one Blue, and one still to do Green.
const QColor Green(0x00, 0x80, 0x00);
const QColor Blue(0x00, 0x00, 0xFF);
const QColor Lime(0x00, 0xFF, 0x00);
const QColor Olive(0x80, 0x80, 0x00);

// Reads sensor s's LED colour from the global MForm, not through the fixture. s becomes a size_t
// index, so it must not be negative.
QColor ledColour(int s) { return MForm->Sensors[size_t(s)].Led->BrushColor(); }

} // namespace

// Each slot checks one behaviour of the range pages. Because init and cleanup run around every
// test function and every data row, no wizard state carries over from one to the next.
class TestRangeSteps : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void decodeSensorValue_data();
    void decodeSensorValue();

    void choosesTheNextSensor();
    void everySensorDoneEndsTheLoop_data();
    void everySensorDoneEndsTheLoop();
    void skipOfferedWhileAnotherAxisFollows_data();
    void skipOfferedWhileAnotherAxisFollows();
    void skipMarksTheWholeAxis();
    void filterSettingsAreWritten_data();
    void filterSettingsAreWritten();
    void savesOnlyWhatChanged_data();
    void savesOnlyWhatChanged();
    void lostSaveWaitsUntilExit_data();
    void lostSaveWaitsUntilExit();

    void measurementNeedsTwentySteadyRows_data();
    void measurementNeedsTwentySteadyRows();
    void secondEndIsNotTheFirst_data();
    void secondEndIsNotTheFirst();
    void rangeDecision_data();
    void rangeDecision();
    void backOnSecondDirectionMeasuresFirstAgain();
    void rangeIsWrittenAndSaved();

private:
    // Page 10 of sensor s up to the Next button.
    void chooseSensor(int s);
    // One sensor chosen and its seven filter parameters written, the save due on the next tick.
    void writeFilterParameters();
    // The page led up to the tick that saves.
    void reachSave(int page);
    // Holds the wizard, the main form and the simulated request. It is created in init and
    // destroyed in cleanup.
    std::unique_ptr<CalibrationStepsFixture> f;
};

void TestRangeSteps::init()
{
    f = std::make_unique<CalibrationStepsFixture>();
    // A fixture that is not ready fails init, and QTest then does not run the test function.
    QVERIFY(f->ready());
}

void TestRangeSteps::cleanup()
{
    f.reset();
}

// Opens page 10 with no sensor yet (index -1), marks s as selected as if the joystick had answered
// its select request, and ticks once. The page then takes s as SensorIndex and runs sub-step 1,
// the filter setting that waits for Next. Callers mark the sensors before s as calibrated or
// skipped; otherwise page 10 picks another sensor and the checks fail.
void TestRangeSteps::chooseSensor(int s)
{
    f->openPage(10, -1);
    f->form().Sensors[size_t(s)].Selected = 1;
    f->tick();
    QCOMPARE(f->wizard().SensorIndex, s);
    QCOMPARE(f->wizard().SubStep, 1);
}

// One sensor, one per axis. Next starts the writes of slots 1, 2, 3, 4, 5, 11 and 12, and each
// tick/answer pair completes one of them.
void TestRangeSteps::writeFilterParameters()
{
    f->prepareSensors(1, 1);
    chooseSensor(0);
    f->wizard().NextButtonClick();
    // Exactly seven pairs, so the save has not gone out yet. Callers make the tick that sends it
    // and watch it themselves.
    for (int k = 0; k < 7; ++k) {
        f->tick();
        f->answer();
    }
}

// Bit 13 is the sign of a 14-bit ones' complement value. 0x3FFE decodes to -1, 0x3FFF (negative
// zero) to 0 and 0x2000 to -8191. Bits above the width are dropped, so 0xC005 decodes to 5.
void TestRangeSteps::decodeSensorValue_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("decoded");
    QTest::newRow("minus one") << 0x3FFE << 14 << -1;
    QTest::newRow("plus 4096") << 0x1000 << 14 << 4096;
    QTest::newRow("most negative") << 0x2000 << 14 << -8191;
    QTest::newRow("negative zero") << 0x3FFF << 14 << 0;
    QTest::newRow("most positive") << 0x1FFF << 14 << 8191;
    QTest::newRow("bits above 13 ignored") << 0xC005 << 14 << 5;
    QTest::newRow("one bit keeps bit 0") << 0x0003 << 1 << 1;
}

void TestRangeSteps::decodeSensorValue()
{
    QFETCH(int, value);
    QFETCH(int, bits);
    QFETCH(int, decoded);
    // DecodeSensorValue is static, so it is called without going through the fixture's wizard.
    QCOMPARE(TMasterForm::DecodeSensorValue(value, bits), decoded);
}

// The first read sensor that is neither calibrated nor skipped is selected, then chosen.
void TestRangeSteps::choosesTheNextSensor()
{
    // Four sensors, two per axis. Sensor 0 is calibrated and sensor 1 skipped, so sensor 2, the
    // first of the Y pair, is the first one left.
    f->prepareSensors(4, 2);
    TMForm &model = f->form();
    model.Sensors[0].Calibrated = 1;
    model.Sensors[1].Calibrated = 10;
    f->openPage(10, -1);

    // The first tick only asks the joystick to select sensor 2 (the last value of the request) and
    // stays at sub-step 0.
    f->tick();
    QCOMPARE(f->request(), (QList<int>{CMD_SELECT_SENSOR, 255, 255, 2}));
    QCOMPARE(f->wizard().SubStep, 0);
    QCOMPARE(ledColour(2), Green);
    // The answer is what marks sensor 2 as Selected in the model. The next tick relies on that
    // mark to choose it.
    f->answer();
    QCOMPARE(model.Sensors[2].Selected, 1);

    f->tick();
    QCOMPARE(f->wizard().SensorIndex, 2);
    QCOMPARE(f->wizard().SubStep, 1);
    QCOMPARE(ledColour(0), Lime);
    QCOMPARE(ledColour(1), Olive);
    QCOMPARE(ledColour(2), Blue);
    QCOMPARE(ledColour(3), Green);
    // Every PercentBar segment is Lime except 7 and 8, which are grey.
    for (int k = 0; k < 16; ++k)
        QCOMPARE(f->wui().PercentBar->SegmentColor(k), k == 7 || k == 8 ? QColor(0x80, 0x80, 0x80) : Lime);
    // Sub-step 1 ran in the same tick: the axis, the text and the meter of the chosen filter.
    QCOMPARE(f->wizard().AxisLetter, QStringLiteral("Y"));
    QCOMPARE(f->wui().Label2->HTMLText().value(0),
             QStringLiteral("FILTER Setting for <FONT color=\"#0000FF\"><b>Axis Y</b></FONT> / <FONT "
                            "color=\"#0000FF\"><b>Sensor #2</b></FONT>!<BR>Select the filter settings in the "
                            "fields below:"));
    // The meter's bounds follow the filter combo box. Index 4 changes them on the next tick
    // without leaving page 10, since only Next starts the writes.
    QCOMPARE(f->wui().VrMeter1->MaxValue(), 5290);
    f->wui().FilterComboBox->setCurrentIndex(4);
    f->tick();
    QCOMPARE(f->wui().VrMeter1->MaxValue(), 1511);
    QCOMPARE(f->wui().VrMeter1->MinValue(), -1512);
    QCOMPARE(f->wizard().Tag, 10);
}

// Calibrated values 1 and 10 both count as done. When no sensor is left, page 10 goes on to page
// 39.
void TestRangeSteps::everySensorDoneEndsTheLoop_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("calibrated");
    QTest::addColumn<int>("page");
    QTest::newRow("calibrated and skipped") << 3 << QList<int>{1, 10, 1} << 39;
    QTest::newRow("one left") << 3 << QList<int>{1, 0, 10} << 10;
    QTest::newRow("no sensors") << 0 << QList<int>{} << 39;
    // A count beyond the six records: only the records are looked at.
    QTest::newRow("count beyond the model") << 9 << QList<int>{1, 1, 1, 1, 1, 1} << 39;
}

void TestRangeSteps::everySensorDoneEndsTheLoop()
{
    QFETCH(int, count);
    QFETCH(QList<int>, calibrated);
    QFETCH(int, page);
    f->prepareSensors(count, 1);
    for (int s = 0; s < calibrated.size(); ++s)
        f->form().Sensors[size_t(s)].Calibrated = calibrated[s];
    f->openPage(10, 0);
    f->tick();
    QCOMPARE(f->wizard().Tag, page);
    // On page 39, SensorIndex is left equal to the count: 0 for "no sensors" and 9 for the row
    // with the larger count.
    if (page == 39)
        QCOMPARE(f->wizard().SensorIndex, count);
}

// With six sensors, two per axis, sensor s belongs to axis 'X' + s/2: sensor 3 gives "Skip axis
// Y". The skip is offered only for s < 4, the X and Y sensors, and never for Z.
void TestRangeSteps::skipOfferedWhileAnotherAxisFollows_data()
{
    QTest::addColumn<int>("sensor");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("caption");
    for (int s = 0; s < 6; ++s)
        QTest::addRow("sensor %d", s) << s << (s < 4) << QStringLiteral("Skip axis %1").arg(QChar('X' + s / 2));
}

// The sensors before the row's sensor are marked calibrated so that chooseSensor lands on it. The
// Back button doubles as the skip button.
void TestRangeSteps::skipOfferedWhileAnotherAxisFollows()
{
    QFETCH(int, sensor);
    QFETCH(bool, offered);
    QFETCH(QString, caption);
    f->prepareSensors(6, 2);
    for (int s = 0; s < sensor; ++s)
        f->form().Sensors[size_t(s)].Calibrated = 1;
    chooseSensor(sensor);
    QCOMPARE(f->wui().BackButton->isVisibleTo(&f->wizard()), offered);
    if (offered)
        QCOMPARE(f->wui().BackButton->text(), caption);
}

// Skipping on the first Y sensor skips both; the next tick selects the first Z sensor.
void TestRangeSteps::skipMarksTheWholeAxis()
{
    // X is done, so chooseSensor picks sensor 2. Back then acts as "Skip axis Y".
    f->prepareSensors(6, 2);
    TMForm &model = f->form();
    model.Sensors[0].Calibrated = 1;
    model.Sensors[1].Calibrated = 1;
    chooseSensor(2);
    f->wizard().BackButtonClick();
    f->tick();
    QCOMPARE(model.Sensors[2].Calibrated, 10);
    QCOMPARE(model.Sensors[3].Calibrated, 10);
    QCOMPARE(model.Sensors[4].Calibrated, 0);
    QCOMPARE(f->wizard().SubStep, 0);
    QVERIFY(f->request().isEmpty());

    // Skipping sends nothing itself. Only the tick after it selects sensor 4, the first Z sensor,
    // and both Y LEDs then show Olive.
    f->tick();
    QCOMPARE(f->request(), (QList<int>{CMD_SELECT_SENSOR, 255, 255, 4}));
    f->answer();
    f->tick();
    QCOMPARE(f->wizard().SensorIndex, 4);
    QCOMPARE(ledColour(2), Olive);
    QCOMPARE(ledColour(3), Olive);
    QCOMPARE(f->wizard().AxisLetter, QStringLiteral("Z"));

    // With Z marked done and SubStep reset by hand, the next tick finds no sensor left: page 39,
    // with SensorIndex equal to the count of 6.
    model.Sensors[4].Calibrated = 1;
    model.Sensors[5].Calibrated = 1;
    f->wizard().SubStep = 0;
    f->tick();
    QCOMPARE(f->wizard().Tag, 39);
    QCOMPARE(f->wizard().SensorIndex, 6);
}

// Between these rows, filter 2 and filter 4 differ only in the slot 5 value (19 against 35). Clamp
// index 1 changes slots 1 and 2 to 0 and 2084 and the clamp voltages to 0 and 5 V.
void TestRangeSteps::filterSettingsAreWritten_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<int>("clamp");
    QTest::addColumn<QList<int>>("values"); // slots 1, 2, 3, 4, 5, 11, 12 in their writing order
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::newRow("500 Hz, 0.5 - 4.5 V") << 2 << 0 << QList<int>{208, 1875, 512, 512, 19, 6, 14} << 0.5 << 4.5;
    QTest::newRow("80 Hz, 0 - 5 V") << 0 << 1 << QList<int>{0, 2084, 512, 512, 3, 6, 14} << 0.0 << 5.0;
    QTest::newRow("2 kHz") << 4 << 0 << QList<int>{208, 1875, 512, 512, 35, 6, 14} << 0.5 << 4.5;
}

// The tick after Next stores the filter, resets RangeCode to 3, puts the clamp voltages into the
// model and hides Next while the writes run.
void TestRangeSteps::filterSettingsAreWritten()
{
    QFETCH(int, filter);
    QFETCH(int, clamp);
    QFETCH(QList<int>, values);
    QFETCH(double, low);
    QFETCH(double, high);
    f->prepareSensors(1, 1);
    chooseSensor(0);
    f->wui().FilterComboBox->setCurrentIndex(filter);
    f->wui().ClampComboBox->setCurrentIndex(clamp);
    f->wizard().NextButtonClick();
    f->tick();

    QCOMPARE(f->wizard().FilterIndex, filter);
    QCOMPARE(f->wizard().RangeCode, 3);
    QCOMPARE(f->form().ClampLowVolts, low);
    QCOMPARE(f->form().ClampHighVolts, high);
    QVERIFY(!f->wui().NextButton->isVisibleTo(&f->wizard()));
    const int order[] = {1, 2, 3, 4, 5, 11, 12};
    // Each write waits for its answer. The answer sets the slot's State to 1, and only the
    // following tick sends the next slot in order.
    for (int k = 0; k < 7; ++k) {
        QCOMPARE(f->request(), (QList<int>{CMD_WRITE_PARAM, order[k], 255, values[k]}));
        f->answer();
        QCOMPARE(f->form().Sensors[0].Params[size_t(order[k])].State, 1);
        f->tick();
    }
    // After the seventh answer the page is at sub-step 6 and the save is asked.
    QCOMPARE(f->wizard().SubStep, 6);
    QVERIFY(f->requested(CMD_SAVE));
}

void TestRangeSteps::savesOnlyWhatChanged_data()
{
    QTest::addColumn<bool>("joystickHoldsThem");
    QTest::newRow("all 20 values as first read") << true;
    QTest::newRow("values changed") << false;
}

// Filter 2 with clamp index 0 writes the values in held (as in filterSettingsAreWritten's first
// row). When sensor record 0 and record 6 already hold all of them, no save goes out; otherwise
// exactly one does, followed by page 11's first reading.
void TestRangeSteps::savesOnlyWhatChanged()
{
    QFETCH(bool, joystickHoldsThem);
    f->prepareSensors(1, 1);
    TMForm &model = f->form();
    if (joystickHoldsThem) {
        const int held[][2] = {{1, 208}, {2, 1875}, {3, 512}, {4, 512}, {5, 19}, {11, 6}, {12, 14}};
        for (const auto &[slot, value] : held) {
            model.Sensors[0].Params[size_t(slot)].Value = value;
            model.Sensors[6].Params[size_t(slot)].Value = value;
        }
    }
    chooseSensor(0);
    f->wui().FilterComboBox->setCurrentIndex(2);
    f->wizard().NextButtonClick();
    f->runPage(20);
    if (joystickHoldsThem) {
        QVERIFY(!f->commandsSent.contains(CMD_SAVE));
    } else {
        QCOMPARE(f->commandsSent.count(CMD_SAVE), 1);
        QCOMPARE(f->commandsSent.last(), CMD_READ_PARAM); // the save answered, page 11 measures
    }
    QCOMPARE(f->wizard().Tag, 11);
    QCOMPARE(f->wui().VrMeter1->MaxValue(), 5290);
    QCOMPARE(f->wui().VrMeter1->MinValue(), -5292);
}

// Brings the row's page to one tick before its save. Page 10 is after its seven filter writes,
// page 13 after its RANGE write is answered, and page 26 after Next.
void TestRangeSteps::reachSave(int page)
{
    switch (page) {
    case 10:
        writeFilterParameters();
        break;
    case 13:
        f->prepareSensors(1, 1);
        // State 3 marks slot 5 as pending, so page 13's first tick writes it, as
        // rangeIsWrittenAndSaved shows.
        f->form().Sensors[0].Params[5].State = 3;
        f->openPage(13, 0);
        f->tick();
        f->answer();
        break;
    case 26:
        f->prepareSensors(1, 1);
        f->openPage(26, 0);
        f->tick();
        f->wizard().NextButtonClick();
        break;
    }
}

// 3 pages × 3 losses × 2 earlier SaveDone values = 18 rows. waitingStep is the sub-step each page
// sits in after asking for its save: 6, 3 and 2.
void TestRangeSteps::lostSaveWaitsUntilExit_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("waitingStep");
    QTest::addColumn<QString>("loss");
    QTest::addColumn<int>("savedBefore"); // SaveDone as the save before left it (a real run: 1)
    const std::pair<int, int> pages[] = {{10, 6}, {13, 3}, {26, 2}};
    for (const auto &[page, step] : pages) {
        for (const char *loss : {"busy mailbox", "error", "no answer"}) {
            for (int saved : {0, 1})
                QTest::addRow("page %d, %s, SaveDone %d before", page, loss, saved)
                    << page << step << QString::fromLatin1(loss) << saved;
        }
    }
}

// The save is asked once: lost to the main window's poll in the mailbox, answered with an error
// or not at all, it leaves the page waiting without asking again until Exit.
void TestRangeSteps::lostSaveWaitsUntilExit()
{
    QFETCH(int, page);
    QFETCH(int, waitingStep);
    QFETCH(QString, loss);
    QFETCH(int, savedBefore);
    reachSave(page);
    f->form().SaveDone = savedBefore;
    // For the busy rows, a firmware read placed in the mailbox first means the pending request
    // after the tick is still that read, so the save never went out.
    const bool busy = loss == QLatin1String("busy mailbox");
    if (busy)
        f->can().StartRequest(0x31, 255, ID_FIRMWARE, CMD_READ_PARAM, 255, 255);
    f->tick();
    QCOMPARE(f->wizard().SubStep, waitingStep);
    QCOMPARE(f->request(), busy ? (QList<int>{CMD_READ_PARAM, ID_FIRMWARE, 255, 255}) : (QList<int>{CMD_SAVE, 1, 255, 0}));
    // The busy rows and the "no answer" rows both drop what is pending, so nothing ever answers
    // the save.
    if (loss == QLatin1String("error"))
        f->answerRequest(0x31, 0);
    else
        f->dropRequest();

    // Twenty empty ticks show the save is not asked again.
    for (int k = 0; k < 20; ++k) {
        f->tick();
        QVERIFY2(f->request().isEmpty(), qPrintable(QStringLiteral("asked again on tick %1").arg(k)));
    }
    QCOMPARE(f->wizard().Tag, page);
    QCOMPARE(f->wizard().SubStep, waitingStep);
    // Rows that start with SaveDone 1 check that the earlier save's flag is cleared and does not
    // stand for this one.
    QCOMPARE(f->form().SaveDone, 0);
    QCOMPARE(f->wui().ReadyLed->ColorIndex(), 3);

    // The wizard is shown first so that the isVisible check proves Exit hid it. Exit also stops
    // the calibration timer and re-enables the main form's Timer1.
    f->wizard().show();
    f->wizard().ExitButtonClick();
    QVERIFY(!f->wizard().isVisible());
    QVERIFY(!f->wizard().CalibrationTimer->Enabled());
    QVERIFY(f->form().Timer1->Enabled());
}

// ticks counts the ticks until the page changes. Worked example: nineteen rows of 1000 and one of
// 960 average (19000 + 960) / 20 = 998, which is stored. Page 20 clears all rows but row 0, so it
// is stable after 19 ticks. Pages 12 and 22 accept only a reading on the other side of row 0 of
// column 0.
void TestRangeSteps::measurementNeedsTwentySteadyRows_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("earlier");  // every row of the column before the page
    QTest::addColumn<int>("first");    // row 0 of column 0 (pages 12 and 22 compare against it)
    QTest::addColumn<QList<int>>("readings");
    QTest::addColumn<int>("ticks");    // until stable; 0: never
    QTest::addColumn<int>("result");

    QTest::newRow("page 11 from zero rows") << 11 << 0 << 0 << QList<int>{2000} << 20 << 2000;
    QTest::newRow("page 11 again: earlier rows count") << 11 << 2000 << 2000 << QList<int>{2000} << 1 << 2000;
    QTest::newRow("page 11 stick at rest") << 11 << 0 << 0 << QList<int>{50} << 0 << 0;
    QTest::newRow("page 12 negative") << 12 << 0 << 1500 << QList<int>{-1500} << 20 << -1500;
    QTest::newRow("page 12 same side as page 11") << 12 << 0 << 1500 << QList<int>{1400} << 0 << 0;
    QTest::newRow("page 11 a row below the average passes")
        << 11 << 0 << 0 << (QList<int>(19, 1000) << 960) << 20 << 998;
    QTest::newRow("page 11 a row far above the average")
        << 11 << 0 << 0 << QList<int>{1000, 1000, 1000, 1000, 1200} << 0 << 0;
    QTest::newRow("page 20 clears all but row 0") << 20 << 2000 << 2000 << QList<int>{2000} << 19 << 2000;
    QTest::newRow("page 20 threshold 80") << 20 << 0 << 0 << QList<int>{80} << 0 << 0;
    QTest::newRow("page 22 opposite side") << 22 << 0 << 1500 << QList<int>{-1400} << 20 << -1400;
    QTest::newRow("page 22 same side") << 22 << 0 << 1500 << QList<int>{1400} << 0 << 0;
}

// Ticks the page with the readings in turn; checks when the measurement becomes stable.
void TestRangeSteps::measurementNeedsTwentySteadyRows()
{
    QFETCH(int, page);
    QFETCH(int, earlier);
    QFETCH(int, first);
    QFETCH(QList<int>, readings);
    QFETCH(int, ticks);
    QFETCH(int, result);
    f->prepareSensors(1, 1);
    // Pages 11 and 20 fill column 0 of SampleHistory[sensor][row][column]; pages 12 and 22 fill
    // column 2.
    const int column = page == 11 || page == 20 ? 0 : 2;
    f->fillColumn(0, column, earlier);
    // For column 2, row 0 of column 0 is set to the first end that the page compares against. For
    // column 0, fillColumn has already set it.
    f->wizard().SampleHistory[0][0][0] = column == 2 ? first : f->wizard().SampleHistory[0][0][0];
    f->wui().VrMeter1->setMaxValue(5290);
    f->wui().VrMeter1->setMinValue(-5292);
    f->openPage(page, 0);

    int stableAfter = 0;
    // The readings repeat in a cycle. With five of them, tick 5 gives 1200 and tick 6 gives the
    // first again. The loop ends when the page changes or after 40 ticks.
    for (int t = 1; t <= 40 && f->wizard().Tag == page; ++t) {
        // raw(-1) gives 0x2000 | 8190 = 0x3FFE, the value decodeSensorValue expects to decode as
        // -1.
        f->form().Sensors[0].Params[7].Value = raw(readings[(t - 1) % readings.size()]);
        f->tick();
        if (f->wizard().Tag != page)
            stableAfter = t;
        else
            QVERIFY(f->requested(CMD_READ_PARAM) && f->can().RequestArg == 7);
        // The page reads the model value set above. Dropping the read frees the request for the
        // next tick.
        f->dropRequest();
    }
    QCOMPARE(stableAfter, ticks);
    if (ticks) {
        QCOMPARE(f->wizard().SampleHistory[0][0][column], result);
        QCOMPARE(f->messages.beeps, 1);
    } else {
        // A page that never becomes stable leaves its progress bar short of 20.
        QVERIFY(f->wui().ProgressBar->value() < 20);
    }
}

void TestRangeSteps::secondEndIsNotTheFirst_data()
{
    QTest::addColumn<int>("earlierSecond"); // every row of column 2 before page 11
    QTest::addColumn<int>("reading");       // held on page 12
    QTest::addColumn<int>("ticks");         // on page 12 until stable; 0: never
    QTest::newRow("rows of the first end left by an earlier run") << 2000 << 2000 << 0;
    QTest::newRow("from zero rows") << 0 << -1800 << 20;
}

// Page 11 done on rows an earlier run left builds page 12 in the same tick, which samples the
// reading page 11 just took: it must not be stored as the other end.
void TestRangeSteps::secondEndIsNotTheFirst()
{
    // A full column 0 makes page 11 stable on its first tick. Column 2 is filled with the row's
    // earlier value first, so the 2000 row shows that page 12 does not take the stale rows as its
    // end, while from zero rows -1800 needs all 20 ticks.
    QFETCH(int, earlierSecond);
    QFETCH(int, reading);
    QFETCH(int, ticks);
    f->prepareSensors(1, 1);
    f->fillColumn(0, 0, 2000);
    f->fillColumn(0, 2, earlierSecond);
    f->openPage(11, 0);
    f->form().Sensors[0].Params[7].Value = raw(2000);
    f->tick();
    QCOMPARE(f->wizard().Tag, 12);
    QCOMPARE(f->messages.beeps, 1);

    int stableAfter = 0;
    for (int t = 1; t <= 40 && f->wizard().Tag == 12; ++t) {
        // Dropped before each tick, since page 11's last tick, which built page 12, also left a
        // read pending.
        f->dropRequest();
        f->form().Sensors[0].Params[7].Value = raw(reading);
        f->tick();
        if (f->wizard().Tag != 12)
            stableAfter = t;
    }
    QCOMPARE(stableAfter, ticks);
    if (ticks)
        QCOMPARE(f->wizard().SampleHistory[0][0][2], reading);
}

// Codes by row: 620 and -1000 give deflections 62 and 100 and code 5, as does the mirror row. 412
// and 413 sit on either side of a boundary: code 0 against code 4.
void TestRangeSteps::rangeDecision_data()
{
    QTest::addColumn<int>("first");  // reading at the meter's maximum 1500: deflection = reading / 10
    QTest::addColumn<int>("second"); // reading at the meter's minimum -1500
    QTest::addColumn<int>("code");
    QTest::newRow("62 and 100: 60") << 620 << -1000 << 5;
    QTest::newRow("100 and 62: 60") << 1000 << -620 << 5;
    QTest::newRow("28 and 140: none") << 280 << -1400 << 0;
    QTest::newRow("95 and 150: 90") << 950 << -1500 << 2;
    QTest::newRow("full deflection: 100") << 1500 << -1500 << 7;
    QTest::newRow("far beyond: 150") << 3000 << -3000 << 3;
    QTest::newRow("just below 97 % of 40") << 412 << -1000 << 0;
    QTest::newRow("just at 97 % of 40") << 413 << -1000 << 4;
    QTest::newRow("first end negative") << -800 << 800 << 1;
}

// Page 12 decides from the two deflections on the scale of RANGE 3's full-scale value 150.
void TestRangeSteps::rangeDecision()
{
    // FilterIndex 1 and RangeCode 3 stand in for what page 10 would leave. A single tick with the
    // meter at ±1500 decides the code.
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, code);
    f->prepareSensors(1, 1);
    f->wizard().FilterIndex = 1;
    f->wizard().RangeCode = 3;
    f->fillColumn(0, 0, first);
    f->fillColumn(0, 2, second);
    f->openPage(12, 0);
    f->wui().VrMeter1->setMaxValue(1500);
    f->wui().VrMeter1->setMinValue(-1500);
    f->form().Sensors[0].Params[7].Value = raw(second);
    f->tick();

    // Slot 5 receives 8 + code, so code 5 is stored as 13. Page 13 is built in the same tick, and
    // its next tick writes that slot.
    QCOMPARE(f->wizard().RangeCode, code);
    const auto &slot5 = f->form().Sensors[0].Params[5];
    QCOMPARE(slot5.Value, 8 + code);
    QCOMPARE(f->wizard().Tag, 13);
    f->dropRequest();
    f->tick();
    QCOMPARE(f->request(), (QList<int>{CMD_WRITE_PARAM, 5, 255, 8 + code}));
}

// Back on page 12 returns to page 11 at sub-step 0 and sends nothing.
void TestRangeSteps::backOnSecondDirectionMeasuresFirstAgain()
{
    f->prepareSensors(1, 1);
    f->openPage(12, 0);
    QVERIFY(f->wui().BackButton->isVisibleTo(&f->wizard()));
    f->wizard().BackButtonClick();
    f->tick();
    QCOMPARE(f->wizard().Tag, 11);
    QCOMPARE(f->wizard().SubStep, 0);
    QVERIFY(f->request().isEmpty());
}

// Page 13: one more line of what is saved, RANGE written, saved, the history cleared.
void TestRangeSteps::rangeIsWrittenAndSaved()
{
    // The preset slots supply the summary line that page 13 appends to ILabel's existing text.
    // RangeCode 5 is what the summary shows, and slot 5 (State 3) is what gets written.
    f->prepareSensors(1, 1);
    TMForm &model = f->form();
    auto &params = model.Sensors[0].Params;
    params[1].Value = 208;
    params[2].Value = 1875;
    params[11].Value = 6;
    params[12].Value = 14;
    params[5].Value = 21;
    params[5].State = 3;
    f->wizard().FilterIndex = 2;
    f->wizard().RangeCode = 5;
    f->wui().ILabel->setHTMLText({QStringLiteral("earlier sensor")});
    f->fillColumn(0, 0, 700);
    f->fillColumn(0, 2, -700);
    f->openPage(13, 0);

    f->tick();
    QCOMPARE(f->wui().ILabel->HTMLText(),
             (QStringList{QStringLiteral("earlier sensor"),
                          QStringLiteral("FILTER : 2 <BR>RANGE : 5  <BR>TC : 6  <BR>TCSQ : 14  <BR>CLAMP-LOW : "
                                         "208  <BR>CLAMP-HIGH : 1875")}));
    QCOMPARE(f->request(), (QList<int>{CMD_WRITE_PARAM, 5, 255, 21}));
    f->answer();
    f->tick();
    QCOMPARE(f->request(), (QList<int>{CMD_SAVE, 1, 255, 0}));
    // A tick without an answer stays at sub-step 3, waiting for the save. The answer alone sets
    // SaveDone to 1.
    f->tick();
    QCOMPARE(f->wizard().SubStep, 3);
    f->answer();
    QCOMPARE(model.SaveDone, 1);
    f->tick();
    // The tick that builds page 20 also resets the history: column 1 of every row to 90000 and
    // column 2 to 0. ILabel keeps its two lines.
    QCOMPARE(f->wui().ReadyLed->ColorIndex(), 1); // page 20 built in the same tick
    QCOMPARE(f->wizard().Tag, 20);
    const auto &rows = f->wizard().SampleHistory[0];
    for (int r = 0; r < 20; ++r) {
        QCOMPARE(rows[r][1], 90000);
        QCOMPARE(rows[r][2], 0);
    }
    QCOMPARE(f->wui().ILabel->HTMLText().size(), 2);
}

QTEST_MAIN(TestRangeSteps)
#include "tst_rangesteps.moc"
