#pragma once

#include <QtGlobal>

// The keyboard's state as the program's key events left it, read by virtual-key code.
// An application-wide event filter records presses and releases; a key reads as held while
// its value is negative (below -50), the way the live view tests it.
class KeyState
{
public:
    static constexpr int VK_LEFT = 0x25;
    static constexpr int VK_UP = 0x26;
    static constexpr int VK_RIGHT = 0x27;
    static constexpr int VK_DOWN = 0x28;

    static constexpr short Held = -128;
    static constexpr short Released = 0;

    // Held or Released; unknown codes read Released.
    static short GetKeyState(int virtualKey);

    // Starts recording the application's key events (idempotent; needs a QCoreApplication).
    static void install();

    // The virtual-key code of a Qt key, or 0 when it has none.
    static int virtualKeyOf(int qtKey);

    // Test control, and what the filter uses.
    static void setKeyDown(int virtualKey, bool down);
    static void releaseAll();
};
