#pragma once

#include <QImage>
#include <QList>
#include <QString>

// Writes frames as one GIF89a file with a shared 256-colour table (Qt reads GIF but does not
// write it). More than one frame loops forever with delayCs hundredths of a second per frame.
bool writeGif(const QString &path, const QList<QImage> &frames, int delayCs);
