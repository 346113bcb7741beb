#pragma once

// The program entry, apart from main() so that tests run it.

// Creates the four windows once, in their fixed order. When a constructor fails its exception is
// shown, the windows made so far are destroyed and the result is false.
bool CreateWindows();
// Destroys the windows in the reverse order and clears their globals.
void DestroyWindows();
// Creates the windows and runs the event loop until the main window is closed; returns 0, also
// when start-up fails (nothing is shown then but the error). Needs the application object.
int startTarvix();
// The whole program: the application object, then startTarvix().
int runTarvix(int &argc, char **argv);
