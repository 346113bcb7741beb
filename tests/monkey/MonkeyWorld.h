#pragma once

#include "MessageRecorder.h"
#include "SimProtocol.h"
#include "VirtualTime.h"
#include "WiredJoystick.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

// The program's four windows, as the program creates them, with the simulated joystick on the
// test's own wire and everything in simulated time. The windows' adapter is a library that hands
// the written frames to the test; the joystick's frames enter through the CAN window's frame
// dispatcher. A step moves the time to the next thing due and runs it.
class MonkeyWorld
{
public:
    explicit MonkeyWorld(const JoystickSettings &settings);
    ~MonkeyWorld();
    MonkeyWorld(const MonkeyWorld &) = delete;
    MonkeyWorld &operator=(const MonkeyWorld &) = delete;

    // Empty when the windows stand, with their adapter initialised; else what went wrong.
    QString setupError() const { return m_setupError; }

    VirtualTime &time() { return *m_time; }
    qint64 now() const { return m_time->now(); }
    WiredJoystick &joystick() { return m_joystick; }

    // A request that reached the bus, and what the joystick made of it.
    struct Request
    {
        qint64 at = 0;
        SimProtocol::Payload data{};
        bool heard = false;        // the joystick was switched on
        int selectedBefore = -1;   // the joystick's selected sensor when it came
        std::optional<SimProtocol::Payload> reply;
    };
    std::function<void(const Request &)> onRequest;
    // A reply of the joystick as the program is given it; captured: the mailbox took it.
    std::function<void(const SimProtocol::Payload &, bool captured)> onReply;
    // After everything that ran program code: a timer, a frame, an action of the test.
    std::function<void()> afterEach;
    // How long the joystick takes to answer a request.
    std::function<int(const SimProtocol::Payload &)> replyDelay;

    // Runs everything due up to the moment, in time order.
    void runUntil(qint64 moment);
    // To be called after the test acted on the program.
    void settle();

    MessageRecorder messages;

private:
    void deliver(const WiredJoystick::Outgoing &frame);
    void carryWrittenFrames();
    void setUp();

    QTemporaryDir m_dir;
    std::unique_ptr<VirtualTime> m_time;
    WiredJoystick m_joystick;
    QString m_setupError;
    bool m_windows = false;
};
