#pragma once

// Only the control that has the focus takes the mouse wheel: a choice list or a spin edit under
// the pointer but without the focus lets it pass, so that scrolling over a window changes no
// choice and no value by accident (the address editor would change the joystick's node, the
// curve list would load a curve over the one being edited).
namespace FocusedWheel {
// Program-wide; installing it again does nothing.
void install();
} // namespace FocusedWheel
