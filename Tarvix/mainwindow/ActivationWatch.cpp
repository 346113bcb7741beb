#include "ActivationWatch.h"

#include <QApplication>
#include <QWidget>

ActivationWatch::ActivationWatch(QWidget *watched, SourceTest isReportedSource)
    : m_watched(watched), m_isReportedSource(std::move(isReportedSource))
{
    qApp->installEventFilter(this);
}

ActivationWatch::~ActivationWatch()
{
    qApp->removeEventFilter(this);
}

bool ActivationWatch::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && object->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(object);
        if (widget->isWindow())
            windowActivated(widget);
    } else if (event->type() == QEvent::Show && object == m_watched && !m_seen
               && !m_watched->testAttribute(Qt::WA_DontShowOnScreen)) {
        // The first showing on screen counts: without a window manager the window never
        // becomes active.
        windowActivated(m_watched);
    }
    return false;
}

void ActivationWatch::windowActivated(QWidget *window)
{
    // Leaving the program does not reset the last active window: coming back to the watched
    // window from another program then looks like what it is, a return to the same window.
    const QPointer<QWidget> previous = m_lastActive;
    m_lastActive = window;
    if (window != m_watched || previous == m_watched)
        return;
    const bool first = !m_seen;
    m_seen = true;
    if (first || (previous && m_isReportedSource(previous)))
        emit activated();
}
