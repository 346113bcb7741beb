#pragma once

#include "AutoResetEvent.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class PCANLight;

// The reader of event mode: waits on an event the driver signals and hands each wake-up to the
// thread that created it (the GUI thread), waiting until it has run there. Terminate signals the
// event too, so the reader needs no wake-ups of its own to notice it (a quiet bus costs nothing).
// Starts at once. Stop it with Terminate() and WaitFor() on the GUI thread, which keeps serving
// a pending hand-over; the destructor drops a pending hand-over instead, for an owner that is
// already being destroyed.
class TCANReadThread : public QThread
{
    Q_OBJECT
public:
    using ReadCallback = std::function<void()>;

    TCANReadThread(PCANLight *pcan, ReadCallback onRead, QObject *parent = nullptr);
    ~TCANReadThread() override;

    void Terminate();
    bool Terminated() const { return m_terminated; }
    void WaitFor();
    // Registers the thread's event again, with the library the binding holds now (after a
    // re-initialisation has reloaded it). GUI thread.
    void RegisterAgain();
    // True while a hand-over runs on the GUI thread; WaitFor from inside it cannot finish.
    bool Serving() const { return m_serving; }
    // True while the reader waits for its hand-over to be run.
    bool HandOverPending();
    // For a hand-over that stops its own reader: ends and frees the thread once it has returned.
    void DisposeWhenServed();

protected:
    void run() override { Execute(); }
    void Execute();

private:
    void Synchronize(std::function<void()> work);
    void CheckSynchronize();
    void setRegistered(AutoResetEvent::Handle handle);

    PCANLight *m_pcan;
    ReadCallback m_onRead;
    AutoResetEvent m_event;
    std::atomic<bool> m_terminated = false;

    std::mutex m_mutex; // guards everything below
    std::condition_variable m_changed;
    std::function<void()> m_work; // the pending hand-over
    bool m_cancelled = false;
    bool m_ended = false;
    bool m_serving = false;
    bool m_disposeWhenServed = false;
    AutoResetEvent::Handle m_registered = AutoResetEvent::NoHandle;
};
