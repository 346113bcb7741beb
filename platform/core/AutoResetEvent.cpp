/*
 * Wraps a nonblocking eventfd. Set and signal add 1 to its counter, and wait polls for it and
 * reads it, which clears it. A failed eventfd leaves NoHandle, so wait returns false and signal
 * does nothing.
 */
#include "AutoResetEvent.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

AutoResetEvent::AutoResetEvent() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_fd < 0)
        m_fd = NoHandle;
}

AutoResetEvent::~AutoResetEvent()
{
    if (isValid())
        ::close(m_fd);
}

void AutoResetEvent::set()
{
    signal(m_fd);
}

bool AutoResetEvent::wait(int timeoutMs)
{
    if (!isValid())
        return false;
    pollfd p{m_fd, POLLIN, 0};
    int ready;
    // Retried when a signal interrupts it. A timeout of -1 waits without limit.
    do
        ready = ::poll(&p, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return false;
    // Reading the counter resets it: several signals before a wait count as one.
    std::uint64_t count = 0;
    return ::read(m_fd, &count, sizeof count) == sizeof count;
}

void AutoResetEvent::signal(Handle handle)
{
    if (handle == NoHandle)
        return;
    const std::uint64_t one = 1;
    ssize_t written;
    do
        written = ::write(handle, &one, sizeof one);
    while (written < 0 && errno == EINTR);
}
