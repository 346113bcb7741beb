/*
 * Tests the calibration wizard's page rendering. Each test sets the wizard's Tag (the page) and
 * sometimes SubStep, then calls ShowStep. It then reads the Label1 title, the HTML of Label2,
 * which named components are visible, the progress bar, and the calibration timer's state and
 * frequency. init builds a fresh MainWindowFixture for each test and cleanup destroys it, so no
 * wizard state carries over between tests. The failure and button tests also click widgets and
 * grab painted pixels to check the title colour actually drawn.
 */
#include "CalibrationMaster.h"
#include "MainForm.h"
#include "MainWindowFixture.h"
#include "TShape.h"
#include "TTimer.h"
#include "TVrHPTimer.h"
#include "ui_CalibrationMaster.h"

#include <QTest>
#include <memory>

// Names of the components a page may show; ExitButton is on every page.
static const QStringList PageComponents = {
    "NextButton", "BackButton", "Panel4",     "ReadyLed",  "VrMeter1",  "PercentBar",     "MLabel",
    "FLabel",     "BLabel",     "ILabel",     "JConnect",  "JDisconnect", "Radar",        "JForward",
    "JBackward",  "JNeutral",   "ProgressBar", "FilterComboBox", "ClampComboBox", "TCEdit", "TCSQEdit"};

// QTest runs the private slots in declaration order, calling init before and cleanup after each
// one; a _data slot supplies rows to the slot of the same name.
class TestCalibrationPages : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void indicatorsBelongToTheModel();
    void page_data();
    void page();
    void sensorSummary();
    void directionWords_data();
    void directionWords();
    void saveAllBeforeAnySensorHasNoDirection();
    void unknownPageLeavesOnlyExit();
    void buildResetsCaptionsAndFilter();
    void failurePages();
    void buttons();
    void exitHidesAndKeepsMembers();

private:
    // Dereferences the global MasterForm, which init verifies is non-null once the fixture has
    // been built.
    TMasterForm &wizard() { return *MasterForm; }
    Ui::TMasterForm &ui() { return *MasterForm->ui; }
    QStringList shownComponents() const;
    // Joins the label's HTML lines with '|', so a multi-line page text compares as one string.
    QString pageText() { return ui().Label2->HTMLText().join(QLatin1Char('|')); }
    static bool drawnIn(QWidget *w, const QColor &colour);

    // Owns the main window and its forms for a single test; cleanup resets it.
    std::unique_ptr<MainWindowFixture> fixture;
};

void TestCalibrationPages::init()
{
    fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture->ready());
    QVERIFY(MasterForm);
    wizard().show(); // visibility of the page's components is what the tests read
}

void TestCalibrationPages::cleanup() { fixture.reset(); }

// Looks up each name in PageComponents with findChild and skips names that are not found. The
// result follows PageComponents order, so callers comparing against a row's list sort both sides
// first. ExitButton is not in the list, so it never appears here.
QStringList TestCalibrationPages::shownComponents() const
{
    QStringList shown;
    for (const QString &name : PageComponents) {
        auto *w = MasterForm->findChild<QWidget *>(name);
        if (w && !w->isHidden())
            shown.append(name);
    }
    return shown;
}

// Whether any pixel of the widget as painted has exactly that colour (the glyphs' cores do).
bool TestCalibrationPages::drawnIn(QWidget *w, const QColor &colour)
{
    // grab renders the widget as painted. The scan returns at the first exactly matching pixel, so
    // only a miss costs a full width × height pass.
    const QImage image = w->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
    return false;
}

void TestCalibrationPages::indicatorsBelongToTheModel()
{
    // Sensors 0 to 5 each own a circular LED on Panel4 at a 25 px pitch. For i = 2 the LED is at x
    // = 50 and 22 px wide, which leaves a 3 px gap between neighbours. Slot 6 has no LED, and no
    // sensor is selected yet.
    for (int i = 0; i < 6; ++i) {
        TShape *led = fixture->form().Sensors[size_t(i)].Led;
        QVERIFY(led);
        QCOMPARE(led->parentWidget(), ui().Panel4);
        QCOMPARE(led->geometry(), QRect(25 * i, 0, 22, ui().Panel4->height()));
        QCOMPARE(led->Shape(), TShape::stCircle);
    }
    QVERIFY(!fixture->form().Sensors[6].Led);
    QCOMPARE(wizard().SensorIndex, -1);
}

