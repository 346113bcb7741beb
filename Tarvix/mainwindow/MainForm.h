#pragma once

#include "JoystickModel.h"

#include <QList>
#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui {
class TMForm;
}

class ActivationWatch;
class ConfigDatabase;
class QRadioButton;
class QSqlQuery;
class QValueAxis;
class QXYSeries;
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

    // -- curve editor

    // -- curve evaluation and profile table

    // -- live view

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
