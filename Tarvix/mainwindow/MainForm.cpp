/*
 * Builds the main window. The constructor runs setup in a fixed order: the .ui, the timers and
 * axis icons, the chart, the signal bindings, then opening the configuration database and the
 * reads that need it, interleaved with model defaults. It ends the database's start-up read only
 * after every start-up query has run. The remaining helpers are single construction steps, and
 * closeEvent ends the program with the main window.
 */
#include "MainForm.h"

#include "ActivationWatch.h"
#include "Application.h"
#include "CalibrationMaster.h"
#include "ConfigDatabase.h"
#include "ExeInfo.h"
#include "ProfileMaster.h"
#include "TTimer.h"
#include "TVrBlinkLed.h"
#include "ui_MainForm.h"

#include <QChart>
#include <QCloseEvent>
#include <QLineSeries>
#include <QScatterSeries>
#include <QSqlQuery>
#include <QValueAxis>

TMForm *MForm = nullptr;

TMForm::TMForm(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::TMForm>())
{
    // Set before any step below, so any code those steps reach through MForm finds this window.
    MForm = this;
    // 1. The form and its components.
    ui->setupUi(this);
    // The timers must exist before ConnectFrameHandlers and ConnectLayoutHandlers connect to them.
    CreateNonVisualComponents();
    BuildChart();
    ConnectFrameHandlers();
    ConnectLayoutHandlers();
    BindCurveEditor();
    BindLiveView();
    BindPresence();
    BindParameterPages();
    BindLaunchers();
    // 2. The model's strings start empty.
    OpenDatabase();                // 3
    SetVerticalDragLimits();       // 4
    DotSize = 11;                  // 5
    AxisValue = {0, 0, 0};
    SetupGauges();                 // 6
    CreateWorkBitmap();            // 7
    SetNodeDefaults();             // 8
    SetCaption();                  // 9
    // Axis 1 is selected and its curve points loaded while the axis buttons stay disabled.
    CurrentAxis = 1;               // 10
    LoadCurvePoints(CurrentAxis);
    ui->ButtonX->setEnabled(false); // 11
    ui->ButtonY->setEnabled(false);
    ui->ButtonZ->setEnabled(false);
    AxisLive = {0, 0, 0};          // 12
    LoadSensorCatalogue();         // 13
    AssignIndicatorLeds();         // 14
    PlaceIndicatorLeds();          // 15
    ClearProfileTable();           // 16
    SetLiveDefaults();             // 17
    SelectFirstCurve();            // 18
    ABSDatabase->EndStartupRead(); // later curve loads keep to their own budgets
}

TMForm::~TMForm() = default;

void TMForm::CreateNonVisualComponents()
{
    Timer1 = new TTimer(this, 20, true);
    RefreshTimer = new TTimer(this, 200, true);
    ParamRefreshTimer = new TTimer(this, 2000, false);
    // Normal pictures 0..2, highlighted 3..5, disabled 6..8.
    for (const char *state : {"", "_active", "_disabled"})
        for (const char *axis : {"x", "y", "z"})
            ImageList1.append(QIcon(QStringLiteral(":/pictures/axis_%1%2.png")
                                        .arg(QLatin1String(axis), QLatin1String(state))));
}

void TMForm::BuildChart()
{
    QChart *chart = ui->Chart1->chart();
    chart->legend()->hide();
    BottomAxis = new QValueAxis(chart);
    LeftAxis = new QValueAxis(chart);
    for (QValueAxis *axis : {BottomAxis, LeftAxis}) {
        // The axes show -280..280, while the cross lines below run -300..300, so the cross reaches
        // past the visible range on every side.
        axis->setRange(-280, 280);
        axis->setLabelFormat(QStringLiteral("%d"));
    }
    chart->addAxis(BottomAxis, Qt::AlignBottom);
    chart->addAxis(LeftAxis, Qt::AlignLeft);

    // By index: 0 Series2, 1 Series3 (the cross through the origin), 2 Series4, 3 Series1, 4 Series5.
    Series2 = new QLineSeries(chart);
    Series2->append({QPointF(0, -300), QPointF(0, 300)});
    Series3 = new QLineSeries(chart);
    Series3->append({QPointF(-300, 0), QPointF(300, 0)});
    Series4 = new QScatterSeries(chart);
    Series1 = new QLineSeries(chart);
    Series5 = new QScatterSeries(chart);
    // The order of addSeries gives the index order noted above. Each series is attached to both
    // axes so that it is plotted in their units.
    for (QXYSeries *series : {Series2, Series3, Series4, Series1, Series5}) {
        chart->addSeries(series);
        series->attachAxis(BottomAxis);
        series->attachAxis(LeftAxis);
    }
    Series2->setColor(Qt::black);
    Series3->setColor(Qt::black);
    Series1->setPen(QPen(QColor(0x00, 0x00, 0x80), 2));
}