void TestCalibrationPages::page_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    // rate is the calibration timer frequency the page must set.
    QTest::addColumn<int>("progress"); // -1: no bar
    QTest::addColumn<int>("rate");

    const QString power = "The Joystick is <FONT color=\"#FF0000\"><b> powered ON</b></FONT>.<BR>To begin the "
                          "calibration, <FONT color=\"#008000\"><b>power OFF</b></FONT> the Joystick.";
    // Page 0 shows only JDisconnect, with no progress bar.
    QTest::newRow("0 power off") << 0 << power << QStringList{"JDisconnect"} << -1 << 10;
    QTest::newRow("2 power on") << 2
                                << "Make sure that the Joystick is connected to the CANetwork and <FONT "
                                   "color=\"#008000\"><b>power it ON</b></FONT>."
                                << QStringList{"JConnect", "ProgressBar"} << 5000 << 200;
    QTest::newRow("3 detecting") << 3 << "<I>Detecting the number of supported sensors ...</I>"
                                 << QStringList{"Panel4", "Radar", "ProgressBar"} << 2 << 5;
    QTest::newRow("10 filter") << 10 << "Sensor FILTER Setting!"
                               << QStringList{"NextButton", "Panel4", "VrMeter1", "PercentBar", "FilterComboBox",
                                              "ClampComboBox", "TCEdit", "TCSQEdit"}
                               << -1 << 3;
    // A null text makes page() skip the text check for this row.
    QTest::newRow("12 range back")
        << 12 << QString()
        << QStringList{"BackButton", "Panel4", "ReadyLed", "VrMeter1", "PercentBar", "MLabel", "FLabel", "BLabel",
                       "JBackward", "ProgressBar"}
        << 20 << 5;
    QTest::newRow("13 saving") << 13 << "Data listed below will be SAVED in the Joystick.<BR><I>Saving data ... </I>"
                               << QStringList{"Panel4", "ILabel"} << -1 << 5;
    QTest::newRow("24 write") << 24 << "Parametrs calculation. \n Write data in the Joystick ..."
                              << QStringList{"Panel4", "ProgressBar"} << 20 << 5;
    QTest::newRow("25 centre") << 25
                               << "CENTER POINT Adjustment! Set Joystick at the middle point and release it."
                               << QStringList{"Panel4", "JNeutral", "ProgressBar"} << 20 << 30;
    QTest::newRow("26 save") << 26 << "Press NEXT to SAVE DATA in the Joystick."
                             << QStringList{"NextButton", "Panel4", "ReadyLed", "ILabel", "ProgressBar"} << 20 << 5;
    QTest::newRow("28 limits") << 28 << "Limits calculation! Push Joystick Maximum forward and hold it."
                               << QStringList{"Panel4", "ReadyLed", "VrMeter1", "PercentBar", "FLabel", "JForward",
                                              "ProgressBar"}
                               << 20 << 5;
    // The compensation page shows only the bar, with a maximum of 510.
    QTest::newRow("30 compensation") << 30 << "All Sensors activate !" << QStringList{"ProgressBar"} << 510 << 5;
    QTest::newRow("39 done") << 39
                             << "Congratulations! All sensors of your Joystick successfully calibrated. Do not forget "
                                "to update your profile before starting to use the device!"
                             << QStringList{} << -1 << 5;
}

void TestCalibrationPages::page()
{
    QFETCH(int, page);
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    QFETCH(int, progress);
    QFETCH(int, rate);

    // SubStep is set to a non-zero value first, so the later check proves that ShowStep resets it
    // to 0.
    wizard().SubStep = 7;
    wizard().Tag = page;
    wizard().ShowStep();

    // The title carries a trailing space and must be green.
    QCOMPARE(ui().Label1->text(), QStringLiteral("STEP %1 ").arg(page));
    QCOMPARE(ui().Label1->palette().color(QPalette::WindowText), QColor(0x00, 0x80, 0x00));
    if (!text.isNull())
        QCOMPARE(pageText(), text);
    // Only the set of visible components matters, so both lists are sorted before the comparison.
    QStringList expected = shown;
    QStringList actual = shownComponents();
    expected.sort();
    actual.sort();
    QCOMPARE(actual, expected);
    // Exit is checked on its own because every page must keep it visible.
    QVERIFY(!ui().ExitButton->isHidden());
    if (progress >= 0) {
        QCOMPARE(ui().ProgressBar->maximum(), progress);
        QCOMPARE(ui().ProgressBar->value(), 0);
    }
    // Any page that shows ReadyLed must start it at colour index 1.
    if (shown.contains("ReadyLed"))
        QCOMPARE(ui().ReadyLed->ColorIndex(), 1);
    QCOMPARE(wizard().SubStep, 0);
    QVERIFY(wizard().CalibrationTimer->Enabled());
    QCOMPARE(wizard().CalibrationTimer->Frequency(), rate);
}

