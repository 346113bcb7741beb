#pragma once

#include "CursorClip.h"
#include "JoystickModel.h"
#include "TGauge.h"

#include <QList>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui {
class TMForm;
}

class ActivationWatch;
class ConfigDatabase;
class QMouseEvent;
class QRadioButton;
class QSqlQuery;
class QTreeWidget;
class QValueAxis;
class QXYSeries;
class TShape;
class TTimer;

// The main window. Its members are grouped by topic; each topic's handlers live in a .cpp file
// of their own (MainForm_<Topic>.cpp).
class TMForm : public QWidget, public JoystickModel
{
    Q_OBJECT
public:
    explicit TMForm(QWidget *parent = nullptr);
    ~TMForm() override;

    std::unique_ptr<Ui::TMForm> ui;

    // -- start-up, activation, database, node address
    void FormActivate(QObject *Sender);
    void ControlIDEditChange(QObject *Sender);
    void LoadProfileNames();
    void LoadCurvePoints(int n);
    void ProfComboBoxChange(QObject *Sender);

    // The form's non-visual components (the .ui holds the visual ones).
    TTimer *Timer1 = nullptr;            // 20 ms, enabled
    TTimer *RefreshTimer = nullptr;      // 200 ms, enabled
    TTimer *ParamRefreshTimer = nullptr; // 2000 ms, disabled
    QList<QIcon> ImageList1;
    // Chart1's axes and series; series by index: Series2, Series3, Series4, Series1, Series5.
    QValueAxis *BottomAxis = nullptr;
    QValueAxis *LeftAxis = nullptr;
    QXYSeries *Series1 = nullptr;
    QXYSeries *Series2 = nullptr;
    QXYSeries *Series3 = nullptr;
    QXYSeries *Series4 = nullptr;
    QXYSeries *Series5 = nullptr;
    // The configuration database and its queries (the queries go before the database).
    std::unique_ptr<ConfigDatabase> ABSDatabase;
    std::unique_ptr<QSqlQuery> ConfigPoints;
    std::unique_ptr<QSqlQuery> SensorProfile;
    std::unique_ptr<QSqlQuery> ProfNames;

    // -- layout and gauges
    void FormResize(QObject *Sender);
    void Panel4Resize(QObject *Sender);
    void RefreshTimerTimer(QObject *Sender);
    void Panel2Resize(QObject *Sender);
    void Button2Click(QObject *Sender);
    void SetGaugeValue(int gauge, int value);
    void PlaceGauge(int gauge, int angle);
    void RotateBitmap(int angle, const QImage &source, QImage &target);
    void SetupGauges();      // construction step 6: ranges, images and templates
    void CreateWorkBitmap(); // construction step 7
    void ConnectLayoutHandlers(); // pictures, resize hooks, RefreshTimer, Button2; after the timers exist
    std::array<TGauge, 3> Gauges{};
    QImage WorkBitmap;

    // -- curve editor (MainForm_CurveEditor.cpp)
    static constexpr int CurvePoints = 11;
    static constexpr int CentrePoint = 5; // fixed, never dragged
    static constexpr int TracePoints = 512; // point i belongs to input i - 255

    struct TCurveDot
    {
        int GrabX = 0; // screen position where the drag put the cursor
        int GrabY = 0;
        int DragX = 0; // the point as last set by a drag, chart units
        int DragY = 0;
        int XMax = 0; // X limits of the drag under way
        int XMin = 0;
        int YMax = 0; // Y limits, set once
        int YMin = 0;
    };
    // A chart axis in Chart1's pixels: its first pixel and its length (the left axis starts
    // at the top).
    struct TChartAxis
    {
        int IStartPos = 0;
        int IAxisSize = 0;
    };
    std::array<TCurveDot, CurvePoints> CurveDots{};
    TRect DragClip;
    int DotSize = 11;

    // Constructor step 4.
    void SetVerticalDragLimits();
    // Constructor, once the chart exists: the chart's design title and the looks of the
    // profile and trace series, then the dots, axis buttons and trace check box bound.
    void BindCurveEditor();
    void SetChartLooks();

    TChartAxis BottomAxisPos() const; // from the chart's plot area
    TChartAxis LeftAxisPos() const;
    QRect PlotAreaPixels() const;
    int CalcYPosValue(double value) const; // pixel row of a value on the left axis
    int DotLeft(double x) const; // where the dot over a point goes
    int DotTop(double y) const;
    TShape *CurveDot(int point) const; // Dot1 .. Dot11

