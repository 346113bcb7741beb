// Every text a window shows fits the room it is given, in the font it is drawn with: the main
// window and the CAN window at their design sizes, the two wizards on every page of their page
// tables.

#include "CalibrationMaster.h"
#include "DesignFont.h"
#include "MainForm.h"
#include "MainWindowFixture.h"
#include "ProfileMaster.h"
#include "TVrHPTimer.h"
#include "TextFit.h"
#include "TransmissionStend.h"
#include "ui_CalibrationMaster.h"
#include "ui_MainForm.h"
#include "ui_ProfileMaster.h"
#include "ui_TransmissionStend.h"

#include <QFontInfo>
#include <QTest>
#include <memory>

class TestTextFit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void designFontIsDrawn_data();
    void designFontIsDrawn();
    void mainWindow_data();
    void mainWindow();
    void canWindow_data();
    void canWindow();
    void calibrationWizard_data();
    void calibrationWizard();
    void wrappedCaptionIsDrawnOnItsLines_data();
    void wrappedCaptionIsDrawnOnItsLines();
    void calibrationSavedValues_data();
    void calibrationSavedValues();
    void profileWizard_data();
    void profileWizard();

private:
    void showAt(QWidget *window, QSize size);
    void verifyNothingCut(const QWidget *window);

    std::unique_ptr<MainWindowFixture> fixture;
};

namespace {

// Texts that the design size cannot hold even in the designed font; the design is kept.
struct KnownCut
{
    const char *widget;
    const char *text;
    const char *reason;
};
constexpr KnownCut KnownCuts[] = {
    {"ProfComboBox", "",
     "the curve library's names come from the database (up to 80 characters); at the design width the "
     "profile bar leaves the field about 60 pixels, the open list shows the names whole"},
};

bool known(const TextFit::Cut &cut)
{
    for (const KnownCut &k : KnownCuts) {
        if (cut.widget == QLatin1String(k.widget) && cut.text.startsWith(QLatin1String(k.text)))
            return true;
    }
    return false;
}

// How many lines of text a widget paints inside its frame: the height its dark pixels span, in
// lines of its font.
int textLines(QWidget *w)
{
    const QImage image = w->grab().toImage();
    int first = -1, last = -1;
    for (int y = 3; y < image.height() - 3; ++y) {
        for (int x = 3; x < image.width() - 3; ++x) {
            if (qGray(image.pixel(x, y)) < 100) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    if (first < 0)
        return 0;
    const int spacing = w->fontMetrics().lineSpacing();
    return (last - first + 1 + spacing / 2) / spacing;
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

void TestTextFit::initTestCase()
{
    QVERIFY(DesignFont::install());
}

void TestTextFit::init()
{
    fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture->ready());
}

void TestTextFit::cleanup()
{
    fixture.reset();
}

void TestTextFit::showAt(QWidget *window, QSize size)
{
    window->resize(size);
    window->show();
    settle();
}

void TestTextFit::verifyNothingCut(const QWidget *window)
{
    QStringList found;
    for (const TextFit::Cut &cut : TextFit::cutTexts(window)) {
        if (!known(cut))
            found.append(cut.describe());
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1String("\n"))));
}

void TestTextFit::designFontIsDrawn_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("main window") << "TMForm";
    QTest::newRow("CAN window") << "TTransMain";
    QTest::newRow("calibration wizard") << "TMasterForm";
    QTest::newRow("profile wizard") << "TProfMasterForm";
}

// The face that is drawn is Tahoma itself, not a substitute, at 11 pixels.
void TestTextFit::designFontIsDrawn()
{
    QFETCH(QString, window);
    const QWidget *windows[] = {MForm, TransMain, MasterForm, ProfMasterForm};
    const QWidget *w = nullptr;
    for (const QWidget *candidate : windows) {
        if (candidate->objectName() == window)
            w = candidate;
    }
    QVERIFY(w);
    const QFontInfo info(w->font());
    QCOMPARE(info.family(), QStringLiteral("Tahoma"));
    QCOMPARE(info.pixelSize(), 11);
}

void TestTextFit::mainWindow_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("mode");
    const char *pages[] = {"Messages", "Setup", "Joystick Info", "Exchange Log"};
    const char *modes[] = {"no mode", "Operation", "Programing", "Exchange"};
    for (int page = 0; page < 4; ++page) {
        for (int mode = -1; mode <= 2; ++mode)
            QTest::addRow("%s, %s", pages[page], modes[mode + 1]) << page << mode;
    }
}

// At the design client area, which is what a display without a window manager gives.
void TestTextFit::mainWindow()
{
    QFETCH(int, page);
    QFETCH(int, mode);
    TMForm &form = fixture->form();
    // The frame list's columns as a connected adapter with time stamps shows them.
    Ui::TTransMain &can = *fixture->can().ui;
    for (QCheckBox *box : {can.chbTimeStamp, can.chbTimeStampMode, can.chbTimeStampModeMin, can.chbTimeStampModeMax})
        box->setChecked(true);
    fixture->can().chbTimeStampClick(nullptr);
    form.CopyMessages();
    form.JoystickMode = mode;
    form.ShowMode();
    form.ui->PageControl1->setCurrentIndex(page);
    showAt(&form, QSize(1319, 661));
    verifyNothingCut(&form);
}

void TestTextFit::canWindow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("design size") << QSize(876, 562);
    QTest::newRow("minimum size") << QSize(792, 562);
}

