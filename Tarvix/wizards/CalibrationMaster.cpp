// The calibration wizard's window: its pages, buttons, closing and the tick that runs the
// step machine.
#include "CalibrationMaster.h"

#include "Clock.h"
#include "MainForm.h"
#include "TShape.h"
#include "TTimer.h"
#include "TVrHPTimer.h"
#include "TransmissionStend.h"
#include "ui_CalibrationMaster.h"

#include <QApplication>
#include <QCloseEvent>
#include <initializer_list>

// Set by the constructor as its first step, so it already points at the wizard when a later step
// of construction throws; DestroyWindows clears it.
TMasterForm *MasterForm = nullptr;

namespace {

// Sensor indicators built on Panel4; directionText also uses it as the bound for SensorIndex.
constexpr int IndicatorCount = 6;
// Indicators sit 25 px apart and are 22 px wide, leaving 3 px between them: indicator 2 starts at
// x = 50.
constexpr int IndicatorPitch = 25;
constexpr int IndicatorWidth = 22;
// Interval put back on the main window's RefreshTimer when the wizard closes.
constexpr int MainRelayoutMs = 200;
// Index chosen in FilterComboBox whenever a page with the filter settings is shown.
constexpr int FilterDefault = 2; // "500 Hz"

const QColor TitleGreen(0x00, 0x80, 0x00);
const QColor TitleRed(0xFF, 0x00, 0x00);

// The head opens a green bold FONT tag that DirectionTail closes, so the direction word put
// between them shows green and bold.
const char *const RangeHead =
    "Sensor RANGE Adjustment!<BR>Move the Joystick <FONT color=\"#008000\"><b>Maximum ";
const char *const SensitivityHead =
    "Sensor SENSITIVITY Adjustment!<BR>Move the Joystick <FONT color=\"#008000\"><b>Maximum ";
const char *const DirectionTail = " until it stops</b></FONT> and hold it.";
// Indexed by a sensor's Axis from 0 to 2; directionText checks that range before indexing.
const char *const FirstDirection[] = {"RIGHT", "FORWARD", "CLOCKWISE"};
const char *const SecondDirection[] = {"LEFT", "BACKWARD", "COUNTERCLOCKWISE"};

// What a page shows besides ExitButton; Radar is animated whenever it is shown.
enum Show : unsigned {
    ShowNext = 1u << 0,
    ShowBack = 1u << 1,
    ShowPanel4 = 1u << 2,
    ShowReadyLed = 1u << 3,
    ShowMeter = 1u << 4,
    ShowPercentBar = 1u << 5,
    ShowMLabel = 1u << 6,
    ShowFLabel = 1u << 7,
    ShowBLabel = 1u << 8,
    ShowILabel = 1u << 9,
    ShowJConnect = 1u << 10,
    ShowJDisconnect = 1u << 11,
    ShowRadar = 1u << 12,
    ShowJForward = 1u << 13,
    ShowJBackward = 1u << 14,
    ShowJNeutral = 1u << 15,
    ShowFilterSettings = 1u << 16, // the two combo boxes and the two TC edits
};

// NoProgress leaves the progress bar hidden; SensorCountProgress makes the maximum follow
// SensorCount when the page is shown, so 3 sensors give 60.
constexpr int NoProgress = -1;
constexpr int SensorCountProgress = -2; // SensorCount x 20

// One wizard page: page is the Tag value it belongs to, progress the progress bar's maximum or one
// of the two markers, and rate the frequency given to CalibrationTimer while the page is shown.
struct PageEntry
{
    int page;
    const char *text; // null: built from the wizard's state
    unsigned show;
    int progress;
    int rate;
    const char *nextCaption = nullptr; // null: "Next >>"
};

// Searched by page number; a Tag that no entry lists makes ShowStep return with every page widget
// hidden and the timer stopped. An entry whose show is 0 leaves only ExitButton visible.
const PageEntry Pages[] = {
    {0, "The Joystick is <FONT color=\"#FF0000\"><b> powered ON</b></FONT>.<BR>To begin the calibration, "
        "<FONT color=\"#008000\"><b>power OFF</b></FONT> the Joystick.",
     ShowJDisconnect, NoProgress, 10},
    {2, "Make sure that the Joystick is connected to the CANetwork and <FONT color=\"#008000\"><b>power it "
        "ON</b></FONT>.",
     ShowJConnect, 5000, 200},
    {3, "<I>Detecting the number of supported sensors ...</I>", ShowRadar | ShowPanel4, 2, 5},
    {4, nullptr, ShowRadar | ShowPanel4, SensorCountProgress, 5},
    {10, "Sensor FILTER Setting!", ShowNext | ShowPanel4 | ShowMeter | ShowPercentBar | ShowFilterSettings,
     NoProgress, 3, "Set and Continue"},
    {11, nullptr, ShowPanel4 | ShowReadyLed | ShowMeter | ShowPercentBar | ShowMLabel | ShowFLabel | ShowJForward,
     20, 5},
    {12, nullptr,
     ShowPanel4 | ShowBack | ShowReadyLed | ShowMeter | ShowPercentBar | ShowMLabel | ShowFLabel | ShowBLabel
         | ShowJBackward,
     20, 5},
    {13, "Data listed below will be SAVED in the Joystick.<BR><I>Saving data ... </I>", ShowPanel4 | ShowILabel,
     NoProgress, 5},
    {20, nullptr, ShowPanel4 | ShowReadyLed | ShowMeter | ShowPercentBar | ShowJForward | ShowMLabel | ShowFLabel,
     20, 5},
    {22, nullptr,
     ShowPanel4 | ShowReadyLed | ShowMeter | ShowPercentBar | ShowJBackward | ShowFLabel | ShowMLabel | ShowBLabel,
     20, 5},
    {23, "Parametrs calculation.", ShowPanel4 | ShowNext | ShowILabel, NoProgress, 5},
    {24, "Parametrs calculation. \n Write data in the Joystick ...", ShowPanel4, 20, 5},
    {25, "CENTER POINT Adjustment! Set Joystick at the middle point and release it.", ShowPanel4 | ShowJNeutral, 20,
     30},
    {26, "Press NEXT to SAVE DATA in the Joystick.", ShowPanel4 | ShowReadyLed | ShowNext | ShowILabel, 20, 5},
    {27, "READ DATA from the Joystick.", ShowPanel4, 20, 5},
    {28, "Limits calculation! Push Joystick Maximum forward and hold it.",
     ShowPanel4 | ShowReadyLed | ShowMeter | ShowPercentBar | ShowJForward | ShowFLabel, 20, 5},
    {29, "NEXT SENSOR.", ShowNext | ShowPanel4, 20, 5},
    {30, "All Sensors activate !", 0, 510, 5},
    {39, "Congratulations! All sensors of your Joystick successfully calibrated. Do not forget to update your "
         "profile before starting to use the device!",
     0, NoProgress, 5},
    {50, nullptr, ShowNext, NoProgress, 5, "Try to connect again."},
    {51, nullptr, ShowNext, NoProgress, 5},
};

// Linear search over the table, returning the first entry with that page number, or null when none
// has it.
const PageEntry *findPage(int page)
{
    for (const PageEntry &entry : Pages)
        if (entry.page == page)
            return &entry;
    return nullptr;
}

// The form gives the title its colour in a style sheet, which a palette does not override.
void setTitleColour(QLabel *label, const QColor &colour)
{
    label->setStyleSheet(QStringLiteral("color: %1; font: bold italic 19px;").arg(colour.name()));
}

} // namespace

