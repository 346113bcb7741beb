// The joystick's replies, decoded by the command that was sent. Every index a reply carries is
// checked against the model: a reply that names something outside it changes nothing.
#include "TransmissionStend.h"

#include "CalibrationMaster.h"
#include "Clock.h"
#include "Dialogs.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "ProfileMaster.h"
#include "TShape.h"
#include "ui_MainForm.h"

using namespace JoystickProtocol;

namespace {

// The LED colours: red for a sensor error status, green for the newly selected sensor, yellow for
// an axis status.
const QColor LedRed(0xFF, 0x00, 0x00);
const QColor LedGreen(0x00, 0x80, 0x00);
const QColor LedYellow(0xFF, 0xFF, 0x00);
constexpr int IndicatedSensors = 6; // sensors 0..5 have an indicator

// The fields of an 8-byte reply frame that fieldsOf reads. Byte 1 and byte 5 are read directly
// from Data where they are needed.
struct ReplyFields
{
    int status;   // byte 6, signed
    int first;    // bytes 2, 3
    int value;    // bytes 4, 5
    quint8 extra; // byte 7
};

// Byte 6 goes through qint8, so a status byte of 0x80..0xFF becomes -128..-1 before any status
// test sees it. The two-byte fields come from pairAt.
ReplyFields fieldsOf(const TTransMain::AnsweredRequest &reply)
{
    const quint8 *d = reply.Data.data();
    return {qint8(d[6]), pairAt(d, 2), pairAt(d, 4), d[7]};
}

// Reply bytes are checked with these before they index Sensors or a sensor's Params.
bool isSensorRecord(int s) { return s >= 0 && s < JoystickModel::SensorCount; }
bool isParamSlot(int p) { return p >= 0 && p < JoystickModel::ParamCount; }

// Only sensors below IndicatedSensors that have an Led are recoloured. s must not be negative;
// callers pass either a byte value or an index they have already checked.
void colourLed(JoystickModel &model, int s, const QColor &colour)
{
    if (s < IndicatedSensors && model.Sensors[size_t(s)].Led)
        model.Sensors[size_t(s)].Led->setBrushColor(colour);
}

// The first of Nodes whose address is the request's node, or -1.
int nodeEntryOf(const JoystickModel &model, int node)
{
    for (int i = 0; i < JoystickModel::NodeCount; ++i) {
        if (model.Nodes[size_t(i)].Address == node)
            return i;
    }
    // Gives -1 when no entry has the address, and paramReply then drops the reply.
    return -1;
}

// Stamping ValueTick makes it reach RefreshRequested, so CheckProfileParamTimerTimer stops asking
// for this slot. State is 0 after an error reply and 1 after an OK reply.
void storeParam(JoystickModel::strSProfileParam &slot, int value, int state)
{
    slot.Value = value;
    slot.State = state;
    slot.ValueTick = Clock::GetTickCount();
}

void selectSensorReply(JoystickModel &model, const TTransMain::AnsweredRequest &reply)
{
    const ReplyFields f = fieldsOf(reply);
    // The sensor number is byte 5, the low byte of the value field. The value SENSOR_COUNT_QUERY
    // instead carries the count in byte 7.
    const int s = reply.Data[5];
    if (s == SENSOR_COUNT_QUERY) {
        if (MasterForm)
            MasterForm->SensorCount = qint8(f.extra);
        return;
    }
    if (s >= IndicatedSensors)
        return;
    auto &sensor = model.Sensors[size_t(s)];
    // STATUS_NO_ACTIVE_SENSORS is excluded here, so it falls through to the OK and axis tests.
    // Only the LED of the named sensor is recoloured in each branch.
    if (f.status > STATUS_NO_ACTIVE_SENSORS && isSensorErrorStatus(f.status)) {
        sensor.State = 0;
        sensor.Selected = 0;
        colourLed(model, s, LedRed);
    } else if (isSensorOkStatus(f.status)) {
        // Only one sensor stays selected: all six flags are cleared first, but the LEDs of the
        // others keep their colour.
        for (int i = 0; i < IndicatedSensors; ++i)
            model.Sensors[size_t(i)].Selected = 0;
        sensor.Selected = 1;
        colourLed(model, s, LedGreen);
    } else if (isAxisStatus(f.status)) {
        sensor.State = 1;
        sensor.Selected = 0;
        colourLed(model, s, LedYellow);
    }
}

// On an error status, byte 7 names the sensor and byte 1 the slot. On an OK status, the sensor is
// the status's offset from STATUS_SENSOR_OK, and the slot is the first whose node entry and ID
// match the request.
void paramReply(JoystickModel &model, const TTransMain::AnsweredRequest &reply)
{
    const ReplyFields f = fieldsOf(reply);
    if (isSensorErrorStatus(f.status)) {
        const int s = f.extra;
        const int p = reply.Data[1];
        if (!isSensorRecord(s) || !isParamSlot(p))
            return;
        colourLed(model, s, LedRed);
        storeParam(model.Sensors[size_t(s)].Params[size_t(p)], f.value, 0);
    } else if (isSensorOkStatus(f.status)) {
        // For example, a status of STATUS_SENSOR_OK + 2 stores into sensor 2.
        const int s = f.status - STATUS_SENSOR_OK;
        const int node = nodeEntryOf(model, reply.Node);
        if (!isSensorRecord(s) || node < 0)
            return;
        // If no slot matches, nothing is stored.
        for (auto &slot : model.Sensors[size_t(s)].Params) {
            if (slot.NodeIndex == node && slot.ID == reply.Arg) {
                storeParam(slot, f.value, 1);
                return;
            }
        }
    }
}

// A status between STATUS_NO_ACTIVE_SENSORS and STATUS_UNSUPPORTED_SENSOR gets a box with its hex
// code. Every call also shows the generic session box, so such a status shows two boxes in turn.
void sessionErrorBoxes(int status)
{
    const auto box = [](const QString &text) {
        Dialogs::messageBox(text, QStringLiteral("Error!"), Dialogs::Icon::Error, QMessageBox::Ok);
    };
    if (status >= STATUS_NO_ACTIVE_SENSORS && status <= STATUS_UNSUPPORTED_SENSOR)
        box(QStringLiteral("Error: \"0x%1 Error!\"").arg(status, 2, 16));
    box(QStringLiteral("Error: \"Session Activated Error!\""));
}

// Errors are shown even with no wizard open. The other replies only update ProfMasterForm, and any
// combination of status and byte 7 not tested below changes nothing.
void openSessionReply(const TTransMain::AnsweredRequest &reply)
{
    const ReplyFields f = fieldsOf(reply);
    if (isSensorErrorStatus(f.status)) {
        sessionErrorBoxes(f.status);
        return;
    }
    if (!ProfMasterForm)
        return;
    TProfMasterForm &wizard = *ProfMasterForm;
    if (isAxisStatus(f.status) && f.extra == REPLY_ENTRY_COUNT) {
        // EntryCount is taken from bytes 2-3 even when the session value is neither reading nor
        // writing; SessionState then stays as it was.
        wizard.EntryCount = quint32(f.first);
        if (f.value == SESSION_READING || f.value == SESSION_WRITING)
            wizard.SessionState = f.value;
    } else if (isAxisStatus(f.status) && f.extra == REPLY_PROFILE_EMPTY) {
        wizard.EntryCount = 0;
        wizard.SessionState = SESSION_EMPTY;
    } else if (isGeneralStatus(f.status) && f.extra == REPLY_ACCESS_DENIED) {
        wizard.EntryCount = 0;
        wizard.SessionState = SESSION_DENIED;
    }
}

void closeSessionReply(const TTransMain::AnsweredRequest &reply)
{
    const ReplyFields f = fieldsOf(reply);
    if (isSensorErrorStatus(f.status))
        sessionErrorBoxes(f.status);
    else if (isAxisStatus(f.status) && ProfMasterForm)
        ProfMasterForm->SessionState = SESSION_CLOSED;
}

// The joystick carries -1..-255 as 257..511.
int profileValue(int wire) { return wire < 256 ? wire : 256 - wire; }

// While the session is closed, only a REPLY_PROFILE_EMPTY reply does anything: it switches to
// reading and takes the entry count. Otherwise the value is stored at CurrentAxis and the entry
// index from bytes 2-3, with a wire value of 257 becoming -1 and 511 becoming -255.
void profileEntryReply(JoystickModel &model, const TTransMain::AnsweredRequest &reply)
{
    const ReplyFields f = fieldsOf(reply);
    if (!isAxisStatus(f.status) || !ProfMasterForm)
        return;
    TProfMasterForm &wizard = *ProfMasterForm;
    if (wizard.SessionState == SESSION_CLOSED) {
        if (f.extra == REPLY_PROFILE_EMPTY) {
            wizard.SessionState = SESSION_READING;
            wizard.EntryCount = quint32(f.first);
        }
        return;
    }
    // The last entry ends the session even when its entry lies outside the table: left open,
    // the wizard would ask to close it on every tick.
    if (f.extra == REPLY_LAST_ENTRY)
        wizard.SessionState = SESSION_CLOSED;
    const int axis = model.CurrentAxis;
    const int index = f.first;
    if (axis < 0 || axis >= JoystickModel::AxisCount || index >= JoystickModel::ProfileEntries)
        return;
    model.ProfileTable[size_t(axis)][size_t(index)].Value = profileValue(f.value);
    // The next request continues one past the stored entry; entry 4 gives NextIndex 5.
    wizard.NextIndex = quint32(index + 1);
}

void compensationModeReply(const TTransMain::AnsweredRequest &reply)
{
    const int status = fieldsOf(reply).status;
    // Nothing here clears CompModeOn; a failing status leaves it as it was.
    if ((status == STATUS_NO_ACTIVE_SENSORS || isSensorOkStatus(status)) && MasterForm)
        MasterForm->CompModeOn = 1;
}

void buildCompensationReply(const TTransMain::AnsweredRequest &reply)
{
    const int status = fieldsOf(reply).status;
    if (!isAxisStatus(status) || !MasterForm)
        return;
    // Status STATUS_COMPENSATION_FAILED gives 3, and any other axis status gives 2.
    MasterForm->CompStatus = status == STATUS_COMPENSATION_FAILED ? 3 : 2;
}

void setLimitsReply(const TTransMain::AnsweredRequest &reply)
{
    const int status = fieldsOf(reply).status;
    if ((isGeneralStatus(status) || isAxisStatus(status)) && MasterForm)
        MasterForm->LimitsAccepted = 1;
}

} // namespace

