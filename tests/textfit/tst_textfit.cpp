// Every text a window shows fits the room it is given, in the font it is drawn with, and reads as
// its own widget's: the main window at its design size and maximised, the CAN window from its
// design size down to its smallest, the two wizards on every page of their page tables, and the
// calibration wizard's save list as it grows sensor by sensor.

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
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextDocument>
#include <limits>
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
    void curveNameInToolTip();
    void firstSensorChoiceCaption();
    void canWindow_data();
    void canWindow();
    void calibrationWizard_data();
    void calibrationWizard();
    void wrappedCaptionIsDrawnOnItsLines_data();
    void wrappedCaptionIsDrawnOnItsLines();
    void calibrationSavedValues_data();
    void calibrationSavedValues();
    void calibrationSaveListShowsCurrentSensor_data();
    void calibrationSaveListShowsCurrentSensor();
    void profileWizard_data();
    void profileWizard();

private:
    void showAt(QWidget *window, QSize size);
    void verifyNothingCut(const QWidget *window);

    std::unique_ptr<MainWindowFixture> fixture;
};

namespace {

constexpr QSize MainDesignSize(1319, 661);
constexpr QSize MaximisedSize(1920, 1080);

// Texts that a window narrower than the given width cannot hold even in the designed font; the
// design is kept.
struct KnownCut
{
    const char *widget;
    const char *text;
    int narrowerThan;
    const char *reason;
};
constexpr KnownCut KnownCuts[] = {
    {"ProfComboBox", "", MaximisedSize.width(),
     "the curve library's names come from the database (up to 80 characters); at the design width the "
     "profile bar's buttons come first and leave the field about 60 pixels; the tooltip and the open "
     "list show the chosen name whole"},
    {"nudLength", "", std::numeric_limits<int>::max(),
     "an up-down control without a field of its own: the length it sets is shown in txtLength beside it"},
};

bool known(const TextFit::Cut &cut, const QWidget *window)
{
    for (const KnownCut &k : KnownCuts) {
        if (cut.widget == QLatin1String(k.widget) && cut.text.startsWith(QLatin1String(k.text))
            && window->width() < k.narrowerThan)
            return true;
    }
    return false;
}

// The rows of text a label draws.
QStringList drawnRows(const QLabel *label)
{
    QTextDocument document;
    document.setHtml(label->text());
    QStringList rows;
    for (const QString &row : document.toPlainText().split(QLatin1Char('\n'))) {
        if (!row.trimmed().isEmpty())
            rows.append(row.trimmed());
    }
    return rows;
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

// Nested layouts pass a changed size hint up one level per round of events.
void settle()
{
    for (int round = 0; round < 12; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// A page fills its save list on its first tick; the timer stays off so that nothing moves on.
void showPageAfterOneTick(TMasterForm &wizard, int page)
{
    wizard.Tag = page;
    wizard.ShowStep();
    wizard.CalibrationTimer->setEnabled(false);
    wizard.CalibrationTimerHighPrecisionTimer();
    wizard.CalibrationTimer->setEnabled(false);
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
        if (!known(cut, window))
            found.append(cut.describe());
    }
    for (const TextFit::Overlap &overlap : TextFit::overlappedTexts(window))
        found.append(overlap.describe());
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

// At the design client area, which is what a display without a window manager gives, and
// maximised on a full-HD screen, as the window opens with one.
void TestTextFit::mainWindow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("mode");
    const char *pages[] = {"Messages", "Setup", "Joystick Info", "Exchange Log"};
    const char *modes[] = {"no mode", "Operation", "Programing", "Exchange"};
    for (const QSize size : {MainDesignSize, MaximisedSize}) {
        for (int page = 0; page < 4; ++page) {
            for (int mode = -1; mode <= 2; ++mode)
                QTest::addRow("%dx%d, %s, %s", size.width(), size.height(), pages[page], modes[mode + 1])
                    << size << page << mode;
        }
    }
}

void TestTextFit::mainWindow()
{
    QFETCH(QSize, size);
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
    showAt(&form, size);
    QCOMPARE(form.size(), size);
    verifyNothingCut(&form);
}

// Where the curve list is too narrow, its tooltip gives the chosen name whole.
void TestTextFit::curveNameInToolTip()
{
    TMForm &form = fixture->form();
    showAt(&form, MainDesignSize);
    QComboBox *list = form.ui->ProfComboBox;
    QVERIFY(list->count() > 1);
    QCOMPARE(list->toolTip(), list->currentText());
    for (int i = list->count() - 1; i >= 0; --i) {
        list->setCurrentIndex(i);
        QCOMPARE(list->toolTip(), list->itemText(i));
    }
}

// RadioButton0's caption stands before its own indicator, and every indicator keeps its place:
// one pitch apart, the first above "Normalized".
void TestTextFit::firstSensorChoiceCaption()
{
    TMForm &form = fixture->form();
    form.ui->PageControl1->setCurrentIndex(1);
    showAt(&form, MainDesignSize);
    const auto indicatorLeft = [&form](QRadioButton *button) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect r = button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
        return button->mapTo(&form, r.topLeft()).x();
    };
    QRadioButton *const choices[] = {form.ui->RadioButton0, form.ui->RadioButton1, form.ui->RadioButton2,
                                     form.ui->RadioButton3, form.ui->RadioButton4, form.ui->RadioButton5,
                                     form.ui->RadioButton6, form.ui->RadioButton7};
    QCOMPARE(form.ui->RadioButton0->text(), QStringLiteral("1"));
    QCOMPARE(indicatorLeft(choices[0]), indicatorLeft(form.ui->RadioButtonN));
    for (int k = 1; k < 8; ++k) {
        const int pitch = indicatorLeft(choices[k]) - indicatorLeft(choices[k - 1]);
        QVERIFY2(pitch == 26 || pitch == 27, qPrintable(QStringLiteral("choice %1: pitch %2").arg(k).arg(pitch)));
    }
    QStyleOptionButton option;
    option.initFrom(form.ui->RadioButton0);
    option.text = form.ui->RadioButton0->text();
    const QRect caption = form.ui->RadioButton0->style()->subElementRect(QStyle::SE_RadioButtonContents, &option,
                                                                         form.ui->RadioButton0);
    QVERIFY(form.ui->RadioButton0->mapTo(&form, caption.topRight()).x() < indicatorLeft(choices[0]));
}

void TestTextFit::canWindow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("design size") << QSize(876, 562);
    QTest::newRow("800 x 600") << QSize(800, 600);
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
        showPageAfterOneTick(wizard, page);
        QCOMPARE(wizard.Tag, page);
        QVERIFY(wizard.ui->ILabel->isVisible());
        verifyNothingCut(&wizard);
    }
}

