// The buttons that open the CAN window and the two wizards.
#include "MainForm.h"

#include "CalibrationMaster.h"
#include "ProfileMaster.h"
#include "TransmissionStend.h"
#include "ui_MainForm.h"

namespace {
constexpr int CalibrationStartPage = 0;
constexpr int DownloadPage = 0;
constexpr int UploadPage = 10;
constexpr int JoystickSensors = 6;
} // namespace

void TMForm::BindLaunchers()
{
    connect(ui->Button6, &QToolButton::clicked, this, [this] { Button6Click(ui->Button6); });
    connect(ui->Button7, &QPushButton::clicked, this, [this] { Button7Click(ui->Button7); });
    connect(ui->Button21, &QPushButton::clicked, this, [this] { Button21Click(ui->Button21); });
    connect(ui->Button22, &QPushButton::clicked, this, [this] { Button22Click(ui->Button22); });
}

// Modal: the main window waits here until the CAN window is closed.
void TMForm::Button6Click(QObject *)
{
    if (TransMain)
        TransMain->exec();
}

// The wizard starts over: the sensors lose what a previous calibration gave them, and the
// identification poll gives the axes back on its next run.
void TMForm::Button7Click(QObject *)
{
    if (!MasterForm)
        return;
    MasterForm->Tag = CalibrationStartPage;
    MasterForm->ShowStep();
    for (int s = 0; s < JoystickSensors; ++s) {
        strSProfile &sensor = Sensors[size_t(s)];
        sensor.State = 0;
        sensor.Selected = 0;
        sensor.Calibrated = 0;
        sensor.Axis = -1;
    }
    MasterForm->Show();
}

void TMForm::Button21Click(QObject *) { ShowProfileWizard(DownloadPage); }
void TMForm::Button22Click(QObject *) { ShowProfileWizard(UploadPage); }

void TMForm::ShowProfileWizard(int page)
{
    if (!ProfMasterForm)
        return;
    ProfMasterForm->Tag = page;
    ProfMasterForm->ShowStep();
    ProfMasterForm->Show();
}