void TMForm::ConnectFrameHandlers()
{
    connect(ui->ControlIDEdit, &QSpinBox::valueChanged, this,
            [this] { ControlIDEditChange(ui->ControlIDEdit); });
    // OnChange of the list: a choice of the user, not a change by the program.
    connect(ui->ProfComboBox, &QComboBox::activated, this,
            [this] { ProfComboBoxChange(ui->ProfComboBox); });
    connect(ParamRefreshTimer, &TTimer::OnTimer, this,
            [this] { ParamRefreshTimerTimer(ParamRefreshTimer); });
    // An activation counts only when it comes back from one of the two wizard windows; a null
    // previous widget, as at the first activation, is ignored.
    m_activationWatch = std::make_unique<ActivationWatch>(this, [](const QWidget *previous) {
        return previous && (previous == ProfMasterForm || previous == MasterForm);
    });
    connect(m_activationWatch.get(), &ActivationWatch::activated, this, [this] {
        // Exceptions are caught here so that none escapes from the slot into Qt's event loop.
        try {
            FormActivate(this);
        } catch (...) {
            Application::HandleException();
        }
    });
}

void TMForm::SetNodeDefaults()
{
    Nodes[0].Address = 0;
    Nodes[1].Address = ui->ControlIDEdit->value();
    Nodes[2].Address = 0x56;
    // Every node, the adapter included, gets the same 1000 and 2000.
    for (ControlFlags &node : Nodes) {
        node.WarnAfter = 1000;
        node.LostAfter = 2000;
    }
}

void TMForm::SetCaption()
{
    setWindowTitle(ExeInfo::ProductName() + QLatin1String(" - v.") + ExeInfo::FileVersion());
}

void TMForm::AssignIndicatorLeds()
{
    // Index k of both arrays ends up in row k when PlaceIndicatorLeds places them.
    JoystickInfo.ButtonLeds = {ui->LeftButtonL, ui->RightButtonL, ui->TrigerButtonL, ui->ButtonL3,
                               ui->ButtonL4,    ui->ButtonL5,     ui->ButtonL6,      ui->ButtonL7};
    JoystickInfo.AuxLeds = {ui->AuxIn0Led, ui->AuxIn1Led, ui->AuxIn2Led, ui->AuxIn3Led,
                            ui->AuxIn4Led, ui->AuxIn5Led, ui->AuxIn6Led, ui->AuxIn7Led};
}

void TMForm::PlaceIndicatorLeds()
{
    // Both columns are centred on the width of Buttons; the two group boxes are equally wide.
    const int columnWidth = ui->Buttons->width();
    for (int k = 0; k < IndicatorCount; ++k) {
        for (TVrBlinkLed *led : {JoystickInfo.ButtonLeds[k], JoystickInfo.AuxLeds[k]})
            led->move((columnWidth - led->width()) / 2, 20 + 55 * k);
    }
}

void TMForm::ClearProfileTable()
{
    // Every entry of all three axis rows, 3 × 512 = 1536 in all, is marked empty; Computed is left
    // as it is.
    for (auto &row : ProfileTable)
        for (strProfilePoint &entry : row)
            entry.Value = EmptyProfileValue;
}

void TMForm::SetLiveDefaults()
{
    ClampLowVolts = 0.5;
    ClampHighVolts = 4.5;
    // -1 means no sensor record is chosen, so ChosenSensor() returns null.
    CurrentSensor = -1;
    JoystickMode = -1;
}

void TMForm::closeEvent(QCloseEvent *event)
{
    // The base handler runs first, so exit is reached only when the close is accepted.
    QWidget::closeEvent(event);
    // Closing the main window ends the program, even while a wizard is still open.
    if (event->isAccepted())
        QCoreApplication::exit(0);
}
