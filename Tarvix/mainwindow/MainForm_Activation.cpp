// Activation of the main window and the joystick's node address.
#include "MainForm.h"

#include "TransmissionStend.h"
#include "ui_MainForm.h"

void TMForm::FormActivate(QObject *)
{
    Panel2Resize(ui->Panel2);
    CopyMessages();
    TransMain->LoadLastConnection();
    TransMain->btnInitClick(this);
    ParamRefreshTimerTimer(ParamRefreshTimer);
}

void TMForm::ControlIDEditChange(QObject *)
{
    Nodes[1].Address = ui->ControlIDEdit->value();
}
