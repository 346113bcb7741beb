// The frame dispatcher: every frame read or sent passes here once. It files the frame, feeds the
// watchdog, captures the joystick's replies and decodes its broadcasts into the joystick model.
#include "TransmissionStend.h"

#include "CalibrationMaster.h"
#include "Clock.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "TVrBlinkLed.h"
#include "ui_MainForm.h"
#include "ui_TransmissionStend.h"

#include <algorithm>

using namespace JoystickProtocol;

QByteArray JoystickProtocol::identifierText(quint32 identifier)
{
    return QByteArray::number(identifier, 16).toUpper().rightJustified(6, '0').right(6);
}

QByteArray JoystickProtocol::nodeText(int address)
{
    return QByteArray::number(quint32(address), 16).toUpper().rightJustified(2, '0');
}

namespace {

constexpr int ButtonLedCount = 3;
constexpr int AuxLedsInFrame = 6;
// FF10 byte 7 bit k lights ButtonLeds[FrameButtonLed[k]]: the frame pairs Right and Left the
// other way round from the button mask.
constexpr int FrameButtonLed[ButtonLedCount] = {1, 0, 2};

constexpr int InputSet = 3;   // dark green: the input bit is set
constexpr int InputClear = 4; // lime

// Milliseconds within the hour, the base of the joystick's last-seen stamp.
quint32 millisecondsInHour()
{
    const QTime now = Clock::timeOfDay();
    return quint32((now.minute() * 60 + now.second()) * 1000 + now.msec());
}

void setColorIndex(TVrBlinkLed *led, bool inputSet)
{
    if (led)
        led->setColorIndex(inputSet ? InputSet : InputClear);
}

void decodeFirmware(JoystickModel &model, const quint8 *data)
{
    model.JoystickInfo.FirmwareVersion = QString::number(data[2]) + QLatin1Char('.')
                                         + QChar(char16_t(data[3] + 64)) + QLatin1Char('.')
                                         + QString::number(data[4]) + QLatin1Char('.')
                                         + QString::number(data[5]).rightJustified(3, QLatin1Char('0'));
}

void decodeConfiguration(JoystickModel &model, const quint8 *data)
{
    auto &info = model.JoystickInfo;
    info.EStopPresent = (data[2] & CONFIG_ESTOP) ? 1 : 0;
    info.PiNetPresent = (data[2] & CONFIG_PINET) ? 1 : 0;
    info.SensorsPerAxis = (data[2] & CONFIG_TWO_SENSORS) ? 2 : 1;
    info.AxesMask = data[3];
    info.ButtonsMask = data[4];
    info.InputsMask = data[5];
}

void decodeIdentification(JoystickModel &model, const quint8 *data)
{
    if (data[1] == ID_FIRMWARE)
        decodeFirmware(model, data);
    else if (data[1] == ID_CONFIGURATION)
        decodeConfiguration(model, data);
}

// FF11 and FF12 carry the raw readings of the X, Y and Z sensors; the current sensor's parity
// picks the frame.
void decodeRawReadings(JoystickModel &model, const quint8 *data)
{
    for (int k = 0; k < JoystickModel::AxisCount; ++k) {
        const bool present = model.JoystickInfo.AxesMask & (1u << k);
        model.AxisValue[size_t(k)] = present ? pairAt(data, 2 * k) - RAW_READING_CENTRE : 0;
    }
    auto &sensor = model.Sensors[size_t(model.CurrentSensor)];
    if (sensor.Axis >= 0 && sensor.Axis < JoystickModel::AxisCount)
        sensor.LiveValue = pairAt(data, 2 * sensor.Axis);
}

bool currentSensorReadsFrom(const JoystickModel &model, const QByteArray &code)
{
    const int s = model.CurrentSensor;
    if (s < 0 || s > 7)
        return false;
    return code == (s % 2 == 0 ? CODE_RAW_EVEN : CODE_RAW_ODD);
}

// Three sign-and-magnitude pairs; sign byte 255 means the joystick does not report the axis.
void decodeAxisPairs(const quint8 *data, std::array<int, JoystickModel::AxisCount> &values,
                     std::array<int, JoystickModel::AxisCount> &live)
{
    for (size_t k = 0; k < JoystickModel::AxisCount; ++k) {
        const quint8 sign = data[2 * k];
        const int magnitude = data[2 * k + 1];
        if (sign == AXIS_NOT_REPORTED) {
            live[k] = 0;
            continue;
        }
        values[k] = (sign & 0x01) ? -magnitude : magnitude;
        live[k] = 1;
    }
}

void decodeLiveFrame(JoystickModel &model, const quint8 *data)
{
    auto &info = model.JoystickInfo;
    for (int k = 0; k < ButtonLedCount; ++k) {
        if (info.ButtonsMask & (1u << k))
            setColorIndex(info.ButtonLeds[size_t(FrameButtonLed[k])], data[7] & (1u << k));
    }
    for (int k = 0; k < AuxLedsInFrame; ++k)
        setColorIndex(info.AuxLeds[size_t(k)], data[6] & (1u << k));
    decodeAxisPairs(data, model.AxisValue, model.AxisLive);
}

QString exchangeLogLine(const QByteArray &idText, const quint8 *data)
{
    QString line = QString::fromLatin1(idText) + QLatin1Char(' ');
    for (int i = 0; i < 8; ++i)
        line += QLatin1Char(' ') + QString::number(data[i], 16).toUpper().rightJustified(2, QLatin1Char('0'));
    return line;
}

} // namespace

