#pragma once

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class TMasterForm;
}

class TMasterForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMasterForm(QWidget *parent = nullptr);
    ~TMasterForm() override;

    std::unique_ptr<Ui::TMasterForm> ui;

    // Builds the page whose number is in Tag.
    void ShowStep();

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
};

extern TMasterForm *MasterForm;
