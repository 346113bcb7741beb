// The profile wizard's step machine: download on pages 0 to 5, upload on pages 10 to 14, the
// failed connection on page 50. One request per tick; the replies change the fields the pages
// wait for between ticks.
#include "ProfileMaster.h"

#include "JoystickProtocol.h"
#include "MainForm.h"
#include "TTimer.h"
#include "TransmissionStend.h"
#include "ui_ProfileMaster.h"

#include <algorithm>

using namespace JoystickProtocol;

namespace {

constexpr int DownloadRefreshInterval = 1000;
constexpr int RequestAll = 0xFFFF;
constexpr int ReadSession = 1;
constexpr int WriteSession = 2;
constexpr int FailurePage = 5;
constexpr int ConnectionFailedPage = 50;

enum Mode { ModeProgramming = 1, ModeExchange = 2 };

// The joystick may announce more entries than the model holds; the transfer stops at the last
// entry of ProfileTable either way.
bool transferDone(quint32 next, quint32 entries)
{
    return next > entries || next >= quint32(JoystickModel::ProfileEntries);
}

} // namespace

int TProfMasterForm::EncodeProfileValue(int value)
{
    value = std::clamp(value, -255, 255);
    return value < 0 ? -value + 256 : value;
}

void TProfMasterForm::CalibrationTimerHighPrecisionTimer()
{
    if (!MForm || !TransMain)
        return;
    if (Tag == 0)
        StartSessionPage(2, 3, ReadSession);
    if (Tag == 2 && CatchAtPowerOn(3))
        return;
    if (Tag == 3)
        IdentifyPage(4);
    if (Tag == 4 && ReadTablePage())
        return;
    if (Tag == FailurePage)
        RefusalPage();
    if (Tag == 10)
        StartSessionPage(12, 13, WriteSession);
    if (Tag == 12 && CatchAtPowerOn(13))
        return;
    if (Tag == 13)
        IdentifyPage(14);
    if (Tag == 14)
        WriteTablePage();
}

void TProfMasterForm::GoToPage(int page)
{
    Tag = page;
    ShowStep();
}

bool TProfMasterForm::AxisChosen() const
{
    return MForm->CurrentAxis >= 0 && MForm->CurrentAxis < JoystickModel::AxisCount;
}

void TProfMasterForm::Request(int arg, int command, int value1, int value2)
{
    TransMain->StartRequest(MForm->Nodes[1].Address, TAG_CONTROL, arg, command, value1, value2);
}

// While the joystick is lost the main window has no axis; the page waits until the
// identification gives it one back rather than ask about an axis that is not there.
bool TProfMasterForm::RequestForAxis(int command, int value1, int value2)
{
    if (!AxisChosen())
        return false;
    Request(MForm->CurrentAxis, command, value1, value2);
    return true;
}

void TProfMasterForm::SetProgress(int position)
{
    ui->ProgressBar->setValue(position);
}

// Pages 0 and 10: a session needs the joystick in "Programing" or "Exchange" mode; one left
// open in "Exchange" is closed first. A joystick in any other mode has to be switched off.
void TProfMasterForm::StartSessionPage(int pingPage, int nextPage, int sessionKind)
{
    if (SubStep == 0) {
        if (MForm->Nodes[1].State == 0) {
            GoToPage(pingPage);
            return;
        }
        if (MForm->JoystickMode == ModeExchange) {
            SessionState = SESSION_READING;
            SubStep = 1;
        } else if (MForm->JoystickMode == ModeProgramming) {
            SessionState = SESSION_CLOSED;
            SubStep = 1;
        }
    }
    if (SubStep == 1) {
        if (SessionState == SESSION_CLOSED)
            SubStep = 2;
        else
            RequestForAxis(CMD_CLOSE_SESSION, VALUE_UNUSED, 0);
    }
    if (SubStep == 2) {
        if (SessionState > SESSION_CLOSED)
            GoToPage(nextPage);
        else
            RequestForAxis(CMD_OPEN_SESSION, VALUE_UNUSED, sessionKind);
    }
}

