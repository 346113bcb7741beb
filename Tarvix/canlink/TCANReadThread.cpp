/*
 * Runs a reader thread that registers its auto-reset event with the driver, waits on it, and
 * passes each wake-up to the object's own thread. Synchronize stores the work in m_work, queues
 * CheckSynchronize there and blocks until the work is cleared or cancelled. One mutex and one
 * condition variable carry every hand-over, the end of Execute and cancellation between the two
 * threads. Terminate only sets a flag and the event; WaitFor or the destructor then completes the
 * stop.
 */
#include "TCANReadThread.h"

#include "Dialogs.h"
#include "PCANLight.h"

TCANReadThread::TCANReadThread(PCANLight *pcan, ReadCallback onRead, QObject *parent)
    : QThread(parent), m_pcan(pcan), m_onRead(std::move(onRead))
{
    start();
}

TCANReadThread::~TCANReadThread()
{
    Terminate();
    {
        // Cancelling releases a reader blocked in Synchronize, so wait() below cannot hang on a
        // hand-over nobody serves; the pending work is dropped unrun.
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_work = nullptr;
    }
    m_changed.notify_all();
    wait();
}

void TCANReadThread::Terminate()
{
    m_terminated = true;
    m_event.set();
}

void TCANReadThread::WaitFor()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // While this thread blocks here its event loop cannot run the queued CheckSynchronize, so
        // it serves the hand-over directly; m_serving skips one already running further up the
        // stack.
        if (m_work && !m_serving) {
            lock.unlock();
            CheckSynchronize();
            lock.lock();
        } else if (m_ended) {
            break;
        } else {
            m_changed.wait(lock);
        }
    }
    lock.unlock();
    wait();
}

bool TCANReadThread::HandOverPending()
{
    std::lock_guard lock(m_mutex);
    return bool(m_work);
}

void TCANReadThread::RegisterAgain()
{
    std::lock_guard lock(m_mutex);
    if (m_registered != AutoResetEvent::NoHandle && !m_terminated)
        m_pcan->SetRcvEvent(m_registered);
}

void TCANReadThread::DisposeWhenServed()
{
    Terminate();
    std::lock_guard lock(m_mutex);
    m_disposeWhenServed = true;
}

void TCANReadThread::Execute()
{
    const int result = m_event.isValid() ? m_pcan->SetRcvEvent(m_event.handle()) : PCANLight::NotBound;
    if (!m_event.isValid() || result != 0) {
        Synchronize([] {
            Dialogs::messageBox(QStringLiteral("Create CANRead-Thread failed"), QStringLiteral("Error!"),
                                Dialogs::Icon::Error);
        });
    } else {
        setRegistered(m_event.handle());
        while (!Terminated()) {
            // Terminate sets the event, so this wait returns once more and the loop then sees the
            // flag.
            if (m_event.wait(-1) && !Terminated())
                Synchronize(m_onRead);
        }
        setRegistered(AutoResetEvent::NoHandle);
        m_pcan->SetRcvEvent(AutoResetEvent::NoHandle);
    }
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_changed.notify_all();
}

// Reader thread: runs work on the GUI thread and waits until it has run (or was dropped).
void TCANReadThread::Synchronize(std::function<void()> work)
{
    std::unique_lock lock(m_mutex);
    if (m_cancelled)
        return;
    m_work = std::move(work);
    QMetaObject::invokeMethod(this, &TCANReadThread::CheckSynchronize, Qt::QueuedConnection);
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_work || m_cancelled; });
}

// GUI thread: runs the pending hand-over, if any.
void TCANReadThread::CheckSynchronize()
{
    std::function<void()> work;
    {
        std::lock_guard lock(m_mutex);
        if (!m_work || m_serving)
            return;
        work = m_work;
        m_serving = true;
    }
    // Runs outside the lock, so the work may call HandOverPending, RegisterAgain or
    // DisposeWhenServed without deadlock.
    work();
    bool dispose;
    {
        std::lock_guard lock(m_mutex);
        m_serving = false;
        m_work = nullptr;
        dispose = m_disposeWhenServed;
    }
    m_changed.notify_all();
    if (dispose) {
        WaitFor();
        deleteLater();
    }
}

void TCANReadThread::setRegistered(AutoResetEvent::Handle handle)
{
    std::lock_guard lock(m_mutex);
    m_registered = handle;
}
