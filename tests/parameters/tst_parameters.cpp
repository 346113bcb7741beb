/*
 * Tests the main form's parameter page against a fixture that builds the window and a CAN
 * transport whose single request mailbox a test can read, answer or drop. Each test gets a fresh
 * fixture from init and loses it in cleanup, so no slot state, request or open dialog carries
 * over. Tests act through button clicks or direct handler calls and then run the periodic tick by
 * calling Timer1Timer by hand. That tick writes pending slots and fills the parameter list.
 * Assertions read the chosen sensor's slot records, the mailbox fields and the public fields of
 * the global MasterForm.
 */
#include "CalibrationMaster.h"
#include "Clock.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "MainWindowFixture.h"
#include "TTimer.h"
#include "TransmissionStend.h"
#include "ui_MainForm.h"

#include <QTest>
#include <QTreeWidget>
#include <memory>

using namespace JoystickProtocol;

namespace {

// A value copy of the three slot fields these tests watch, so that two snapshots can be compared
// whole with ==.
struct SlotCopy
{
    int Value;
    int State;
    quint32 RefreshRequested;
    bool operator==(const SlotCopy &) const = default;
};

// Every slot of every sensor record, to see that nothing was touched.
QList<SlotCopy> allSlots(const TMForm &form)
{
    // Sensors are walked in order and then their slots, so two snapshots line up position by
    // position only while the record counts stay the same.
    QList<SlotCopy> copies;
    for (const auto &sensor : form.Sensors)
        for (const auto &slot : sensor.Params)
            copies.append({slot.Value, slot.State, slot.RefreshRequested});
    return copies;
}

QStringList rowOf(const QTreeWidget &list, int i)
{
    // The caller must ask only for an existing row. Its three columns hold the parameter number,
    // the catalogue name and the shown value.
    const QTreeWidgetItem *row = list.topLevelItem(i);
    return {row->text(0), row->text(1), row->text(2)};
}

} // namespace

class TestParameters : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void setButton_data();
    void setButton();
    void secondSetWaitsForTheFirst();
    void saveAllMarksTheManualSetAndOpensTheWizard();
    void saveAllWritesLowestSlotFirst();
    void errorStatusEndsTheWrite();
    void listShowsValues_data();
    void listShowsValues();
    void listRowsBelongToParameters();
    void listStaysEmptyWithoutIds();
    void sensorChoice_data();
    void sensorChoice();
    void sensorChoiceRefusedWhileBusy();
    void normalizedTouchesNoSlot();
    void normalizedStopsTheTickStep();
    void refreshAsksForTheChosenSensor();
    void calculatorEdits();
    void clearEmptiesTheLog();

private:
    TMForm &form() { return fixture->form(); }
    Ui::TMForm &ui() { return *fixture->form().ui; }
    TTransMain &can() { return fixture->can(); }
    void chooseSensor(int sensor);

    // Rebuilt for every test so that each one starts from the form's design-time state.
    std::unique_ptr<MainWindowFixture> fixture;
};

void TestParameters::init()
{
    fixture = std::make_unique<MainWindowFixture>();
    // Stops the test at once if the window or transport did not come up.
    QVERIFY(fixture->ready());
}

void TestParameters::cleanup()
{
    // Destroys the window before the next init builds another one.
    fixture.reset();
}

// The sensor chosen as a sensor choice or the calibration wizard would, the mailbox idle.
void TestParameters::chooseSensor(int sensor)
{
    form().CurrentSensor = sensor;
    // Setting CurrentSensor directly skips the choice handler and its select request. Dropping the
    // request also clears anything setup left in the mailbox, so the next request a test sees is
    // its own.
    fixture->dropRequest();
}

void TestParameters::setButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("filterIndex");
    // Columns: the button's object name, the slot it writes, the value expected there and the
    // expected FilterIndex. Filter and Range both write slot 5 and set FilterIndex to 3. The Cl
    // rows expect values that setButton sets through no spin edit.
    QTest::newRow("Cl Low 0.5 V") << "Button13" << 1 << 208 << 0;
    QTest::newRow("CL Hi 4.5 V") << "Button14" << 2 << 1875 << 0;
    QTest::newRow("Filter") << "Button8" << 5 << 0x1D << 3;
    QTest::newRow("Range") << "Button9" << 5 << 0x1D << 3;
    QTest::newRow("VOQ") << "Button10" << 3 << 0x0234 << 0;
    QTest::newRow("Sens") << "Button11" << 4 << 0x0700 << 0;
    QTest::newRow("TC") << "Button15" << 11 << 0x11 << 0;
    QTest::newRow("TCSQ") << "Button16" << 12 << 0x22 << 0;
}

