/*
 * Holds one bit for each code below 256 that is held down. An event filter on the application
 * object maps Qt keys to codes and sets or clears bits from key events that are not auto-repeats.
 * It clears every bit when the application stops being active. GetKeyState reads a bit as Held or
 * Released.
 */
#include "KeyState.h"

#include <QCoreApplication>
#include <QEvent>
#include <QApplicationStateChangeEvent>
#include <QKeyEvent>
#include <QPointer>
#include <bitset>

namespace {

std::bitset<256> &keysDown()
{
    // Code 0 and codes of 256 or more are never stored, so a key that virtualKeyOf maps to 0 never
    // reads as held.
    static std::bitset<256> keys;
    return keys;
}

class KeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto *key = static_cast<QKeyEvent *>(event);
            // Auto-repeat sends release/press pairs while the key stays down.
            if (!key->isAutoRepeat())
                KeyState::setKeyDown(KeyState::virtualKeyOf(key->key()),
                                     event->type() == QEvent::KeyPress);
            break;
        }
        case QEvent::ApplicationStateChange:
            // Releases made while another program has the keyboard never reach us.
            if (static_cast<QApplicationStateChangeEvent *>(event)->applicationState()
                != Qt::ApplicationActive)
                KeyState::releaseAll();
            break;
        default:
            break;
        }
        // Key events are not consumed: widgets receive them after the state is recorded.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

short KeyState::GetKeyState(int virtualKey)
{
    // Out-of-range codes are answered without touching the set: GetKeyState(300) returns Released.
    if (virtualKey <= 0 || virtualKey >= int(keysDown().size()))
        return Released;
    return keysDown().test(std::size_t(virtualKey)) ? Held : Released;
}

void KeyState::install()
{
    // A QPointer clears itself when the filter is destroyed with its application, so a later
    // application gets a new filter.
    static QPointer<KeyFilter> filter;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new KeyFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

int KeyState::virtualKeyOf(int qtKey)
{
    // Letters and digits share their codes with the virtual keys.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    switch (qtKey) {
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    // Return and keypad Enter share one code, so releasing either clears the bit that the other
    // set.
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    // Keys not listed map to 0, which setKeyDown ignores and GetKeyState reports as Released.
    default: return 0;
    }
}

void KeyState::setKeyDown(int virtualKey, bool down)
{
    // The same range check as GetKeyState, so a bit that cannot be read is never written.
    if (virtualKey <= 0 || virtualKey >= int(keysDown().size()))
        return;
    keysDown().set(std::size_t(virtualKey), down);
}

void KeyState::releaseAll()
{
    keysDown().reset();
}
