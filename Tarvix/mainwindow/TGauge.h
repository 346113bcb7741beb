#pragma once

#include <QImage>
#include <QtGlobal>

class QLabel;

// One gauge of the rotation axis: an image moved along an arc around the joystick picture's
// centre, showing its template turned to the gauge's angle. Angles are in degrees, 0 pointing
// right and growing clockwise.
struct TGauge
{
    quint32 CentreX = 0; // in the picture panel's coordinates
    quint32 CentreY = 0;
    quint32 Radius = 0;
    double StartAngle = 0.0; // shown for LowValue
    double EndAngle = 0.0;   // shown for HighValue
    double LowValue = 0.0;
    double HighValue = 0.0;
    double LastValue = 0.0;
    QLabel *Image = nullptr;
    QImage Target;   // what Image shows: Template turned to the current angle
    QImage Template; // 24-bit, unturned
};
