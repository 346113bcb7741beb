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

// The codes as numbers: the four hexadecimal digits of the identifier text before the node text.
quint32 codeNumber(const char *text)
{
    return QByteArray(text).toUInt(nullptr, 16);
}
constexpr quint32 NoCode = 0xFFFFFFFF;
const quint32 ReplyCode = codeNumber(CODE_REPLY);
const quint32 ModeCode = codeNumber(CODE_MODE);
const quint32 LiveCode = codeNumber(CODE_LIVE);
const quint32 RawEvenCode = codeNumber(CODE_RAW_EVEN);
const quint32 RawOddCode = codeNumber(CODE_RAW_ODD);
const quint32 InputCode = codeNumber(CODE_INPUT);
const quint32 CompensationCode = codeNumber(CODE_COMPENSATION);
const quint32 RequestIdLow24 = codeNumber(REQUEST_ID_TEXT);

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

bool currentSensorReadsFrom(const JoystickModel &model, quint32 code)
{
    const int s = model.CurrentSensor;
    if (s < 0 || s > 7)
        return false;
    return code == (s % 2 == 0 ? RawEvenCode : RawOddCode);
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
    if (!m_draining)
        ConnectionTimer->setEnabled(false); // a drain restarts it after its last frame

    // The identifier text's last two digits are the node text exactly when the identifier's low
    // byte is the node address; the code is the four digits before them.
    const int address = MForm ? MForm->Nodes[1].Address : 0;
    const quint32 low24 = frame.ID & 0xFFFFFF;
    const bool fromNode = address >= 0 && address <= 0xFF && (low24 & 0xFF) == quint32(address);
    const quint32 code = fromNode ? low24 >> 8 : NoCode;

    ui->ControllerStatus->setText(QStringLiteral("Connected"));
    if (MForm) {
        MForm->Nodes[0].State = 2;
        if (fromNode)
            MForm->Nodes[1].LastSeen = millisecondsInHour();
    }
    if (code == ReplyCode)
        CaptureReply(frame);
    DecodeJoystickFrame(code, frame);

    if (!m_draining)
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
void TTransMain::DecodeJoystickFrame(quint32 code, const CanFrame &frame)
{
    const quint8 *data = frame.Data;
    const bool reply = code == ReplyCode;
    if (code == CompensationCode && MasterForm)
        MasterForm->SectionMask = pairAt(data, 2);
    if (!MForm)
        return;
    JoystickModel &model = *MForm;

    if (code == ModeCode)
        model.JoystickMode = data[4];
    if ((reply || (frame.ID & 0xFFFFFF) == RequestIdLow24) && MForm->ui->LogCB->isChecked())
        MForm->ui->LogView->addItem(exchangeLogLine(identifierText(frame.ID), data));
    if (reply)
        decodeIdentification(model, data);
    if (currentSensorReadsFrom(model, code))
        decodeRawReadings(model, data);
    if (code == InputCode)
        decodeAxisPairs(data, model.AxisInput, model.AxisLive);
    if (code == LiveCode)
        decodeLiveFrame(model, data);
}