void TestTextFit::canWindow()
{
    QFETCH(QSize, size);
    TTransMain &can = fixture->can();
    for (QCheckBox *box : {can.ui->chbTimeStamp, can.ui->chbTimeStampMode, can.ui->chbTimeStampModeMin,
                           can.ui->chbTimeStampModeMax})
        box->setChecked(true);
    can.chbTimeStampClick(nullptr);
    // The values a connection shows, the longest of their kind.
    can.ui->Label17->setText(QStringLiteral("1.0.3.1"));
    can.ui->ControllerStatus->setText(QStringLiteral("Connected"));
    can.ui->Label26->setText(QStringLiteral("DONGLE PRO"));
    can.ui->Label29->setText(QStringLiteral("2.0 (PCAN_USB stand-in over Qt SerialBus)"));
    showAt(&can, size);
    QCOMPARE(can.size(), size);
    verifyNothingCut(&can);
}

void TestTextFit::calibrationWizard_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("axis");
    for (int page : {0, 2, 3, 4, 10, 13, 23, 24, 25, 26, 27, 28, 29, 30, 39, 50})
        QTest::addRow("page %d", page) << page << 1;
    // The pages whose texts name a direction or an axis, with each axis' words.
    for (int page : {11, 12, 20, 22, 51}) {
        for (int axis = 0; axis < 3; ++axis)
            QTest::addRow("page %d, axis %c", page, "XYZ"[axis]) << page << axis;
    }
}

void TestTextFit::calibrationWizard()
{
    QFETCH(int, page);
    QFETCH(int, axis);
    TMasterForm &wizard = *MasterForm;
    TMForm &form = fixture->form();
    form.JoystickInfo.SensorsPerAxis = 2;
    form.Sensors[0].Axis = axis;
    wizard.SensorIndex = 0;
    wizard.SensorCount = 6;
    wizard.AxisLetter = QString(QLatin1Char("XYZ"[axis]));
    wizard.ErrorText = QStringLiteral("The Joystic not responding to the requests!");
    wizard.Tag = page;
    wizard.ShowStep();
    wizard.CalibrationTimer->setEnabled(false);
    showAt(&wizard, QSize(429, 337));
    QCOMPARE(wizard.size(), QSize(429, 337));
    verifyNothingCut(&wizard);
}

void TestTextFit::wrappedCaptionIsDrawnOnItsLines_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("lines");
    QTest::newRow("Try to connect again.") << 50 << 2;
    QTest::newRow("Calibrate axis Y again.") << 51 << 2;
    QTest::newRow("Next >>") << 29 << 1;
}

// What is measured is what is drawn: the wrapping Next button paints its caption on as many
// lines as it needs, no more.
void TestTextFit::wrappedCaptionIsDrawnOnItsLines()
{
    QFETCH(int, page);
    QFETCH(int, lines);
    TMasterForm &wizard = *MasterForm;
    wizard.AxisLetter = QStringLiteral("Y");
    wizard.Tag = page;
    wizard.ShowStep();
    wizard.CalibrationTimer->setEnabled(false);
    showAt(&wizard, QSize(429, 337));
    QCOMPARE(textLines(wizard.ui->NextButton), lines);
}

void TestTextFit::calibrationSavedValues_data()
{
    QTest::addColumn<int>("value");
    QTest::newRow("one digit") << 0;
    QTest::newRow("five digits") << 65535;
}

// The list of values to be saved, as the step machine writes it for a sensor: its range values
// on page 13, then its sensitivity and VOQ beside them on page 26.
void TestTextFit::calibrationSavedValues()
{
    QFETCH(int, value);
    TMasterForm &wizard = *MasterForm;
    wizard.SensorIndex = 0;
    wizard.FilterIndex = 4;
    wizard.RangeCode = 7;
    for (auto &param : fixture->form().Sensors[0].Params)
        param.Value = value;
    showAt(&wizard, QSize(429, 337));
    for (int page : {13, 26}) {
        wizard.Tag = page;
        wizard.ShowStep();
        wizard.CalibrationTimer->setEnabled(false);
        wizard.CalibrationTimerHighPrecisionTimer();
        wizard.CalibrationTimer->setEnabled(false);
        QCOMPARE(wizard.Tag, page);
        QVERIFY(wizard.ui->ILabel->isVisible());
        verifyNothingCut(&wizard);
    }
}

void TestTextFit::profileWizard_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("errorText");
    for (int page : {0, 2, 3, 4, 5, 10, 12, 13, 14})
        QTest::addRow("page %d", page) << page << QString();
    for (const char *reason : {"The Joystic not responding to the requests!", "Unsupported request!",
                               "Unsupported command!", "Joystick busy!", "Access denied!"})
        QTest::addRow("page 50, %s", reason) << 50 << QString::fromLatin1(reason);
}

void TestTextFit::profileWizard()
{
    QFETCH(int, page);
    QFETCH(QString, errorText);
    TProfMasterForm &wizard = *ProfMasterForm;
    wizard.ErrorText = errorText;
    wizard.Tag = page;
    wizard.ShowStep();
    wizard.CalibrationTimer->setEnabled(false);
    showAt(&wizard, QSize(310, 297));
    QCOMPARE(wizard.size(), QSize(310, 297));
    verifyNothingCut(&wizard);
}

QTEST_MAIN(TestTextFit)
#include "tst_textfit.moc"
