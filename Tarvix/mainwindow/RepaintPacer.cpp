#include "RepaintPacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

RepaintPacer::RepaintPacer(QWidget *window, int intervalMs)
    : QObject(window), m_window(window), m_intervalMs(intervalMs)
{
    m_later.setSingleShot(true);
    connect(&m_later, &QTimer::timeout, this, &RepaintPacer::repaintNow);
    window->installEventFilter(this);
}

bool RepaintPacer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::UpdateRequest || m_releasing)
        return QObject::eventFilter(watched, event);
    // A repaint asked for by a tick of the same interval comes a little early or late: putting it
    // off by that little would wake the program once more for nothing.
    const qint64 early = m_intervalMs / 4;
    const qint64 since = m_sinceRepaint.isValid() ? m_sinceRepaint.elapsed() : m_intervalMs;
    if (since < m_intervalMs - early) {
        if (!m_later.isActive())
            m_later.start(int(m_intervalMs - since));
        return true; // the marks stay; the repaint comes with the timer
    }
    m_sinceRepaint.start();
    return false;
}

// The window's own update request was taken away, so its repaint manager waits for one: send it.
void RepaintPacer::repaintNow()
{
    m_sinceRepaint.start();
    m_releasing = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_window, &request);
    m_releasing = false;
}