// The window is a dialog with a title bar but no close box, which together with the empty reject()
// leaves ExitButton as the way out.
TMasterForm::TMasterForm(QWidget *parent)
    : TForm(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::TMasterForm>())
{
    MasterForm = this;
    ui->setupUi(this);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    setModal(false);
    // The window object survives being closed, so a later launch finds the same page and members.
    setAttribute(Qt::WA_DeleteOnClose, false);

    // Created at 200, but ShowStep replaces the frequency with the rate of each page before
    // enabling it.
    CalibrationTimer = new TVrHPTimer(this);
    CalibrationTimer->setFrequency(200);
    connect(CalibrationTimer, &TVrHPTimer::OnHighPrecisionTimer, this,
            &TMasterForm::CalibrationTimerHighPrecisionTimer);
    connect(ui->NextButton, &QPushButton::clicked, this, &TMasterForm::NextButtonClick);
    connect(ui->BackButton, &QPushButton::clicked, this, &TMasterForm::BackButtonClick);
    connect(ui->ExitButton, &QPushButton::clicked, this, &TMasterForm::ExitButtonClick);
    ui->NextButton->setAutoDefault(false);
    ui->BackButton->setAutoDefault(false);
    ui->ExitButton->setAutoDefault(false);
    // The LED's colour indices 1 to 4 are red, yellow, green and blue; ShowStep starts it at 1,
    // red, on each page that shows it.
    ui->ReadyLed->setPaletteColors(1, Qt::black, QColor(0xFF, 0x00, 0x00));
    ui->ReadyLed->setPaletteColors(2, Qt::black, QColor(0xFF, 0xFF, 0x00));
    ui->ReadyLed->setPaletteColors(3, Qt::black, QColor(0x00, 0xFF, 0x00));
    ui->ReadyLed->setPaletteColors(4, Qt::black, QColor(0x00, 0x00, 0xFF));

    // -1 means no sensor chosen yet; directionText then adds no direction word, and each tick
    // hands this value to the main form as CurrentSensor.
    SensorIndex = -1;
    createSensorIndicators();
    hidePageComponents();
}