void TestCalibrationPages::sensorSummary()
{
    // 4 sensors with 2 per axis gives 4 / 2 = 2 axes in the text. The bar maximum is 20 ×
    // SensorCount: 20 × 4 = 80.
    fixture->form().JoystickInfo.SensorsPerAxis = 2;
    wizard().SensorCount = 4;
    wizard().Tag = 4;
    wizard().ShowStep();
    QCOMPARE(pageText(), QStringLiteral("<FONT color=\"#008000\"><b>4</b></FONT> sensors detected.<BR>"
                                        "<FONT color=\"#008000\"><b>2</b></FONT> axes with <FONT "
                                        "color=\"#008000\"><b>2</b></FONT> sensors per axis.<BR>"
                                        "<I>Reading the sensors configuration ...</I>"));
    QCOMPARE(ui().ProgressBar->maximum(), 80);
    QVERIFY(ui().Radar->Animate());
}

void TestCalibrationPages::directionWords_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("axis");
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("word");

    // Both heads stop just before the direction word, so a test row fixes the head and the word
    // separately.
    const QString range = "Sensor RANGE Adjustment!<BR>Move the Joystick <FONT color=\"#008000\"><b>Maximum ";
    const QString sens = "Sensor SENSITIVITY Adjustment!<BR>Move the Joystick <FONT color=\"#008000\"><b>Maximum ";
    // Axis 0 reads RIGHT on page 11 but LEFT on page 22, so the word depends on both the page and
    // the axis. Axis -1 and axis 3 get no word.
    QTest::newRow("11 X") << 11 << 0 << range << "RIGHT";
    QTest::newRow("11 Z") << 11 << 2 << range << "CLOCKWISE";
    QTest::newRow("12 Y") << 12 << 1 << range << "BACKWARD";
    QTest::newRow("12 Z") << 12 << 2 << range << "COUNTERCLOCKWISE";
    QTest::newRow("20 Y") << 20 << 1 << sens << "FORWARD";
    QTest::newRow("22 X") << 22 << 0 << sens << "LEFT";
    QTest::newRow("22 no axis") << 22 << -1 << sens << "";
    QTest::newRow("20 axis 3") << 20 << 3 << sens << "";
}

void TestCalibrationPages::directionWords()
{
    QFETCH(int, page);
    QFETCH(int, axis);
    QFETCH(QString, head);
    QFETCH(QString, word);

    // Only the sensor named by SensorIndex decides the word, so sensor 3's Axis is set and that
    // index is selected.
    fixture->form().Sensors[3].Axis = axis;
    wizard().SensorIndex = 3;
    wizard().Tag = page;
    wizard().ShowStep();
    QCOMPARE(pageText(), head + word + " until it stops</b></FONT> and hold it.");
}

void TestCalibrationPages::saveAllBeforeAnySensorHasNoDirection()
{
    // Sensor 0 has an axis, but SensorIndex stays -1, so no sensor is consulted and the word is
    // empty. That leaves two spaces after "Maximum".
    fixture->form().Sensors[0].Axis = 1;
    QCOMPARE(wizard().SensorIndex, -1);
    wizard().Tag = 22;
    wizard().ShowStep();
    QVERIFY(pageText().endsWith("<b>Maximum  until it stops</b></FONT> and hold it."));
}

void TestCalibrationPages::unknownPageLeavesOnlyExit()
{
    // Page 10 is shown first to record a known title and text. Page 31, which has no row in the
    // page table, must then hide every listed component, stop the timer and reset SubStep, while
    // leaving that title and text untouched.
    wizard().Tag = 10;
    wizard().ShowStep();
    const QString title = ui().Label1->text();
    const QString text = pageText();

    wizard().SubStep = 4;
    wizard().Tag = 31;
    wizard().ShowStep();
    QVERIFY(!wizard().CalibrationTimer->Enabled());
    QCOMPARE(shownComponents(), QStringList());
    QVERIFY(!ui().ExitButton->isHidden());
    QCOMPARE(ui().Label1->text(), title);
    QCOMPARE(pageText(), text);
    QCOMPARE(wizard().SubStep, 0);
}

void TestCalibrationPages::buildResetsCaptionsAndFilter()
{
    // A non-default filter index is chosen first so that the page's reset to index 2 ("500 Hz") is
    // observable. The meter is zeroed as well.
    ui().FilterComboBox->setCurrentIndex(4);
    wizard().Tag = 10;
    wizard().ShowStep();
    QCOMPARE(ui().NextButton->text(), QStringLiteral("Set and Continue"));
    QCOMPARE(ui().FilterComboBox->currentIndex(), 2);
    QCOMPARE(ui().FilterComboBox->currentText(), QStringLiteral("500 Hz"));
    QCOMPARE(ui().VrMeter1->Value(), 0);

    // A sentinel caption proves that page 23 restores both button captions.
    ui().BackButton->setText("elsewhere");
    wizard().Tag = 23;
    wizard().ShowStep();
    QCOMPARE(ui().NextButton->text(), QStringLiteral("Next >>"));
    QCOMPARE(ui().BackButton->text(), QStringLiteral("<< Back"));
}

