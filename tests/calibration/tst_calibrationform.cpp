#include "CalibrationMaster.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "MainWindowFixture.h"
#include "ProfileMaster.h"
#include "TProgressBar.h"
#include "TVrHPTimer.h"
#include "TransmissionStend.h"
#include "ui_CalibrationMaster.h"
#include "ui_ProfileMaster.h"

#include <QTest>
#include <memory>

// The wizards as a person sees them: their window, what every page shows, and the progress bar
// and value label that the calibration's pages drive.
class TestCalibrationForm : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void window_data();
    void window();
    void calibrationPageShows_data();
    void calibrationPageShows();
    void profilePageShows_data();
    void profilePageShows();
    void configurationProgress();
    void centreBarStartsEmpty();
    void centreBarHeldAtItsMaximum();
    void valueLabelFormat_data();
    void valueLabelFormat();

private:
    TMasterForm &wizard() { return *MasterForm; }
    Ui::TMasterForm &ui() { return *MasterForm->ui; }
    static QStringList visibleComponents(QWidget *form, const QStringList &fixed);
    void startCentrePage(int live);

    std::unique_ptr<MainWindowFixture> fixture;
};

void TestCalibrationForm::init()
{
    fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture->ready());
}

void TestCalibrationForm::cleanup() { fixture.reset(); }

// Every named widget of the form that a person sees, but the ones on every page and the
// sensor indicators (which Panel4 carries).
QStringList TestCalibrationForm::visibleComponents(QWidget *form, const QStringList &fixed)
{
    QStringList seen;
    for (QWidget *w : form->findChildren<QWidget *>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || fixed.contains(name)
            || name.startsWith(QLatin1String("SensorLed")) || !w->isVisibleTo(form))
            continue;
        seen.append(name);
    }
    seen.sort();
    return seen;
}

void TestCalibrationForm::window_data()
{
    QTest::addColumn<QString>("launcher");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("client");
    QTest::newRow("calibration wizard") << "Button7" << "Dorezadarud aviroz" << QSize(429, 337);
    QTest::newRow("profile wizard") << "Button21" << "Viderod adivod" << QSize(310, 297);
}

// Caption, design client area, a dialog border that cannot be resized and has no border icons,
// modeless, over the centre of the main window.
void TestCalibrationForm::window()
{
    QFETCH(QString, launcher);
    QFETCH(QString, caption);
    QFETCH(QSize, client);
    QWidget *form = launcher == QLatin1String("Button7") ? static_cast<QWidget *>(MasterForm) : ProfMasterForm;
    TMForm &main = fixture->form();
    main.setGeometry(140, 90, 1000, 600);
    main.show();
    main.findChild<QPushButton *>(launcher)->click();
    QVERIFY(form->isVisible());

    QCOMPARE(form->windowTitle(), caption);
    QCOMPARE(form->size(), client);
    QCOMPARE(form->minimumSize(), client);
    QCOMPARE(form->maximumSize(), client);
    const Qt::WindowFlags flags = form->windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    for (Qt::WindowType icon : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint})
        QVERIFY(!(flags & icon));
    QVERIFY(!form->isModal());
    const QPoint offset = form->frameGeometry().center() - main.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 1, qPrintable(QStringLiteral("off centre by %1, %2").arg(offset.x()).arg(offset.y())));
}

