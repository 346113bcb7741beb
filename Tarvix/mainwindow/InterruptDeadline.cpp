#include "InterruptDeadline.h"

#include <sqlite3.h>

namespace {
// A statement that starts between two interrupts is stopped within this.
constexpr std::chrono::milliseconds RepeatEvery(20);
} // namespace

InterruptDeadline::InterruptDeadline(sqlite3 *connection, Clock::time_point deadline)
    : m_connection(connection), m_deadline(deadline), m_thread([this] { watch(); })
{
}

InterruptDeadline::~InterruptDeadline()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void InterruptDeadline::watch()
{
    std::unique_lock lock(m_mutex);
    if (m_wake.wait_until(lock, m_deadline, [this] { return m_stop; }))
        return;
    m_expired = true;
    // Under the lock: the owner cannot stop this, and so close the connection, meanwhile.
    do
        sqlite3_interrupt(m_connection);
    while (!m_wake.wait_for(lock, RepeatEvery, [this] { return m_stop; }));
}
