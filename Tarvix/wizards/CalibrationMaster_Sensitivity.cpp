// The calibration wizard's step machine: sensitivity, centre and limits.
#include "CalibrationMaster.h"

bool TMasterForm::StepSensitivity()
{
    return true;
}