TMasterForm::~TMasterForm() = default;

// The indicators belong to the joystick model: the step machine and the command replies colour
// them through Sensors[i].Led.
void TMasterForm::createSensorIndicators()
{
    QWidget *panel = ui->Panel4;
    const QColor background = panel->palette().color(QPalette::Window);
    for (int i = 0; i < IndicatorCount; ++i) {
        auto *led = new TShape(panel);
        led->setObjectName(QStringLiteral("SensorLed%1").arg(i));
        led->setGeometry(IndicatorPitch * i, 0, IndicatorWidth, panel->height());
        led->setShape(TShape::stCircle);
        led->setBrushColor(background);
        // Without a main form the indicators are still made but bound to no sensor.
        if (MForm)
            MForm->Sensors[size_t(i)].Led = led;
    }
}

// Brings the window back to its bare state: only ExitButton visible, Radar still and both captions
// at their defaults.
void TMasterForm::hidePageComponents()
{
    for (QWidget *w : std::initializer_list<QWidget *>{
             ui->FLabel, ui->MLabel, ui->BLabel, ui->ILabel, ui->ProgressBar, ui->BackButton, ui->NextButton,
             ui->VrMeter1, ui->PercentBar, ui->Radar, ui->JDisconnect, ui->JConnect, ui->FilterComboBox,
             ui->LabelFilter, ui->ClampComboBox, ui->LabelClamp, ui->TCEdit, ui->LabelTC, ui->TCSQEdit,
             ui->LabelTCSQ, ui->ReadyLed, ui->Panel4, ui->JNeutral, ui->JForward, ui->JBackward})
        w->hide();
    ui->Radar->setAnimate(false);
    ui->BackButton->setText(QStringLiteral("<< Back"));
    ui->NextButton->setText(QStringLiteral("Next >>"));
    ui->ExitButton->show();
}

