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
            windowActivated(widget, false);
    } else if (event->type() == QEvent::Show && object == m_watched && !event->spontaneous()
               && !m_watched->testAttribute(Qt::WA_DontShowOnScreen)) {
        // The program showing the window counts as its activation; a window restored by the
        // window system (a spontaneous show) does not.
        windowActivated(m_watched, true);
    }
    return false;
}

void ActivationWatch::windowActivated(QWidget *window, bool shown)
{
    // Leaving the program does not reset the last active window: coming back to the watched
    // window from another program then looks like what it is, a return to the same window.
    const QPointer<QWidget> previous = m_lastActive;
    m_lastActive = window;
    if (window != m_watched || (previous == m_watched && !shown))
        return;
    const bool first = !m_seen;
    m_seen = true;
    if (first || shown || (previous && m_isReportedSource(previous)))
        emit activated();
}
