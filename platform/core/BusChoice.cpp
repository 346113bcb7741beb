/*
 * Splits the bus setting at its first colon into plugin and interface, using defaultBus when the
 * value is empty, and records a problem text when either side would be empty; describe builds the
 * user's message from it.
 */
#include "BusChoice.h"

#include <QtGlobal>

BusChoice BusChoice::fromEnvironment()
{
    return fromValue(qEnvironmentVariable(variable));
}

BusChoice BusChoice::fromValue(const QString &value)
{
    const QString text = value.isEmpty() ? QString::fromLatin1(defaultBus) : value;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // With no colon, indexOf gives -1, so left(-1) and mid(0) both hold the whole text and the
    // problem is set; "a:" has its colon last and is refused too.
    BusChoice choice{text.left(colon), text.mid(colon + 1), value, {}};
    if (colon <= 0 || colon == text.size() - 1)
        choice.problem = QStringLiteral("not of the form plugin:interface (such as %1)").arg(QLatin1String(defaultBus));
    return choice;
}

QString BusChoice::describe(const QString &reason) const
{
    if (value.isEmpty())
        return QStringLiteral("%1 is unset, so the bus is %2: %3").arg(QLatin1String(variable), QLatin1String(defaultBus), reason);
    return QStringLiteral("%1=\"%2\": %3").arg(QLatin1String(variable), value, reason);
}