    void Dot1MouseDown(TShape *, QMouseEvent *event) { DotMouseDown(0, event); }
    void Dot2MouseDown(TShape *, QMouseEvent *event) { DotMouseDown(1, event); }
    void Dot3MouseDown(TShape *, QMouseEvent *event) { DotMouseDown(2, event); }
    void Dot4MouseDown(TShape *, QMouseEvent *event) { DotMouseDown(3, event); }
    void Dot5MouseDown(TShape *, QMouseEvent *event) { DotMouseDown(4, event); }
    void Dot7MouseDown(TShape *, QMouseEvent *event) { DotMouseDown(6, event); }
    void Dot8MouseDown(TShape *, QMouseEvent *event) { DotMouseDown(7, event); }
    void Dot9MouseDown(TShape *, QMouseEvent *event) { DotMouseDown(8, event); }
    void Dot10MouseDown(TShape *, QMouseEvent *event) { DotMouseDown(9, event); }
    void Dot11MouseDown(TShape *, QMouseEvent *event) { DotMouseDown(10, event); }
    void Dot1MouseMove(TShape *, QMouseEvent *) { DotMouseMove(0); }
    void Dot2MouseMove(TShape *, QMouseEvent *) { DotMouseMove(1); }
    void Dot3MouseMove(TShape *, QMouseEvent *) { DotMouseMove(2); }
    void Dot4MouseMove(TShape *, QMouseEvent *) { DotMouseMove(3); }
    void Dot5MouseMove(TShape *, QMouseEvent *) { DotMouseMove(4); }
    void Dot7MouseMove(TShape *, QMouseEvent *) { DotMouseMove(6); }
    void Dot8MouseMove(TShape *, QMouseEvent *) { DotMouseMove(7); }
    void Dot9MouseMove(TShape *, QMouseEvent *) { DotMouseMove(8); }
    void Dot10MouseMove(TShape *, QMouseEvent *) { DotMouseMove(9); }
    void Dot11MouseMove(TShape *, QMouseEvent *) { DotMouseMove(10); }
    void Dot1MouseUp(TShape *, QMouseEvent *) { DotMouseUp(0); }
    void Dot2MouseUp(TShape *, QMouseEvent *) { DotMouseUp(1); }
    void Dot3MouseUp(TShape *, QMouseEvent *) { DotMouseUp(2); }
    void Dot4MouseUp(TShape *, QMouseEvent *) { DotMouseUp(3); }
    void Dot5MouseUp(TShape *, QMouseEvent *) { DotMouseUp(4); }
    void Dot7MouseUp(TShape *, QMouseEvent *) { DotMouseUp(6); }
    void Dot8MouseUp(TShape *, QMouseEvent *) { DotMouseUp(7); }
    void Dot9MouseUp(TShape *, QMouseEvent *) { DotMouseUp(8); }
    void Dot10MouseUp(TShape *, QMouseEvent *) { DotMouseUp(9); }
    void Dot11MouseUp(TShape *, QMouseEvent *) { DotMouseUp(10); }

    // The one implementation behind the dots' handlers; X, Y in the pressed control.
    void DotMouseDown(int point, QMouseEvent *event);
    void DotMouseDown(int point, int X, int Y);
    void DotMouseMove(int point);
    void DotMouseUp(int point);

    void ButtonXClick();
    void ButtonYClick();
    void ButtonZClick();
    void ClearTrace();
    void TraceAxisCBClick();
    void SelectAxis(int axis);
    void SetAxisButtonImages(const std::array<int, 3> &images); // ImageIndex of X, Y, Z
    void ShowDotInfo(int point); // DotInfoLabel beside the dot

    // The drag's arithmetic, apart from the widgets.
    static bool DragsX(int point) { return point != 0 && point != CurvePoints - 1; }
    static void SetDragLimitsX(int point, TCurveDot &dot, const QList<QPointF> &curve);
    static TRect DragBox(const TCurveDot &dot, QPointF current, double kH, double kV);
    // The point's new DragY (and DragX where it moves sideways) for the cursor at P.
    static void DragTo(int point, TCurveDot &dot, const TRect &box, QPoint P, QPointF current);

    // -- curve evaluation and profile table
    float EvaluateCurve(float a) const;
    void BuildProfileTable(); // row CurrentAxis; with no axis selected it touches nothing

