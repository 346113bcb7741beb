/*
 * Installs one application-wide event filter that stops wheel events sent to combo boxes and spin
 * boxes that lack the focus.
 */
#include "FocusedWheel.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>

namespace {

class WheelFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        // qobject_cast also matches subclasses, so every kind of spin box and combo box is
        // covered.
        QWidget *control = qobject_cast<QComboBox *>(object);
        if (!control)
            control = qobject_cast<QAbstractSpinBox *>(object);
        if (!control || control->hasFocus())
            return false;
        event->ignore();
        // Returning true keeps the event away from the control.
        return true;
    }
};

} // namespace

void FocusedWheel::install()
{
    // The QPointer is cleared when the filter is destroyed with its application, so a later
    // application gets a new filter.
    static QPointer<QObject> filter;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new WheelFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}
