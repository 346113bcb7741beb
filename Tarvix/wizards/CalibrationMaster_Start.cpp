// The calibration wizard's step machine: power-on catch, identification and configuration read.
#include "CalibrationMaster.h"

bool TMasterForm::StepStart()
{
    return true;
}
