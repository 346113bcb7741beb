// The calibration wizard's step machine: compensation and end.
#include "CalibrationMaster.h"

bool TMasterForm::StepCompensation()
{
    return true;
}
