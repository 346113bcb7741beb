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
