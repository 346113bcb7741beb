#include "BusChoice.h"

#include <QtGlobal>

BusChoice BusChoice::fromEnvironment()
{
    QString text = qEnvironmentVariable(variable);
    if (text.isEmpty() || !text.contains(QLatin1Char(':')))
        text = QString::fromLatin1(defaultBus);
    const int colon = text.indexOf(QLatin1Char(':'));
    return {text.left(colon), text.mid(colon + 1)};
}
