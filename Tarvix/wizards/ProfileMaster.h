#pragma once

#include "TForm.h"

#include <QString>
#include <memory>

namespace Ui {
class TProfMasterForm;
}

class TVrHPTimer;

// The profile wizard: moves the profile table of the current axis between the joystick and the
// main window's model, one request per tick of its timer. The window's handlers and page builder
// live in ProfileMaster.cpp, the step machine in ProfileMaster_Steps.cpp.
class TProfMasterForm : public TForm
{
    Q_OBJECT
public:
    explicit TProfMasterForm(QWidget *parent = nullptr);
    ~TProfMasterForm() override;

    std::unique_ptr<Ui::TProfMasterForm> ui;

    // Builds the page whose number is in Tag and restarts the timer at the page's rate.
    void ShowStep();
    void CalibrationTimerHighPrecisionTimer();
    void ExitButtonClick();
    void FormClose();

    TVrHPTimer *CalibrationTimer = nullptr; // owned by the window; off until a page is built

    // The page number and the profile transfer's fields, which the CAN link's replies write.
    int Tag = 0;
    QString ErrorText;
    qint32 SubStep = 0;
    qint32 SessionState = 0; // 0 closed, 1 reading, 2 writing, 3 no profile, 255 access denied
    quint32 EntryCount = 0;
    quint32 NextIndex = 0;

    // A profile value -255..255 as it goes on the wire: negative ones as |v| + 256.
    static int EncodeProfileValue(int value);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void GoToPage(int page);
    void releasePing();
    // A request to the joystick with tag 255 and the current axis as its argument, or the
    // given one; false (and nothing asked) while no axis is chosen.
    bool RequestForAxis(int command, int value1, int value2);
    void Request(int arg, int command, int value1, int value2);
    bool AxisChosen() const;
    void SetProgress(int position);
    void EndTransfer();

    // The page blocks; true when the tick ends there.
    void StartSessionPage(int pingPage, int nextPage, int sessionKind);
    bool CatchAtPowerOn(int nextPage);
    void IdentifyPage(int nextPage);
    bool ReadTablePage();
    bool WriteTablePage();
    void RefusalPage();
};

extern TProfMasterForm *ProfMasterForm;