void TestParameters::setButton()
{
    QFETCH(QString, button);
    QFETCH(int, slot);
    QFETCH(int, value);
    QFETCH(int, filterIndex);
    chooseSensor(3);
    ui().AdvSpinEdit27->setValue(3);
    ui().AdvSpinEdit28->setValue(5);
    ui().AdvSpinEdit29->setValue(0x0234);
    ui().AdvSpinEdit30->setValue(0x0700);
    ui().AdvSpinEdit33->setValue(0x11);
    ui().AdvSpinEdit34->setValue(0x22);
    // RangeCode is preset so the test can see that a single Set leaves it alone.
    MasterForm->RangeCode = 6;

    // The button is found by object name, so one table row is enough to name it.
    form().findChild<QPushButton *>(button)->click();

    const auto &param = form().Sensors[3].Params[slot];
    QCOMPARE(param.State, 3);
    QCOMPARE(param.Value, value);
    QCOMPARE(MasterForm->FilterIndex, filterIndex);
    QCOMPARE(MasterForm->RangeCode, 6); // only SAVE ALL sets it
    // A request is outstanding at RequestState 1, and the mailbox is idle at 0. Because the
    // mailbox was idle, the click started the write at once with tag 0, the slot as argument, 255
    // and the value.
    QCOMPARE(can().RequestState, 1);
    QCOMPARE(can().RequestNode, 0x31);
    QCOMPARE(can().RequestTag, 0);
    QCOMPARE(can().RequestArg, slot);
    QCOMPARE(can().RequestCommand, CMD_WRITE_PARAM);
    QCOMPARE(can().RequestValue1, 255);
    QCOMPARE(can().RequestValue2, value);
}

// The second "Set" finds the mailbox busy: its slot stays pending and the tick writes it once
// the first is answered.
void TestParameters::secondSetWaitsForTheFirst()
{
    chooseSensor(0);
    form().Button10Click(ui().Button10);
    // The first Set holds the mailbox for slot 3, so the second one can only mark slot 4 pending
    // at State 3.
    form().Button11Click(ui().Button11);
    QCOMPARE(can().RequestArg, 3);
    QCOMPARE(form().Sensors[0].Params[4].State, 3);

    form().Timer1Timer(); // slot 3 still pending: asked again, the mailbox refuses
    QCOMPARE(can().RequestArg, 3);
    // Answering completes slot 3, which goes to State 1, and frees the mailbox.
    fixture->answerRequest(0x20, 0, 513);
    QCOMPARE(form().Sensors[0].Params[3].State, 1);
    // The next tick picks slot 4, the one slot still pending.
    form().Timer1Timer();
    QCOMPARE(can().RequestState, 1);
    QCOMPARE(can().RequestArg, 4);
    QCOMPARE(can().RequestValue2, 2048);
    fixture->answerRequest(0x20, 0, 2048);
    QCOMPARE(form().Sensors[0].Params[4].State, 1);
    form().Timer1Timer();
    // With no slot pending, the tick sends nothing.
    QCOMPARE(can().RequestState, 0);
}

void TestParameters::saveAllMarksTheManualSetAndOpensTheWizard()
{
    chooseSensor(1);
    // SAVE ALL on sensor 1 marks the seven slots below pending and sets the master form's
    // FilterIndex, RangeCode and Tag before showing it.
    form().Button12Click(ui().Button12);
    const QList<std::pair<int, int>> expected = {{1, 208}, {2, 1875}, {3, 513}, {4, 2048},
                                                 {5, 16},  {11, 6},   {12, 14}};
    for (const auto &[slot, value] : expected) {
        QCOMPARE(form().Sensors[1].Params[slot].State, 3);
        QCOMPARE(form().Sensors[1].Params[slot].Value, value);
    }
    QCOMPARE(can().RequestState, 0); // SAVE ALL itself sends nothing
    QCOMPARE(MasterForm->FilterIndex, 2);
    QCOMPARE(MasterForm->RangeCode, 0);
    QCOMPARE(MasterForm->Tag, 22);
    QVERIFY(MasterForm->isVisible());
    QVERIFY(!MasterForm->isModal());
}