    // -- live view (MainForm_LiveView.cpp)
    void Timer1Timer();
    // Constructor, once Timer1 exists: binds it and starts recording the keyboard.
    void BindLiveView();

    // One key of an axis' pair; direction +1 raises the value, -1 lowers it.
    static int SimulateKey(int value, bool held, int direction);
    void SimulateKeyboard();
    void ShowStickPosition();
    void ShowLivePoint();
    void UpdateTrace(double input, double output);
    void CentreSensorNumber();
    void UpdateGauges();
    void CopyMessages(); // the CAN window's frame list into lstMessages
    void ShowMode();

    // -- presence and identification (MainForm_Presence.cpp)
    void ParamRefreshTimerTimer(QObject *Sender);
    void PollJoystickInfo();
    // Constructor: the looks of the adapter, joystick, button and AUX indicators.
    void BindPresence();
    // Step 7 of the tick: the adapter LED, then the joystick's presence while the adapter is
    // connected.
    void ShowPresence();
    // Milliseconds since the joystick's last frame, counted on across the turn of the hour.
    static qint64 JoystickAge(quint32 now, quint32 lastSeen);
    void JoystickLost();
    void JoystickLate();
    void JoystickAppeared();
    void GiveSensorsToAxes();
    void ShowConfiguration();
    void ShowNoConfiguration();
    void SelectAxisByButton(int axis); // the axis button's handler
    void UpdateDownloadedProfile(); // Series4

    // -- parameter pages (MainForm_Parameters.cpp)
    void RadioButton0Click(QObject *Sender);
    void RadioButton1Click(QObject *Sender);
    void RadioButtonNClick(QObject *Sender);
    void Button1Click(QObject *Sender);
    void Button8Click(QObject *Sender);
    void Button9Click(QObject *Sender);
    void Button10Click(QObject *Sender);
    void Button11Click(QObject *Sender);
    void Button12Click(QObject *Sender);
    void Button13Click(QObject *Sender);
    void Button14Click(QObject *Sender);
    void Button15Click(QObject *Sender);
    void Button16Click(QObject *Sender);
    void AdvSpinEdit35Change(QObject *Sender);
    void AdvSpinEdit36Change(QObject *Sender);
    void Button17Click(QObject *Sender);
    // Constructor: the handlers of the "Setup" and "Exchange Log" pages bound.
    void BindParameterPages();

    static constexpr int SensorChoices = 8;
    QRadioButton *SensorChoiceButton(int k) const; // RadioButton0 .. RadioButton7
    // The sensor record that sensor choice k (0..7, under the number k + 1) stands for: the
    // identification gives the reported axes their sensors in the order X, Y, Z, one or two each,
    // and choice 2b + i is the i-th sensor of the axis of bit b. -1 when it stands for none.
    int SensorOfChoice(int k) const;
    void SensorChoiceClick(int k);
    // Sensors[CurrentSensor], or null while no sensor record is chosen ("Normalized").
    strSProfile *ChosenSensor();
    // A "Set" button: the manual value into slot, which becomes pending and is written.
    void SetParameter(int slot, int value);
    void SetFilterAndRange(); // "Set" of Filter and of Range
    static int ClampCode(double volts);
    int FilterRangeValue() const;
    // Step 9 of the tick: the lowest pending slot written, or else the list brought up to date.
    // False when a write request ended the tick.
    bool UpdateParameters();
    void ShowParameterRow(const strSProfileParam &slot);
    static QString ParameterHex(int value);

    // -- launchers (MainForm_Launchers.cpp)
    void Button6Click(QObject *Sender);
    void Button7Click(QObject *Sender);
    void Button21Click(QObject *Sender);
    void Button22Click(QObject *Sender);
    void BindLaunchers();
    void ShowProfileWizard(int page);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // start-up, activation, database, node address
    void CreateNonVisualComponents();
    void BuildChart();
    void ConnectFrameHandlers();
    void OpenDatabase();
    void LoadSensorCatalogue();
    void SetNodeDefaults();
    void SetCaption();
    void AssignIndicatorLeds();
    void PlaceIndicatorLeds();
    void ClearProfileTable();
    void SetLiveDefaults();
    void SelectFirstCurve();
    std::unique_ptr<ActivationWatch> m_activationWatch;
};

extern TMForm *MForm;
