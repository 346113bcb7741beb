/*
 * Simulates the wired joystick in simulated time: switching it on and off, answering requests
 * after a delay, broadcasting at a steady rate and closing the ping window of a power-on. Every
 * outgoing frame is queued with its due moment and the generation it belongs to. nextDue tells the
 * caller when to call takeDue next, and takeDue hands out only frames of the current generation.
 */
#include "WiredJoystick.h"

#include <algorithm>
#include <limits>

using namespace SimProtocol;

namespace {
constexpr qint64 Never = std::numeric_limits<qint64>::max() / 4;
} // namespace

WiredJoystick::WiredJoystick(const JoystickSettings &settings)
    : m_device(settings), m_broadcastMs(qMax(1, settings.broadcastIntervalMs))
{
}

void WiredJoystick::powerOn(qint64 now)
{
    if (m_powered)
        return;
    m_device.powerOn();
    m_powered = true;
    // Each switch on or off starts a new generation, which marks frames queued earlier as stale.
    ++m_generation;
    m_pingWindowEnd = now + m_device.settings().pingWindowMs;
    m_pingWindowOpen = true;
    // The first broadcast is due at once.
    m_nextBroadcast = now;
}

// What was on its way is lost with the power.
void WiredJoystick::powerOff()
{
    m_powered = false;
    ++m_generation;
    m_pending.clear();
}

void WiredJoystick::setStickAxis(int axis, int position)
{
    StickPosition p = m_device.stick();
    // The position is clamped to -255..255; the axis index is not checked.
    p[size_t(axis)] = qBound(-255, position, 255);
    m_device.setStick(p);
}

std::optional<Payload> WiredJoystick::hear(const Payload &request, qint64 now, int delayMs)
{
    if (!m_powered)
        return std::nullopt;
    const std::optional<Payload> reply = m_device.answer(request);
    // The answer is queued even when its delay is zero; a negative delay counts as zero.
    if (reply)
        m_pending.append({now + qMax(0, delayMs), CODE_REPLY, *reply, m_generation});
    return reply;
}

qint64 WiredJoystick::nextDue() const
{
    if (!m_powered)
        return Never;
    qint64 due = m_nextBroadcast;
    if (m_pingWindowOpen)
        due = std::min(due, m_pingWindowEnd);
    for (const Outgoing &o : m_pending)
        due = std::min(due, o.due);
    return due;
}

void WiredJoystick::broadcast(qint64 now)
{
    if (const std::optional<Payload> finished = m_device.advanceCompensation())
        m_pending.append({now, CODE_REPLY, *finished, m_generation});
    for (const JoystickBroadcast &frame : m_device.broadcasts())
        m_pending.append({now, frame.code, frame.data, m_generation});
}

QList<WiredJoystick::Outgoing> WiredJoystick::takeDue(qint64 now)
{
    if (!m_powered)
        return {};
    if (m_pingWindowOpen && now >= m_pingWindowEnd) {
        m_device.closePingWindow();
        m_pingWindowOpen = false;
    }
    // This catches up on missed broadcasts, each stamped with its own moment. For example, with a
    // 50 ms interval, the next broadcast at 0 and now at 120, broadcasts go out at 0, 50 and 100,
    // and the next becomes 150.
    while (m_nextBroadcast <= now) {
        broadcast(m_nextBroadcast);
        m_nextBroadcast += m_broadcastMs;
    }
    QList<Outgoing> due;
    QList<Outgoing> later;
    for (const Outgoing &o : std::as_const(m_pending))
        (o.due <= now && o.generation == m_generation ? due : later).append(o);
    m_pending = later;
    // The stable sort keeps queue order among frames due at the same moment, such as a
    // compensation reply before that tick's broadcasts.
    std::stable_sort(due.begin(), due.end(), [](const Outgoing &a, const Outgoing &b) { return a.due < b.due; });
    return due;
}