void TestParameters::saveAllWritesLowestSlotFirst()
{
    chooseSensor(0);
    form().Button12Click(ui().Button12);
    QList<int> written;
    // The loop stops after 20 ticks or 8 writes, so a tick that keeps resending cannot loop
    // forever. An eighth write would still show up as a mismatch.
    for (int i = 0; i < 20 && written.size() < 8; ++i) {
        form().Timer1Timer();
        if (can().RequestState == 0)
            break;
        written << can().RequestArg;
        // The written value is echoed back as the answer, so each slot completes and the next tick
        // moves on to the following slot.
        fixture->answerRequest(0x20, 0, can().RequestValue2);
    }
    QCOMPARE(written, (QList<int>{1, 2, 3, 4, 5, 11, 12}));
}

// An error status ends the write: the slot is no longer pending and is not written again.
void TestParameters::errorStatusEndsTheWrite()
{
    chooseSensor(0);
    form().Button15Click(ui().Button15);
    // After this answer, slot 11 is at State 0 instead of the State 1 that a successful answer
    // gives. The next tick therefore finds nothing to send.
    fixture->answerRequest(0x31, 0, 6);
    QCOMPARE(form().Sensors[0].Params[11].State, 0);
    form().Timer1Timer();
    QCOMPARE(can().RequestState, 0);
}

void TestParameters::listShowsValues_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("shown");
    // The first column is the decimal text of a new row. The second is the hexadecimal text after
    // one more tick, with at least four digits and negative values shown as their 32-bit pattern,
    // for example -2 as 0xFFFFFFFE. Longer values are not cut, so 0x12345 is shown whole.
    QTest::newRow("513") << 513 << "513" << "0x0201";
    QTest::newRow("-2") << -2 << "-2" << "0xFFFFFFFE";
    QTest::newRow("0") << 0 << "0" << "0x0000";
    QTest::newRow("five digits") << 0x12345 << "74565" << "0x12345";
}

// A new row shows the decimal value, the next tick its hexadecimal form; an unread or pending
// slot's model value is shown all the same.
void TestParameters::listShowsValues()
{
    QFETCH(int, value);
    QFETCH(QString, first);
    QFETCH(QString, shown);
    chooseSensor(0);
    form().Sensors[0].Params[3].Value = value;
    form().Timer1Timer();
    QTreeWidget &list = *ui().ParamListView;
    QCOMPARE(list.topLevelItemCount(), 10); // the catalogued slots but parameter 0
    // Row 2 holds parameter 3 because the rows start at parameter 1.
    QCOMPARE(rowOf(list, 2), (QStringList{"3", "VOQ [3]", first}));
    form().Timer1Timer();
    QCOMPARE(rowOf(list, 2), (QStringList{"3", "VOQ [3]", shown}));
}

void TestParameters::listRowsBelongToParameters()
{
    chooseSensor(0);
    form().Sensors[0].Params[4].Value = 0x800;
    form().Sensors[1].Params[4].Value = 0x801;
    form().Timer1Timer();
    // Two ticks are needed: the first one creates the rows in decimal, and the second one shows
    // them in hexadecimal.
    form().Timer1Timer();
    QTreeWidget &list = *ui().ParamListView;
    QCOMPARE(list.topLevelItem(3)->text(2), QStringLiteral("0x0800"));
    chooseSensor(1);
    // After the sensor changes, a single tick already shows hexadecimal with the same row count,
    // so the existing rows are refilled from record 1 rather than built anew.
    form().Timer1Timer();
    QCOMPARE(list.topLevelItemCount(), 10);
    QCOMPARE(list.topLevelItem(3)->text(2), QStringLiteral("0x0801"));
}

void TestParameters::listStaysEmptyWithoutIds()
{
    // Every slot of record 2 is value-initialised, which leaves the tick nothing to list.
    for (auto &slot : form().Sensors[2].Params)
        slot = {};
    chooseSensor(2);
    form().Timer1Timer();
    QCOMPARE(ui().ParamListView->topLevelItemCount(), 0);
}

