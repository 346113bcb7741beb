#pragma once

#include "JoystickDevice.h"

#include <QList>

#include <optional>

// The simulated joystick on the test's own wire, in simulated time: it hears the program's
// requests while switched on, answers each after a delay, broadcasts at a steady rate and keeps
// the ping window of a real power-on. Everything it sends is taken from it by time.
class WiredJoystick
{
public:
    struct Outgoing
    {
        qint64 due = 0;
        quint16 code = 0;
        SimProtocol::Payload data{};
        int generation = 0;
    };

    explicit WiredJoystick(const JoystickSettings &settings);

    JoystickDevice &device() { return m_device; }
    const JoystickDevice &device() const { return m_device; }
    bool powered() const { return m_powered; }
    void powerOn(qint64 now);
    void powerOff();
    void setStickAxis(int axis, int position);

    // A request frame's payload at now; its answer, if any, leaves after delayMs. Returns the
    // answer (also when it is still on its way).
    std::optional<SimProtocol::Payload> hear(const SimProtocol::Payload &request, qint64 now, int delayMs);
    // When the joystick next sends something or closes its ping window.
    qint64 nextDue() const;
    // The frames due by now, oldest first: answers and broadcasts.
    QList<Outgoing> takeDue(qint64 now);
    quint8 node() const { return m_device.settings().node; }

private:
    void broadcast(qint64 now);

    JoystickDevice m_device;
    bool m_powered = false;
    int m_generation = 0;
    int m_broadcastMs = 50;
    qint64 m_nextBroadcast = 0;
    qint64 m_pingWindowEnd = 0;
    bool m_pingWindowOpen = false;
    QList<Outgoing> m_pending;
};