// FinishRequest calls this once the mailbox is already free. With no MForm the reply is dropped,
// and commands not listed are ignored.
void TTransMain::DecodeReply(const AnsweredRequest &reply)
{
    if (!MForm)
        return;
    JoystickModel &model = *MForm;
    switch (reply.Command) {
    case CMD_SELECT_SENSOR:
        selectSensorReply(model, reply);
        break;
    case CMD_READ_PARAM:
    case CMD_WRITE_PARAM:
        paramReply(model, reply);
        break;
    case CMD_SAVE:
        // Every save status is listed in ExeptionView, but SaveDone is only set on an OK status.
        LogStatusCode(fieldsOf(reply).status);
        if (isSensorOkStatus(fieldsOf(reply).status))
            model.SaveDone = 1;
        break;
    case CMD_COMPENSATION_MODE:
        compensationModeReply(reply);
        break;
    case CMD_OPEN_SESSION:
        openSessionReply(reply);
        break;
    case CMD_CLOSE_SESSION:
        closeSessionReply(reply);
        break;
    case CMD_PROFILE_ENTRY:
        profileEntryReply(model, reply);
        break;
    case CMD_BUILD_COMPENSATION:
        buildCompensationReply(reply);
        break;
    case CMD_SET_LIMITS:
        setLimitsReply(reply);
        break;
    default:
        break;
    }
}