// Pages 2 and 12: the ping at power-on, placed in the mailbox and sent directly. Always ends
// the tick.
bool TProfMasterForm::CatchAtPowerOn(int nextPage)
{
    TTransMain &can = *TransMain;
    TProgressBar *bar = ui->ProgressBar;
    bar->setValue(bar->value() + 1);
    if (bar->value() >= bar->maximum()) {
        can.RequestState = REQUEST_IDLE;
        GoToPage(ConnectionFailedPage);
        return true;
    }
    if (can.PingAnswered()) {
        const int code = can.RequestData[7];
        if (code == PING_ACCEPTED) {
            can.RequestState = REQUEST_IDLE;
            GoToPage(nextPage);
            SessionState = SESSION_CLOSED;
            return true;
        }
        const QString refusal = pingRefusalText(code);
        if (!refusal.isEmpty())
            ErrorText = refusal;
    }
    can.SendPing(this);
    return true;
}

// Pages 3 and 13: firmware, then configuration, then on.
void TProfMasterForm::IdentifyPage(int nextPage)
{
    const JoystickModel::strJProfile &info = MForm->JoystickInfo;
    if (SubStep == 0) {
        if (info.FirmwareVersion.isEmpty()) {
            Request(ID_FIRMWARE, CMD_READ_PARAM, VALUE_UNUSED, VALUE_UNUSED);
            SetProgress(1);
        } else if (info.AxesMask == 0) {
            Request(ID_CONFIGURATION, CMD_READ_PARAM, VALUE_UNUSED, VALUE_UNUSED);
            SetProgress(2);
        } else {
            SubStep = 1;
        }
    }
    if (SubStep == 1)
        GoToPage(nextPage);
}

// Page 4: one entry per tick into ProfileTable, written there by the reply decoding.
bool TProfMasterForm::ReadTablePage()
{
    if (SubStep == 0) {
        if (SessionState > SESSION_CLOSED) {
            NextIndex = 0;
            if (SessionState > SESSION_WRITING) {
                GoToPage(FailurePage);
                return true;
            }
            MForm->RefreshTimer->setInterval(DownloadRefreshInterval);
            SubStep = 1;
        } else {
            RequestForAxis(CMD_OPEN_SESSION, RequestAll, ReadSession);
        }
    }
    if (SubStep == 1) {
        if (transferDone(NextIndex, EntryCount)) {
            TransMain->RequestState = REQUEST_IDLE;
            SubStep = 2;
        } else {
            SetProgress(int(NextIndex));
            RequestForAxis(CMD_PROFILE_ENTRY, RequestAll, RequestAll);
        }
    }
    if (SubStep == 2) {
        if (SessionState < SESSION_READING)
            SubStep = 3;
        else
            RequestForAxis(CMD_PROFILE_ENTRY, VALUE_UNUSED, VALUE_UNUSED);
    }
    if (SubStep == 3) {
        EndTransfer();
        return true;
    }
    return false;
}

// Page 14: the row built from the curve, then one entry per tick into the joystick. A session
// refused with "access denied" ends here like an empty profile: sending entries into it would
// only be refused on and on.
bool TProfMasterForm::WriteTablePage()
{
    if (SubStep == 0) {
        if (SessionState > SESSION_CLOSED) {
            if (SessionState > SESSION_WRITING) {
                GoToPage(FailurePage);
                return true;
            }
            if (!AxisChosen())
                return true;
            MForm->BuildProfileTable();
            NextIndex = 0;
            SubStep = 1;
        } else {
            RequestForAxis(CMD_OPEN_SESSION, RequestAll, WriteSession);
        }
    }
    if (SubStep == 1) {
        if (transferDone(NextIndex, EntryCount)) {
            TransMain->RequestState = REQUEST_IDLE;
            SubStep = 2;
        } else if (AxisChosen()) {
            SetProgress(int(NextIndex));
            const int value = MForm->ProfileTable[size_t(MForm->CurrentAxis)][NextIndex].Computed;
            RequestForAxis(CMD_PROFILE_ENTRY, VALUE_UNUSED, EncodeProfileValue(value));
        }
    }
    if (SubStep == 2) {
        if (SessionState < SESSION_READING)
            SubStep = 3;
        else
            RequestForAxis(CMD_PROFILE_ENTRY, RequestAll, 0);
    }
    if (SubStep == 3) {
        EndTransfer();
        return true;
    }
    return false;
}

void TProfMasterForm::EndTransfer()
{
    SubStep = 0;
    ShowStep();
    close();
}

// Page 5: the reason of the refusal; the page stays until Exit.
void TProfMasterForm::RefusalPage()
{
    if (SubStep != 0)
        return;
    QString text = QStringLiteral("Unknown exception ...");
    if (SessionState == SESSION_EMPTY)
        text = QStringLiteral("Profile is empty ...");
    else if (SessionState == SESSION_DENIED)
        text = QStringLiteral("Access denied ...");
    ui->Label2->setText(text);
}
