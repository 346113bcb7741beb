// Joystick presence and identification.
#include "MainForm.h"

void TMForm::ParamRefreshTimerTimer(QObject *) {}