QString TTransMain::StatusText(int status)
{
    // Takes the low 16 bits in upper-case hex, at least two digits: 10 gives "0A" and -1 gives
    // "FFFF".
    const QString hex = QString::number(status & 0xFFFF, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    // The tests run in order: general, then axis, then sensor OK. Anything else counts as a sensor
    // error and gets a name only for the four statuses listed.
    if (isGeneralStatus(status))
        return QStringLiteral("General Exeption:(%1)").arg(hex);
    if (isAxisStatus(status))
        return QStringLiteral("Axis status:(%1)").arg(hex);
    if (isSensorOkStatus(status))
        return QStringLiteral("Sensor %1 Ok:(%2)").arg(status - STATUS_SENSOR_OK).arg(hex);
    QString text = QStringLiteral("Sensors Error:(%1)").arg(hex);
    switch (status) {
    case STATUS_NO_ACTIVE_SENSORS:
        return text + QStringLiteral(" - No active sensors");
    case STATUS_SENSOR_ISSUE:
        return text + QStringLiteral(" - Sensor issue");
    case STATUS_SEVERAL_SENSORS:
        return text + QStringLiteral(" - More than 1 sensor active");
    case STATUS_UNSUPPORTED_SENSOR:
        return text + QStringLiteral(" - Unsupported sensor");
    default:
        return text;
    }
}

void TTransMain::LogStatusCode(int status)
{
    // Nothing is logged when MForm is null.
    if (MForm)
        MForm->ui->ExeptionView->addItem(StatusText(status));
}
