#pragma once

#include "CanFrame.h"
#include "MessageRecorder.h"

#include <QTemporaryDir>
#include <array>
#include <memory>

class TMForm;
class TShape;
class TTransMain;

using Bytes = std::array<quint8, 8>;

// The four windows as the program creates them, in a temporary directory with the installation's
// database, a set clock and recorded message boxes. The windows' own timers are stopped: tests
// drive the handlers themselves.
class ProtocolFixture
{
public:
    ProtocolFixture();
    ~ProtocolFixture();
    ProtocolFixture(const ProtocolFixture &) = delete;
    ProtocolFixture &operator=(const ProtocolFixture &) = delete;

    bool ready() const { return m_ready; }
    // "P-CAN" through a stand-in library whose writes succeed.
    bool useSucceedingAdapter();

    static CanFrame frame(quint32 id, const Bytes &data, quint8 msgType = CanFrame::MsgExtended);
    void receive(quint32 id, const Bytes &data, quint8 msgType = CanFrame::MsgExtended);
    // One tick of the request engine, if it runs.
    void engineTick();

    TMForm &model();
    TTransMain &can();

    QTemporaryDir dir;
    MessageRecorder messages;

    static constexpr quint32 StartTick = 100000;

private:
    bool m_ready = false;
    // Stand in for the calibration wizard's sensor indicators while it does not make them.
    std::array<std::unique_ptr<TShape>, 6> m_indicators;
};