void TestCalibrationPages::failurePages()
{
    // Page 2 seeds the default ErrorText. It is then overwritten, so page 50 must show whatever
    // ErrorText holds at that moment.
    wizard().Tag = 2;
    wizard().ShowStep();
    QCOMPARE(wizard().ErrorText, QStringLiteral("The Joystic not responding to the requests!"));
    wizard().ErrorText = "Joystick busy!";
    wizard().Tag = 50;
    wizard().ShowStep();
    QCOMPARE(ui().Label1->text(), QStringLiteral("Connection FAILED ! "));
    QCOMPARE(ui().Label1->palette().color(QPalette::WindowText), QColor(0xFF, 0x00, 0x00));
    // The palette alone does not prove the colour was painted, so the grabbed pixels are checked
    // for red and for the absence of green.
    QVERIFY(drawnIn(ui().Label1, QColor(0xFF, 0x00, 0x00)));
    QVERIFY(!drawnIn(ui().Label1, QColor(0x00, 0x80, 0x00)));
    QCOMPARE(pageText(), QStringLiteral("Joystick busy!"));
    QCOMPARE(ui().NextButton->text(), QStringLiteral("Try to connect again."));

    // AxisLetter is inserted both into the failure text and into the Next caption.
    wizard().AxisLetter = "Y";
    wizard().Tag = 51;
    wizard().ShowStep();
    QCOMPARE(ui().Label1->text(), QStringLiteral("Calibration FAILED !"));
    QVERIFY(drawnIn(ui().Label1, QColor(0xFF, 0x00, 0x00)));
    QCOMPARE(pageText(), QStringLiteral("Creation of Compensation Table faild! It is necessary to repeat the "
                                        "calibration of sensors on the axis Y !"));
    QCOMPARE(ui().NextButton->text(), QStringLiteral("Calibrate axis Y again."));
    QCOMPARE(shownComponents(), QStringList{"NextButton"});

    wizard().Tag = 0; // a green title again after a red one
    wizard().ShowStep();
    // This catches a title that keeps a stale red after a failure page.
    QVERIFY(drawnIn(ui().Label1, QColor(0x00, 0x80, 0x00)));
    QVERIFY(!drawnIn(ui().Label1, QColor(0xFF, 0x00, 0x00)));
}

void TestCalibrationPages::buttons()
{
    wizard().Tag = 26;
    wizard().ShowStep();
    // Page 26 shows Next. The first click sets SubStep to 1, and the following presses must not
    // advance it further.
    QTest::mouseClick(ui().NextButton, Qt::LeftButton);
    QTest::mouseClick(ui().NextButton, Qt::LeftButton); // a double click is one press
    QCOMPARE(wizard().SubStep, 1);
    QTest::keyClick(ui().NextButton, Qt::Key_Space); // so is a key press before the next tick
    QCOMPARE(wizard().SubStep, 1);
    wizard().Tag = 12;
    wizard().ShowStep();
    // On page 12 Back sets SubStep to 10.
    QTest::mouseClick(ui().BackButton, Qt::LeftButton);
    QCOMPARE(wizard().SubStep, 10);
    // Escape on the form must not close it; only Exit hides the wizard.
    QTest::keyClick(&wizard(), Qt::Key_Escape);
    QVERIFY(wizard().isVisible());
}

void TestCalibrationPages::exitHidesAndKeepsMembers()
{
    TMForm &form = fixture->form();
    // The refresh interval is set away from 200 so that Exit's reset to 200 is observable.
    // SensorCount is changed after ShowStep to prove that Exit keeps the wizard's members, just as
    // it keeps Tag.
    form.RefreshTimer->setInterval(5000);
    wizard().Tag = 25;
    wizard().ShowStep();
    wizard().SensorCount = 3;
    QTest::mouseClick(ui().ExitButton, Qt::LeftButton);

    QVERIFY(!wizard().isVisible());
    QVERIFY(!wizard().CalibrationTimer->Enabled());
    QVERIFY(form.Timer1->Enabled());
    QCOMPARE(form.RefreshTimer->Interval(), 200);
    QCOMPARE(wizard().Tag, 25);
    QCOMPARE(wizard().SensorCount, 3);
}

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestCalibrationPages)
#include "tst_calibrationpages.moc"
