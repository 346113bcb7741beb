/*
 * Keeps one process-wide optional clip rectangle. Cursor positions read or set are clamped into
 * it. ClipCursor sets or clears the clip and pulls the cursor inside at once. The first time a
 * clip is set while an application object exists, an event filter is installed on it. That filter
 * snaps the real cursor back on mouse moves and drops the clip when the application stops being
 * active.
 */
#include "CursorClip.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QApplicationStateChangeEvent>
#include <QPointer>
#include <algorithm>

namespace {

std::optional<TRect> &activeClip()
{
    static std::optional<TRect> rect;
    return rect;
}

class ClipFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The position comes from QCursor rather than the event, so the check uses where the
        // pointer is now.
        if (event->type() == QEvent::MouseMove && activeClip()) {
            const QPoint real = QCursor::pos();
            const QPoint held = CursorClip::clamp(real, *activeClip());
            if (held != real)
                QCursor::setPos(held);
        } else if (event->type() == QEvent::ApplicationStateChange
                   && static_cast<QApplicationStateChangeEvent *>(event)->applicationState()
                          != Qt::ApplicationActive) {
            activeClip().reset();
        }
        // The event is not consumed: the move still reaches its widget after the cursor has been
        // pulled back.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QPoint CursorClip::GetCursorPos()
{
    const QPoint real = QCursor::pos();
    return activeClip() ? clamp(real, *activeClip()) : real;
}

void CursorClip::SetCursorPos(QPoint position)
{
    QCursor::setPos(activeClip() ? clamp(position, *activeClip()) : position);
}

void CursorClip::ClipCursor(const TRect *rect)
{
    if (!rect) {
        activeClip().reset();
        return;
    }
    // Without an application object no filter is made, but the clip is still stored and positions
    // read or set are still clamped.
    install();
    activeClip() = *rect;
    const QPoint real = QCursor::pos();
    const QPoint held = clamp(real, *rect);
    if (held != real)
        QCursor::setPos(held);
}

std::optional<TRect> CursorClip::clip()
{
    return activeClip();
}

QPoint CursorClip::clamp(QPoint position, const TRect &rect)
{
    // max after min: an empty box yields its Left and Top. 64 bits: Right may be INT_MIN.
    const auto hold = [](int v, int first, int end) {
        // With Left 10 and Right 20, x 25 gives min(25, 19) = 19, then max(10, 19) = 19; with
        // Right 10 the max lifts the result to 10.
        return int(std::max<qint64>(first, std::min<qint64>(v, qint64(end) - 1)));
    };
    return {hold(position.x(), rect.Left, rect.Right), hold(position.y(), rect.Top, rect.Bottom)};
}

void CursorClip::install()
{
    // A QPointer clears itself when its filter is destroyed with the application, so a later
    // application gets a filter of its own.
    static QPointer<ClipFilter> filter;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new ClipFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}