void TestCalibrationForm::calibrationPageShows_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("shown");
    const QStringList measuring{"Panel4", "ReadyLed", "VrMeter1", "PercentBar", "MLabel", "FLabel", "ProgressBar"};
    QTest::newRow("0") << 0 << QStringList{"JDisconnect"};
    QTest::newRow("2") << 2 << QStringList{"JConnect", "ProgressBar"};
    QTest::newRow("3") << 3 << QStringList{"Radar", "Panel4", "ProgressBar"};
    QTest::newRow("4") << 4 << QStringList{"Radar", "Panel4", "ProgressBar"};
    QTest::newRow("10") << 10
                        << QStringList{"NextButton", "Panel4", "VrMeter1", "PercentBar", "FilterComboBox",
                                       "LabelFilter", "ClampComboBox", "LabelClamp", "TCEdit", "LabelTC",
                                       "TCSQEdit", "LabelTCSQ"};
    QTest::newRow("11") << 11 << measuring + QStringList{"JForward"};
    QTest::newRow("12") << 12 << measuring + QStringList{"BackButton", "BLabel", "JBackward"};
    QTest::newRow("13") << 13 << QStringList{"Panel4", "ILabel"};
    QTest::newRow("20") << 20 << measuring + QStringList{"JForward"};
    QTest::newRow("22") << 22 << measuring + QStringList{"JBackward", "BLabel"};
    QTest::newRow("23") << 23 << QStringList{"Panel4", "NextButton", "ILabel"};
    QTest::newRow("24") << 24 << QStringList{"Panel4", "ProgressBar"};
    QTest::newRow("25") << 25 << QStringList{"Panel4", "JNeutral", "ProgressBar"};
    QTest::newRow("26") << 26 << QStringList{"Panel4", "ReadyLed", "NextButton", "ILabel", "ProgressBar"};
    QTest::newRow("27") << 27 << QStringList{"Panel4", "ProgressBar"};
    QTest::newRow("28") << 28
                        << QStringList{"Panel4", "ReadyLed", "VrMeter1", "PercentBar", "JForward", "FLabel",
                                       "ProgressBar"};
    QTest::newRow("29") << 29 << QStringList{"NextButton", "Panel4", "ProgressBar"};
    QTest::newRow("30") << 30 << QStringList{"ProgressBar"};
    QTest::newRow("39") << 39 << QStringList{};
    QTest::newRow("50") << 50 << QStringList{"NextButton"};
    QTest::newRow("51") << 51 << QStringList{"NextButton"};
    QTest::newRow("no such page") << 31 << QStringList{};
}

// Exactly the page's components are seen, the labels of its edits included; every page has Exit.
void TestCalibrationForm::calibrationPageShows()
{
    QFETCH(int, page);
    QFETCH(QStringList, shown);
    wizard().SensorCount = 2;
    fixture->form().JoystickInfo.SensorsPerAxis = 1;
    wizard().show();
    wizard().Tag = 10;
    wizard().ShowStep(); // a page with many components first
    wizard().Tag = page;
    wizard().ShowStep();
    shown.sort();
    QCOMPARE(visibleComponents(MasterForm, {"Panel1", "Panel2", "Panel3", "Label1", "Label2", "ExitButton"}), shown);
    QVERIFY(ui().ExitButton->isVisible());
}

void TestCalibrationForm::profilePageShows_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("0") << 0 << QStringList{"JDisconnect"};
    QTest::newRow("2") << 2 << QStringList{"JConnect", "ProgressBar"};
    QTest::newRow("3") << 3 << QStringList{"Radar", "ProgressBar"};
    QTest::newRow("4") << 4 << QStringList{"ProgressBar"};
    QTest::newRow("5") << 5 << QStringList{};
    QTest::newRow("10") << 10 << QStringList{"JDisconnect"};
    QTest::newRow("12") << 12 << QStringList{"JConnect", "ProgressBar"};
    QTest::newRow("13") << 13 << QStringList{"Radar", "ProgressBar"};
    QTest::newRow("14") << 14 << QStringList{"ProgressBar"};
    QTest::newRow("50") << 50 << QStringList{};
}

void TestCalibrationForm::profilePageShows()
{
    QFETCH(int, page);
    QFETCH(QStringList, shown);
    ProfMasterForm->show();
    ProfMasterForm->Tag = 2;
    ProfMasterForm->ShowStep();
    ProfMasterForm->Tag = page;
    ProfMasterForm->ShowStep();
    shown.sort();
    QCOMPARE(visibleComponents(ProfMasterForm, {"Panel1", "Label1", "Label2", "ExitButton"}), shown);
    QVERIFY(ProfMasterForm->ui->ExitButton->isVisible());
}

