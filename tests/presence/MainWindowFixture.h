#pragma once

#include "CanFrame.h"
#include "MessageRecorder.h"

#include <QTemporaryDir>
#include <QTime>
#include <array>

class TMForm;
class TTransMain;

// The four windows as the program creates them, in a temporary directory with the installation's
// database, a set clock and recorded message boxes. The windows' timers are stopped: the tests
// drive the handlers themselves.
class MainWindowFixture
{
public:
    MainWindowFixture();
    ~MainWindowFixture();
    MainWindowFixture(const MainWindowFixture &) = delete;
    MainWindowFixture &operator=(const MainWindowFixture &) = delete;

    bool ready() const { return m_ready; }
    TMForm &form();
    TTransMain &can();

    // A frame of the joystick (node 0x31) through the CAN window's dispatcher.
    void receive(quint16 code, const std::array<quint8, 8> &data);
    // The queued request sent, these reply bytes received, then one engine tick.
    void reply(const std::array<quint8, 8> &data);
    // The reply the mailbox waits for, with a status byte and byte 7, then one engine tick.
    void answerRequest(quint8 status, quint8 extra = 0, int value = 0);
    // The mailbox freed as a time-out would.
    void dropRequest();

    static constexpr quint32 StartTick = 100000;
    static constexpr quint8 Node = 0x31;
    static QTime startTime() { return QTime(10, 20, 30, 400); }

    QTemporaryDir dir;
    MessageRecorder messages;

private:
    bool m_ready = false;
};