void TTransMain::ProcessFrame(CanFrame frame, CanTimestamp stamp)
{
    FileFrame(frame, stamp);
    FrameSeen = 1;
    ConnectionTimer->setEnabled(false);

    const QByteArray idText = identifierText(frame.ID);
    const QByteArray node = nodeText(MForm ? MForm->Nodes[1].Address : 0);
    // The frame's code: what stands before the node address in the identifier text.
    const QByteArray code = idText.endsWith(node) ? idText.first(idText.size() - node.size()) : QByteArray();

    ui->ControllerStatus->setText(QStringLiteral("Connected"));
    if (MForm) {
        MForm->Nodes[0].State = 2;
        if (idText.right(2) == node)
            MForm->Nodes[1].LastSeen = millisecondsInHour();
    }
    if (code == CODE_REPLY)
        CaptureReply(frame);
    DecodeJoystickFrame(code, idText, frame);

    ConnectionTimer->setEnabled(true);
}

void TTransMain::CaptureReply(const CanFrame &frame)
{
    if (RequestState != REQUEST_SENT || frame.Data[1] != RequestArg || frame.Data[0] != RequestCommand)
        return;
    std::copy(std::begin(frame.Data), std::end(frame.Data), RequestData.begin());
    RequestState = REQUEST_ANSWERED;
}

// The steps after the reply capture, in their order: mode, compensation progress, the exchange
// log, identification, raw readings, inputs and the live frame.
void TTransMain::DecodeJoystickFrame(const QByteArray &code, const QByteArray &idText, const CanFrame &frame)
{
    const quint8 *data = frame.Data;
    const bool reply = code == CODE_REPLY;
    if (code == CODE_COMPENSATION && MasterForm)
        MasterForm->SectionMask = pairAt(data, 2);
    if (!MForm)
        return;
    JoystickModel &model = *MForm;

    if (code == CODE_MODE)
        model.JoystickMode = data[4];
    if ((reply || idText == REQUEST_ID_TEXT) && MForm->ui->LogCB->isChecked())
        MForm->ui->LogView->addItem(exchangeLogLine(idText, data));
    if (reply)
        decodeIdentification(model, data);
    if (currentSensorReadsFrom(model, code))
        decodeRawReadings(model, data);
    if (code == CODE_INPUT)
        decodeAxisPairs(data, model.AxisInput, model.AxisLive);
    if (code == CODE_LIVE)
        decodeLiveFrame(model, data);
}
