// The request engine: a one-slot mailbox, the 40 ms tick that sends, decodes and times out, the
// one send path for protocol frames and the parameter refresh.
#include "TransmissionStend.h"

#include "Clock.h"
#include "InfoMemo.h"
#include "JoystickProtocol.h"
#include "MainForm.h"
#include "Quillon.h"
#include "ui_TransmissionStend.h"

#include <algorithm>

using namespace JoystickProtocol;

namespace {

enum Brand { BrandPcan = 0, BrandWinSystems = 1 };
constexpr int ResultBusOff = 16;

void fillRequestFrame(std::array<quint8, 8> &data, int command, int arg, int value1, int value2)
{
    data = {quint8(command), quint8(arg), quint8(value1 >> 8), quint8(value1),
            quint8(value2 >> 8), quint8(value2), REQUEST_FILLER, REQUEST_FILLER};
}

} // namespace

bool TTransMain::wireRequestEngine()
{
    connect(ReadDeviceParametrsNumberTimer, &TTimer::OnTimer, this,
            [this] { ReadDeviceParametrsNumberTimerTimer(ReadDeviceParametrsNumberTimer); });
    connect(CheckProfileParamTimer, &TTimer::OnTimer, this,
            [this] { CheckProfileParamTimerTimer(CheckProfileParamTimer); });
    return true;
}

void TTransMain::StartRequest(int node, int tag, int arg, int command, int value1, int value2)
{
    if (RequestState != REQUEST_IDLE)
        return;
    RequestState = REQUEST_QUEUED;
    RequestStarted = Clock::GetTickCount();
    RequestNode = node;
    RequestTag = tag;
    RequestArg = arg;
    RequestCommand = command;
    RequestValue1 = value1;
    RequestValue2 = value2;
    ReadDeviceParametrsNumberTimer->setEnabled(true);
}

void TTransMain::ReadDeviceParametrsNumberTimerTimer(QObject * /*Sender*/)
{
    if (RequestState == REQUEST_QUEUED)
        SendRequest();
    if (RequestState == REQUEST_ANSWERED)
        FinishRequest();
    if (quint32(Clock::GetTickCount() - RequestStarted) > quint32(RequestTimeout)) {
        RequestState = REQUEST_IDLE;
        ReadDeviceParametrsNumberTimer->setEnabled(false);
    }
}

void TTransMain::SendRequest()
{
    RequestState = REQUEST_SENT;
    fillRequestFrame(RequestData, RequestCommand, RequestArg, RequestValue1, RequestValue2);
    RequestTimeout = RequestCommand == CMD_BUILD_COMPENSATION ? COMPENSATION_TIMEOUT_MS : REQUEST_TIMEOUT_MS;
    SendFrame(REQUEST_ID_TEXT, int(RequestData.size()), RequestData.data(), true);
}

// The ping bypasses the request engine: the mailbox in state "sent" is what lets the frame
// decoder capture the reply, and with no start time it is never timed out.
void TTransMain::SendPing(const QObject *owner)
{
    PingOwner = owner;
    RequestState = REQUEST_SENT;
    RequestData = {quint8(CMD_PING), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    RequestTag = TAG_CONTROL;
    RequestArg = VALUE_UNUSED;
    RequestCommand = CMD_PING;
    SendFrame(REQUEST_ID_TEXT, int(RequestData.size()), RequestData.data(), true);
}

bool TTransMain::PingAnswered() const
{
    return RequestState == REQUEST_ANSWERED && RequestArg == VALUE_UNUSED && RequestTag == TAG_CONTROL
           && RequestCommand == CMD_PING;
}

// Nothing times the ping out: a wizard that stops while its ping holds the mailbox must hand it
// back, or no request of the program would go out again.
void TTransMain::ReleasePing(const QObject *owner)
{
    if (RequestState != REQUEST_IDLE && RequestCommand == CMD_PING && PingOwner == owner)
        RequestState = REQUEST_IDLE;
}

// The mailbox is freed and the engine stopped before the reply is decoded: the decoding may
// open modal boxes, and the timers that go on firing meanwhile must not decode it again.
void TTransMain::FinishRequest()
{
    const AnsweredRequest reply{RequestNode, RequestArg, RequestCommand, RequestData};
    RequestState = REQUEST_IDLE;
    ReadDeviceParametrsNumberTimer->setEnabled(false);
    DecodeReply(reply);
}

void TTransMain::SendFrame(const QByteArray &idText, int length, const quint8 *data, bool extended)
{
    bool ok = false;
    CanFrame frame;
    frame.ID = idText.toUInt(&ok, 16);
    if (!ok)
        return;
    frame.MsgType = extended ? CanFrame::MsgExtended : 0;
    frame.Len = quint8(std::clamp(length, 0, 8));
    if (data)
        std::copy_n(data, frame.Len, frame.Data);

    writeFrame(frame);
}

// The one way out to the bus for the program and the manual send alike: a frame written is
// also listed and decoded as if received.
void TTransMain::writeFrame(CanFrame frame)
{
    int result = 0;
    switch (AdapterBrand()) {
    case BrandPcan:
        result = Pcan->Write(&frame);
        break;
    case BrandWinSystems:
        // The driver reads all eight bytes whatever the length, so it gets the frame's own.
        result = WriteDatagram(0, int(frame.ID), frame.MsgType, frame.Len, frame.Data);
        break;
    default:
        return;
    }

    if (result == 0) {
        ProcessFrame(frame, CanTimestamp{});
        ui->txtInfo->setText(QStringLiteral("Message was successfully SENT.\r\n"));
        return;
    }
    ui->txtInfo->setText(QStringLiteral("Error Number: 0x") + ResultHex(result) + DriverErrorText(result));
    if (result == ResultBusOff)
        ReconTimer->Tag = 1;
}

void TTransMain::CheckProfileParamTimerTimer(QObject * /*Sender*/)
{
    const int s = CheckProfileParamTimer->Tag;
    if (!MForm || s < 0 || s >= JoystickModel::SensorCount) {
        CheckProfileParamTimer->setEnabled(false);
        return;
    }
    const auto &nodes = MForm->Nodes;
    for (int p = 1; p < JoystickModel::ParamCount; ++p) {
        const auto &slot = MForm->Sensors[size_t(s)].Params[size_t(p)];
        if (slot.ValueTick >= slot.RefreshRequested)
            continue;
        if (slot.NodeIndex < 0 || slot.NodeIndex >= JoystickModel::NodeCount
            || nodes[size_t(slot.NodeIndex)].Address == 0)
            continue;
        if (RequestState == REQUEST_IDLE)
            StartRequest(nodes[1].Address, TAG_PARAMETER, slot.ID, CMD_READ_PARAM, VALUE_UNUSED, 0);
        return;
    }
    CheckProfileParamTimer->setEnabled(false);
}