void TestTextFit::calibrationSaveListShowsCurrentSensor_data()
{
    QTest::addColumn<QList<int>>("sensors");
    QTest::newRow("two sensors") << QList<int>{0, 1};
    QTest::newRow("second run over two sensors") << QList<int>{0, 1, 0, 1};
    QTest::newRow("six sensors") << QList<int>{0, 1, 2, 3, 4, 5};
}

// The save list keeps the lines of every sensor saved before; what a person sees of it is the
// block of the sensor being saved, whole, and on page 26 its sensitivity and VOQ beside it, never
// an earlier sensor's.
void TestTextFit::calibrationSaveListShowsCurrentSensor()
{
    QFETCH(QList<int>, sensors);
    TMasterForm &wizard = *MasterForm;
    THTMLabel *list = wizard.ui->ILabel;
    const int before = int(list->HTMLText().size());
    showAt(&wizard, QSize(429, 337));
    for (int pass = 0; pass < sensors.size(); ++pass) {
        const int sensor = sensors[pass];
        auto &params = fixture->form().Sensors[size_t(sensor)].Params;
        const int values[][2] = {{JoystickModel::TcSlot, 100}, {JoystickModel::TcsqSlot, 200},
                                 {JoystickModel::ClampLowSlot, 300}, {JoystickModel::ClampHighSlot, 4000},
                                 {JoystickModel::SensSlot, 500}, {JoystickModel::VoqSlot, 600}};
        for (const auto &[slot, base] : values)
            params[size_t(slot)].Value = base + pass;
        wizard.SensorIndex = sensor;
        wizard.FilterIndex = pass % 5;
        wizard.RangeCode = pass % 8;
        const QStringList block{QStringLiteral("FILTER : %1").arg(pass % 5), QStringLiteral("RANGE : %1").arg(pass % 8),
                                QStringLiteral("TC : %1").arg(100 + pass), QStringLiteral("TCSQ : %1").arg(200 + pass),
                                QStringLiteral("CLAMP-LOW : %1").arg(300 + pass),
                                QStringLiteral("CLAMP-HIGH : %1").arg(4000 + pass)};
        const QStringList caption{QStringLiteral("SENSITIVITY : %1").arg(500 + pass),
                                  QStringLiteral("VOQ : %1").arg(600 + pass)};
        for (int page : {13, 26}) {
            showPageAfterOneTick(wizard, page);
            QCOMPARE(wizard.Tag, page);
            QCOMPARE(list->HTMLText().size(), before + pass + 1);
            const QStringList rows = drawnRows(list);
            for (const QString &row : page == 13 ? block : block + caption)
                QVERIFY2(rows.contains(row), qPrintable(row + QStringLiteral(" not among ") + rows.join(" | ")));
            // An earlier sensor's sensitivity is not shown beside this one's values.
            for (const QString &row : rows)
                QVERIFY2(!row.startsWith(QLatin1String("SENSITIVITY")) || caption.contains(row), qPrintable(row));
            verifyNothingCut(&wizard);
        }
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
