#pragma once

// An unnamed auto-reset event: an eventfd. Its handle is what a driver library is given to
// signal; a successful wait consumes the signal.
class AutoResetEvent
{
public:
    using Handle = int;
    static constexpr Handle NoHandle = -1;

    AutoResetEvent();
    ~AutoResetEvent();
    AutoResetEvent(const AutoResetEvent &) = delete;
    AutoResetEvent &operator=(const AutoResetEvent &) = delete;

    bool isValid() const { return m_fd != NoHandle; }
    Handle handle() const { return m_fd; }

    void set();
    // True when the event was signalled within timeoutMs (and is reset again).
    bool wait(int timeoutMs);

    // For a driver holding only the handle.
    static void signal(Handle handle);

private:
    Handle m_fd = NoHandle;
};