void TestParameters::sensorChoice_data()
{
    QTest::addColumn<int>("axes");
    QTest::addColumn<int>("perAxis");
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("sensor"); // -1: none, and no request
    // The rows fit this rule: record = rank of the axis among the set mask bits × perAxis +
    // (choice is odd). For example, in XZ double, first Z: Z ranks 1, so 1 × 2 + 0 = 2. An odd
    // choice with perAxis 1, an axis missing from the mask, or the fourth pair gives no sensor.
    // With mask 0, choices 0 and 1 map straight to records 0 and 1.
    QTest::newRow("unknown: 1 is record 0") << 0 << 0 << 0 << 0;
    QTest::newRow("unknown: 2 is record 1") << 0 << 0 << 1 << 1;
    QTest::newRow("unknown: 3 is none") << 0 << 0 << 2 << -1;
    QTest::newRow("XYZ single: Y") << 7 << 1 << 2 << 1;
    QTest::newRow("XYZ single: Z") << 7 << 1 << 4 << 2;
    QTest::newRow("XYZ single: no second X") << 7 << 1 << 1 << -1;
    QTest::newRow("XYZ double: second Y") << 7 << 2 << 3 << 3;
    QTest::newRow("XYZ double: second Z") << 7 << 2 << 5 << 5;
    QTest::newRow("XZ double: first Z") << 5 << 2 << 4 << 2;
    QTest::newRow("XZ double: no Y") << 5 << 2 << 2 << -1;
    QTest::newRow("fourth pair has no sensor") << 15 << 2 << 6 << -1;
    QTest::newRow("fourth pair, second") << 15 << 2 << 7 << -1;
}

void TestParameters::sensorChoice()
{
    QFETCH(int, axes);
    QFETCH(int, perAxis);
    QFETCH(int, choice);
    QFETCH(int, sensor);
    form().JoystickInfo.AxesMask = quint16(axes);
    form().JoystickInfo.SensorsPerAxis = perAxis;
    ui().RadioButtonN->setChecked(true); // RadioButton6 is checked at design time
    // Preset to 4, a value no row expects, so the test can see the choice overwrite it.
    form().CurrentSensor = 4;
    QRadioButton *button = form().SensorChoiceButton(choice);
    // A disabled button ignores click(), so the button is enabled first, whatever the form set.
    button->setEnabled(true);
    button->click();
    QVERIFY(button->isChecked());
    QCOMPARE(form().CurrentSensor, sensor);
    if (sensor < 0) {
        QCOMPARE(can().RequestState, 0);
        return;
    }
    QCOMPARE(can().RequestState, 1);
    QCOMPARE(can().RequestCommand, CMD_SELECT_SENSOR);
    QCOMPARE(can().RequestTag, 255);
    QCOMPARE(can().RequestArg, 255);
    QCOMPARE(can().RequestValue1, 255);
    // A select request carries 255 in tag, argument and first value, and the sensor record in the
    // second value.
    QCOMPARE(can().RequestValue2, sensor);
}

void TestParameters::sensorChoiceRefusedWhileBusy()
{
    form().JoystickInfo.AxesMask = 7;
    form().JoystickInfo.SensorsPerAxis = 1;
    // An outstanding read holds the mailbox for the rest of the test.
    can().StartRequest(0x31, 0, 9, CMD_READ_PARAM, 255, 0);
    ui().RadioButton2->setChecked(true);
    // The choice still changes CurrentSensor, but its select request is dropped rather than
    // queued.
    QCOMPARE(form().CurrentSensor, 1);
    QCOMPARE(can().RequestArg, 9); // not made again later
    ui().RadioButtonN->setChecked(true);
    // "Normalized" clears the choice to -1 and makes no request either.
    QCOMPARE(form().CurrentSensor, -1);
    QCOMPARE(can().RequestArg, 9);
}