// Rebuilds the window for the page numbered by Tag and restarts the step machine on it at sub-step
// 0.
void TMasterForm::ShowStep()
{
    // Stopped first so no tick runs the step machine against a half-built page; it is enabled
    // again only at the end, and stays off for an unknown Tag.
    CalibrationTimer->setEnabled(false);
    releasePing();
    QWidget *const focused = focusWidget();
    parkFocus();
    hidePageComponents();
    SubStep = 0;

    const PageEntry *entry = findPage(Tag);
    if (!entry)
        return;

    ui->Label1->setText(QStringLiteral("STEP %1 ").arg(Tag));
    setTitleColour(ui->Label1, TitleGreen);
    // Pages 50 and 51 replace the green step title with a red failure title.
    if (Tag == 50) {
        ui->Label1->setText(QStringLiteral("Connection FAILED ! "));
        setTitleColour(ui->Label1, TitleRed);
    } else if (Tag == 51) {
        ui->Label1->setText(QStringLiteral("Calibration FAILED !"));
        setTitleColour(ui->Label1, TitleRed);
    }
    // Page 50 shows ErrorText, so from page 2 on it carries this message unless something sets
    // another.
    if (Tag == 2)
        ErrorText = QStringLiteral("The Joystic not responding to the requests!");
    // An entry with no text takes its wording from pageText, which depends on the wizard's state.
    ui->Label2->setHTMLLine(entry->text ? QString::fromUtf8(entry->text) : pageText());

    const unsigned show = entry->show;
    const auto showIf = [show](unsigned flag, std::initializer_list<QWidget *> widgets) {
        if (show & flag)
            for (QWidget *w : widgets)
                w->show();
    };
    showIf(ShowNext, {ui->NextButton});
    showIf(ShowBack, {ui->BackButton});
    showIf(ShowPanel4, {ui->Panel4});
    showIf(ShowReadyLed, {ui->ReadyLed});
    showIf(ShowMeter, {ui->VrMeter1});
    showIf(ShowPercentBar, {ui->PercentBar});
    showIf(ShowMLabel, {ui->MLabel});
    showIf(ShowFLabel, {ui->FLabel});
    showIf(ShowBLabel, {ui->BLabel});
    showIf(ShowILabel, {ui->ILabel});
    showIf(ShowJConnect, {ui->JConnect});
    showIf(ShowJDisconnect, {ui->JDisconnect});
    showIf(ShowRadar, {ui->Radar});
    showIf(ShowJForward, {ui->JForward});
    showIf(ShowJBackward, {ui->JBackward});
    showIf(ShowJNeutral, {ui->JNeutral});
    showIf(ShowFilterSettings, {ui->FilterComboBox, ui->LabelFilter, ui->ClampComboBox, ui->LabelClamp,
                                ui->TCEdit, ui->LabelTC, ui->TCSQEdit, ui->LabelTCSQ});
    if (show & ShowRadar)
        ui->Radar->setAnimate(true);
    if (show & ShowReadyLed)
        ui->ReadyLed->setColorIndex(1);
    // The meter is cleared only on page 10; the other meter pages keep its last value.
    if (show & ShowMeter && Tag == 10)
        ui->VrMeter1->setValue(0);
    if (show & ShowFilterSettings)
        ui->FilterComboBox->setCurrentIndex(FilterDefault);
    // Caption order: the entry's own, then on page 51 one naming the axis, else the default that
    // hidePageComponents set.
    if (entry->nextCaption)
        ui->NextButton->setText(QString::fromUtf8(entry->nextCaption));
    else if (Tag == 51)
        ui->NextButton->setText(QStringLiteral("Calibrate axis ") + AxisLetter + QStringLiteral(" again."));

    if (entry->progress != NoProgress) {
        // For page 4 with SensorCount 3 the maximum is 60; other pages take their number as it
        // stands.
        const int maximum = entry->progress == SensorCountProgress ? SensorCount * 20 : entry->progress;
        ui->ProgressBar->setValue(0);
        ui->ProgressBar->setRange(0, maximum);
        ui->ProgressBar->setValue(0);
        ui->ProgressBar->show();
    }

    // The widget that held the focus before the rebuild gets it back only if it is still shown.
    restoreFocus(focused);
    // The rate comes from the table, so page 25 ticks at 30 and page 0 at 10.
    CalibrationTimer->setFrequency(entry->rate);
    CalibrationTimer->setEnabled(true);
}

// Hiding the focused widget would hand the focus on to Exit, and the next Space would leave the
// wizard; the page area holds it while the page is rebuilt. Exit keeps a focus it was given.
void TMasterForm::parkFocus()
{
    if (focusWidget() != ui->ExitButton)
        ui->Panel2->setFocus(Qt::OtherFocusReason);
}

void TMasterForm::restoreFocus(QWidget *focused)
{
    if (focused && focused != ui->ExitButton && focused->isVisibleTo(this))
        focused->setFocus(Qt::OtherFocusReason);
}

// The texts that depend on the wizard's state.
QString TMasterForm::pageText() const
{
    // Pages with a null text in the table are served here; any other Tag gets an empty string.
    switch (Tag) {
    case 4: {
        // A missing main form or a zero per-axis count gives 0 axes instead of a division by zero;
        // 6 sensors at 2 per axis give 3 axes.
        const int perAxis = MForm ? MForm->JoystickInfo.SensorsPerAxis : 0;
        const int axes = perAxis != 0 ? SensorCount / perAxis : 0;
        return QStringLiteral("<FONT color=\"#008000\"><b>%1</b></FONT> sensors detected.<BR>"
                              "<FONT color=\"#008000\"><b>%2</b></FONT> axes with <FONT color=\"#008000\"><b>"
                              "%3</b></FONT> sensors per axis.<BR><I>Reading the sensors configuration ...</I>")
            .arg(SensorCount)
            .arg(axes)
            .arg(perAxis);
    }
    case 11:
        return directionText(RangeHead, true);
    case 12:
        return directionText(RangeHead, false);
    case 20:
        return directionText(SensitivityHead, true);
    case 22:
        return directionText(SensitivityHead, false);
    case 50:
        return ErrorText;
    case 51:
        return QStringLiteral("Creation of Compensation Table faild! It is necessary to repeat the calibration of "
                              "sensors on the axis ")
            + AxisLetter + QStringLiteral(" !");
    default:
        return QString();
    }
}

