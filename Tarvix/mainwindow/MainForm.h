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

    // -- presence and identification
    void ParamRefreshTimerTimer(QObject *Sender);

    // -- parameter pages

    // -- launchers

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
