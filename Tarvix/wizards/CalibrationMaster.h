#pragma once

#include "TForm.h"

#include <QString>
#include <memory>
#include <optional>

namespace Ui {
class TMasterForm;
}
class TVrHPTimer;

// The calibration wizard: a modeless dialog whose step machine runs one tick per beat of
// CalibrationTimer. A page change is always Tag := page followed by ShowStep().
class TMasterForm : public TForm
{
    Q_OBJECT
public:
    explicit TMasterForm(QWidget *parent = nullptr);
    ~TMasterForm() override;

    std::unique_ptr<Ui::TMasterForm> ui;

    // -- window and pages

    // Builds the page whose number is in Tag and restarts CalibrationTimer at its rate.
    void ShowStep();
    // SubStep + 1, only where the page waits for Next; a press within the double-click
    // interval of the one counted is the same press, also on the page that press built.
    void NextButtonClick();
    // SubStep := 10, only where the page offers Back, under the same rule.
    void BackButtonClick();
    void ExitButtonClick();
    void FormClose();
    // One tick of the step machine: the prologue, then each topic's pages in ascending order.
    void CalibrationTimerHighPrecisionTimer();

    TVrHPTimer *CalibrationTimer = nullptr; // owned by the window

    static constexpr int ConnectionFailedPage = 50; // the red failure page

    // The page number and the fields that the main window and the CAN link read and write.
    int Tag = 0;
    QString ErrorText;
    QString AxisLetter;
    qint32 FilterIndex = 0;
    qint32 RangeCode = 0;
    qint32 SubStep = 0;
    qint32 SensorIndex = -1;
    qint32 SensorCount = 0;
    qint32 CentreTickCount = 0;
    quint32 LastTickTime = 0;
    qint32 TickInterval = 0;
    qint32 CompStatus = 0; // 0 idle, 1 requested, 2 built, 3 failed
    qint32 CompModeOn = 0;
    qint32 SectionMask = 0; // 16 bits used
    qint32 LimitsAccepted = 0;
    qint32 SectionBits = 0;
    qint32 SampleHistory[6][20][5] = {};

    // Each topic's step function examines its own pages and returns false when the tick ends
    // there (a later topic's page must then wait for the next tick).

    // -- start and configuration read

    bool StepStart(); // pages 0 to 4

    // -- filter and range

    bool StepRange(); // pages 10 to 13
    // A raw reading of slot 7: bits 0 .. bitCount - 2 the value, bit 13 the sign (ones'
    // complement in 14 bits: 0x3FFE is -1).
    static qint32 DecodeSensorValue(qint32 value, qint32 bitCount);

    // -- sensitivity, centre and limits

    bool StepSensitivity(); // pages 20 to 29

    // -- compensation and end

    bool StepCompensation(); // pages 30 to 51

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    // -- window and pages (helpers)
    void createSensorIndicators();
    void hidePageComponents();
    QString pageText() const;
    QString directionText(const char *head, bool firstDirection) const;
    void refreshTickInterval();
    void releasePing();

    // -- start and configuration read (helpers)
    bool stepPowerOff();
    bool stepPowerOnCatch();
    void stepIdentification();
    void stepConfigurationRead();
    void sendPing();

    // -- filter and range (helpers; the procedures of one sensor's pages are shared)
    static int truncToInt(double v);
    static int clampCounts(double volts);
    bool hasCalibratedSensor() const; // SensorIndex names a sensor record
    void askJoystick(int tag, int arg, int command, int value1, int value2);
    void markForWrite(int slot, int value);
    int writeNextPending(); // the slot sent, or ParamCount when none is left
    void startSave();
    int pushSample(int column, int value); // the new average of the column's 20 rows
    void showSample(int value);
    void clearHistoryRows(int column, int value);
    bool measureDeflection(int column, int threshold, bool againstFirst);
    void stepFilterPage();
    void stepChooseSensor();
    void colourIndicators();
    void showFilterSettings();
    void setFilter();
    bool matchesFirstRead() const;
    void skipAxis();
    void stepSecondRange();
    void decideRange();
    void stepSaveRange();

    // -- sensitivity, centre and limits (helpers)
    void stepSensitivityMeasure(int column, bool againstFirst, int nextPage);
    void computeParameters();
    void stepWriteParameters();
    void stepCentre();
    void trimVoq(int avg);
    void stepSaveSensitivity();
    void stepReadBack();
    void stepLimits();
    void startLimits();
    bool measureLimit(int column, bool upper);
    void sendLimits();
    bool secondOfPair() const;
    void stepNextSensor();

    bool nextAwaited() const;
    bool backAwaited() const;
    static bool countPress(std::optional<quint32> &countedAt, bool awaited);
    void parkFocus();
    void restoreFocus(QWidget *focused);

    std::optional<quint32> m_nextCountedAt;
    std::optional<quint32> m_backCountedAt;
};

extern TMasterForm *MasterForm;