// SAVE ALL can open page 22 before any sensor was chosen: no direction word then.
QString TMasterForm::directionText(const char *head, bool firstDirection) const
{
    QString text = QString::fromUtf8(head);
    // Axis 1 with the first direction gives "FORWARD", placed between the head and DirectionTail.
    if (MForm && SensorIndex >= 0 && SensorIndex < IndicatorCount) {
        const int axis = MForm->Sensors[size_t(SensorIndex)].Axis;
        if (axis >= 0 && axis <= 2)
            text += QString::fromUtf8(firstDirection ? FirstDirection[axis] : SecondDirection[axis]);
    }
    return text + QString::fromUtf8(DirectionTail);
}

// Where a page waits for Next. A press anywhere else would move a step machine that is not
// looking: onto a sub-step its page has no action for, or past the choice of the sensor.
bool TMasterForm::nextAwaited() const
{
    switch (Tag) {
    case 10:
        return SubStep == 1 && hasCalibratedSensor();
    case 25:
        return SubStep == 2;
    case 26:
    case 50:
    case 51:
        return SubStep == 0;
    default:
        return false;
    }
}

// Page 10 offers "Skip axis" once its sensor is chosen; page 12 measures again from page 11.
bool TMasterForm::backAwaited() const
{
    // A press anywhere else is dropped, for the same reason as in nextAwaited.
    return (Tag == 10 && SubStep == 1 && hasCalibratedSensor()) || (Tag == 12 && SubStep == 0);
}

// Counts a press only when its page waits for one and when at least a double-click interval has
// passed since this button's last counted press; with a 400 ms interval, presses at 1000, 1300 and
// 1450 count the first and the third. A dropped press leaves countedAt unchanged, and the unsigned
// difference stays right across a wrap of the tick count.
bool TMasterForm::countPress(std::optional<quint32> &countedAt, bool awaited)
{
    const quint32 now = Clock::GetTickCount();
    if (!awaited || (countedAt && now - *countedAt < quint32(QApplication::doubleClickInterval())))
        return false;
    countedAt = now;
    return true;
}

void TMasterForm::NextButtonClick()
{
    // Each counted press moves SubStep on by one; the step machine sees it on its next tick.
    if (countPress(m_nextCountedAt, nextAwaited()))
        ++SubStep;
}

// On page 10 the step machine reads sub-step 10 as "skip this axis".
void TMasterForm::BackButtonClick()
{
    if (countPress(m_backCountedAt, backAwaited()))
        SubStep = 10;
}

void TMasterForm::ExitButtonClick()
{
    CalibrationTimer->setEnabled(false);
    // Closing runs closeEvent, which does the rest of the clean-up through FormClose.
    close();
}

// Stops the wizard's tick, frees the mailbox, then lets the main window's Timer1 run again and
// sets its RefreshTimer back to 200 ms.
void TMasterForm::FormClose()
{
    CalibrationTimer->setEnabled(false);
    releasePing();
    if (MForm) {
        if (MForm->Timer1)
            MForm->Timer1->setEnabled(true);
        if (MForm->RefreshTimer)
            MForm->RefreshTimer->setInterval(MainRelayoutMs);
    }
}

// A page left, or the window closed, while the power-on ping waits: the mailbox is free again.
void TMasterForm::releasePing()
{
    if (TransMain)
        TransMain->ReleasePing(this);
}

// Closing hides the window; it keeps its page and members for the next launcher.
void TMasterForm::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

// No close box and no Cancel button: Escape does not leave the wizard behind its own buttons.
void TMasterForm::reject() {}

// Centred over the main window only while that window is visible; otherwise it keeps its own
// place.
void TMasterForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (MForm && MForm->isVisible())
        centreOver(MForm);
}

// Measures the time since the previous tick and shows it in MLabel; the unsigned difference also
// holds across a wrap of the tick count.
void TMasterForm::refreshTickInterval()
{
    const quint32 now = Clock::GetTickCount();
    TickInterval = qint32(now - LastTickTime);
    ui->MLabel->setText(QString::number(TickInterval));
    LastTickTime = now;
}

// Each tick runs the step stages in order; any stage that returns false ends the tick before the
// later stages run.
void TMasterForm::CalibrationTimerHighPrecisionTimer()
{
    refreshTickInterval();
    if (MForm)
        MForm->CurrentSensor = SensorIndex;
    if (!StepStart())
        return;
    if (!StepRange())
        return;
    if (!StepSensitivity())
        return;
    StepCompensation();
}
