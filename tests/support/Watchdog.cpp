#include "Watchdog.h"

#include <QtGlobal>

// The constructor starts a thread that waits on m_stopped for up to the limit. The destructor sets
// m_stop under the mutex, notifies and joins the thread, which ends the wait quietly; a wait that
// times out calls qFatal instead. The predicate also covers a notify that comes before the wait
// begins.
Watchdog::Watchdog(std::chrono::seconds limit, const QByteArray &what)
    : m_thread([this, limit, what] { watch(limit, what); })
{
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_stopped.notify_one();
    m_thread.join();
}

void Watchdog::watch(std::chrono::seconds limit, const QByteArray &what)
{
    std::unique_lock lock(m_mutex);
    // wait_for with a predicate returns false only when the limit passed and m_stop is still
    // false.
    if (!m_stopped.wait_for(lock, limit, [this] { return m_stop; }))
        qFatal("%s still running after %lld s", what.constData(),
               static_cast<long long>(limit.count()));
}