// With "Normalized" there is no sensor record: nothing is marked, sent or refreshed, and SAVE ALL
// says that a sensor must be chosen instead of opening a wizard that would have none.
void TestParameters::normalizedTouchesNoSlot()
{
    ui().RadioButtonN->setChecked(true);
    QCOMPARE(form().CurrentSensor, -1);
    const QList<SlotCopy> before = allSlots(form());
    for (QPushButton *button : {ui().Button1, ui().Button8, ui().Button9, ui().Button10, ui().Button11,
                                ui().Button13, ui().Button14, ui().Button15, ui().Button16})
        button->click();
    // Each of the nine buttons beeps instead of acting.
    QCOMPARE(fixture->messages.beeps, 9);
    QCOMPARE(can().RequestState, 0);
    QVERIFY(!can().CheckProfileParamTimer->Enabled());
    // The refresh timer is neither started nor tagged with a sensor.
    QCOMPARE(can().CheckProfileParamTimer->Tag, 0);

    // Tag is cleared so that any change SAVE ALL made to it would show.
    MasterForm->Tag = 0;
    ui().Button12->click();
    QVERIFY(allSlots(form()) == before);
    QCOMPARE(fixture->messages.texts(), QStringList{"Choose a sensor under \"Sensor:\" before SAVE ALL."});
    QCOMPARE(MasterForm->Tag, 0);
    QVERIFY(!MasterForm->isVisible());
}

// Nothing pending is written and the list is left alone until a sensor is chosen again.
void TestParameters::normalizedStopsTheTickStep()
{
    chooseSensor(0);
    form().Button16Click(ui().Button16);
    // Slot 12 stays pending at State 3 with no request outstanding.
    fixture->dropRequest();
    ui().RadioButtonN->setChecked(true);
    // With no sensor chosen, the tick neither writes nor builds the list.
    form().Timer1Timer();
    QCOMPARE(can().RequestState, 0);
    QCOMPARE(ui().ParamListView->topLevelItemCount(), 0);
    chooseSensor(0);
    form().Timer1Timer();
    // Once the sensor is chosen again, the pending slot 12 is written on the very next tick.
    QCOMPARE(can().RequestArg, 12);
    QCOMPARE(ui().ParamListView->topLevelItemCount(), 9); // the rows below the write, 1..8 and 11
}

void TestParameters::refreshAsksForTheChosenSensor()
{
    chooseSensor(4);
    // A fixed tick count makes the RefreshRequested stamp exact.
    Clock::setTickCount(123456);
    ui().Button1->click();
    for (const auto &slot : form().Sensors[4].Params)
        QCOMPARE(slot.RefreshRequested, 123456u);
    QCOMPARE(form().Sensors[3].Params[1].RefreshRequested, 0u);
    // The timer is tagged with the sensor to read. Firing it by hand starts the read at slot 1.
    QCOMPARE(can().CheckProfileParamTimer->Tag, 4);
    QVERIFY(can().CheckProfileParamTimer->Enabled());
    can().CheckProfileParamTimer->fire();
    QCOMPARE(can().RequestArg, 1);
    QCOMPARE(can().RequestCommand, CMD_READ_PARAM);
}

void TestParameters::calculatorEdits()
{
    form().AdvSpinEdit35Change(ui().AdvSpinEdit35);
    // The handlers are called with the spin edits' design-time values. They fill AdvSpinEdit30 and
    // AdvSpinEdit29, which show their values in hexadecimal.
    form().AdvSpinEdit36Change(ui().AdvSpinEdit36);
    QCOMPARE(ui().AdvSpinEdit30->value(), 512);
    QCOMPARE(ui().AdvSpinEdit30->text(), QStringLiteral("0x200"));
    QCOMPARE(ui().AdvSpinEdit29->value(), 532);
    QCOMPARE(ui().AdvSpinEdit29->text(), QStringLiteral("0x214"));

    ui().AdvSpinEdit35->setValue(0.5);
    QCOMPARE(ui().AdvSpinEdit30->value(), 1024);
    ui().AdvSpinEdit36->setValue(-1000); // abs(b)
    // The expected value repeats the form's arithmetic with 1000 in place of -1000, truncated by
    // int().
    QCOMPARE(ui().AdvSpinEdit29->value(), int((4.5 - 1000 * 0.5 * 5 / 2048) * 0.2 * 1024));
    QCOMPARE(can().RequestState, 0); // nothing written by the calculator
}

void TestParameters::clearEmptiesTheLog()
{
    // Logging is switched on so that the received frame lands in LogView as one entry.
    ui().LogCB->setChecked(true);
    fixture->receive(0xFFFF, {2, 1, 0, 0, 0, 0, 0x20, 0});
    QCOMPARE(ui().LogView->count(), 1);
    ui().Button17->click();
    QCOMPARE(ui().LogView->count(), 0);
}

// QTEST_MAIN creates a QApplication, which the form's widgets need.
QTEST_MAIN(TestParameters)
#include "tst_parameters.moc"