// Page 4's bar stands at 20 P + j: P the sensor being read, j the slot asked for (0 while the
// sensor is being selected). It ends held at its maximum, SensorCount x 20.
void TestCalibrationForm::configurationProgress()
{
    TMForm &model = fixture->form();
    TTransMain &can = fixture->can();
    const std::map<int, QList<int>> named{{0, {1, 3, 5}}, {1, {2}}};
    for (int s = 0; s < 6; ++s) {
        auto &sensor = model.Sensors[size_t(s)];
        sensor.State = s < 2 ? 1 : 0;
        sensor.Selected = -1;
        for (int j = 0; j < 20; ++j) {
            auto &slot = sensor.Params[size_t(j)];
            slot.ID = j;
            slot.State = 0;
            slot.Name = named.count(s) && named.at(s).contains(j) ? QStringLiteral("P%1").arg(j) : QString();
        }
    }
    wizard().SensorCount = 2;
    model.JoystickInfo.SensorsPerAxis = 1;
    wizard().Tag = 4;
    wizard().ShowStep();
    QCOMPARE(ui().ProgressBar->maximum(), 40);

    // The joystick's answer to each request, as the reply decoding would store it: a selection,
    // or a slot of the sensor being read (the first one not yet read through).
    auto answer = [&] {
        if (can.RequestCommand == JoystickProtocol::CMD_SELECT_SENSOR) {
            model.Sensors[size_t(can.RequestValue2)].Selected = 1;
            return;
        }
        for (auto &sensor : model.Sensors) {
            if (sensor.State == 1) {
                sensor.Params[size_t(can.RequestArg)].State = 1;
                return;
            }
        }
    };
    QList<int> positions;
    for (int t = 0; t < 20 && wizard().Tag == 4; ++t) {
        can.RequestState = 0;
        wizard().CalibrationTimer->fire();
        positions << ui().ProgressBar->value();
        if (can.RequestState != 0)
            answer();
    }
    QCOMPARE(positions, (QList<int>{0, 1, 3, 5, 20, 22, 40}));
    QCOMPARE(wizard().Tag, 10);
}

void TestCalibrationForm::startCentrePage(int live)
{
    wizard().SensorIndex = 0;
    fixture->form().Sensors[0].LiveValue = live;
    wizard().Tag = 25;
    wizard().ShowStep();
    wizard().show();
    wizard().CalibrationTimer->fire(); // sub-step 0 sets the bar's range, sub-step 1 samples
}

// The centre already reached: the bar's range is 0..0, an empty bar.
void TestCalibrationForm::centreBarStartsEmpty()
{
    startCentrePage(512);
    TProgressBar *bar = ui().ProgressBar;
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 0);
    QCOMPARE(bar->value(), 0);
    TProgressBar atStart;
    atStart.resize(bar->size());
    atStart.setTextVisible(bar->isTextVisible());
    atStart.setRange(0, 1);
    const auto image = [](QWidget *w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    QCOMPARE(image(bar), image(&atStart));
}

// Started 8 off the centre, then 112 off: the bar shows its maximum, not its old position.
void TestCalibrationForm::centreBarHeldAtItsMaximum()
{
    startCentrePage(520);
    QCOMPARE(ui().ProgressBar->maximum(), 8);
    fixture->form().Sensors[0].LiveValue = 624;
    for (int t = 0; t < 20; ++t) // the 21st sample since the page began
        wizard().CalibrationTimer->fire();
    QCOMPARE(wizard().CentreTickCount, 0); // evaluated on that tick
    QCOMPARE(ui().ProgressBar->value(), 8);
}

void TestCalibrationForm::valueLabelFormat_data()
{
    QTest::addColumn<int>("live");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "0000";
    QTest::newRow("7") << 7 << "0007";
    QTest::newRow("512") << 512 << "0512";
    QTest::newRow("1023") << 1023 << "1023";
    QTest::newRow("five digits") << 12345 << "12345";
    QTest::newRow("negative") << -5 << "-0005";
}

// FLabel shows the sample with at least four digits.
void TestCalibrationForm::valueLabelFormat()
{
    QFETCH(int, live);
    QFETCH(QString, text);
    startCentrePage(live);
    QCOMPARE(ui().FLabel->text(), text);
}

QTEST_MAIN(TestCalibrationForm)
#include "tst_calibrationform.moc"
