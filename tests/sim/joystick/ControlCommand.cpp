/*
 * Turns the words typed for the control socket into a ControlCommand, turns one back into text,
 * and holds the help text. Verbs, axes and positions are matched case-insensitively; power and
 * status take no arguments, hold needs an axis and a position, and release needs an axis.
 */
#include "ControlCommand.h"

namespace {

// End is full deflection and min is its negative, matching the -255..255 position range.
constexpr int End = 255;

std::optional<int> axisNamed(const QString &word)
{
    // "Y" gives 1, and any word other than x, y or z gives nothing.
    const int axis = QStringList{"x", "y", "z"}.indexOf(word.toLower());
    return axis < 0 ? std::nullopt : std::optional(axis);
}

std::optional<int> positionNamed(const QString &word)
{
    const QString w = word.toLower();
    if (w == QLatin1String("max"))
        return End;
    if (w == QLatin1String("min"))
        return -End;
    if (w == QLatin1String("centre") || w == QLatin1String("center"))
        return 0;
    return std::nullopt;
}

// The message is written only when the caller gave somewhere to put it, and the result is always
// no command.
std::optional<ControlCommand> failure(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return std::nullopt;
}

} // namespace

std::optional<ControlCommand> ControlCommand::parse(const QStringList &words, QString *error)
{
    if (words.isEmpty())
        return failure(error, QStringLiteral("no command given"));
    const QString verb = words.first().toLower();
    const QStringList args = words.mid(1);
    ControlCommand c;
    if (verb == QLatin1String("off") || verb == QLatin1String("on") || verb == QLatin1String("status")) {
        if (!args.isEmpty())
            return failure(error, QStringLiteral("'%1' takes no arguments").arg(verb));
        c.kind = verb == QLatin1String("off") ? PowerOff : verb == QLatin1String("on") ? PowerOn : Status;
        return c;
    }
    if (verb != QLatin1String("hold") && verb != QLatin1String("release"))
        return failure(error, QStringLiteral("unknown command '%1'").arg(words.first()));
    c.kind = verb == QLatin1String("hold") ? Hold : Release;
    const int expected = c.kind == Hold ? 2 : 1;
    // The argument count is checked before the words themselves, so a wrong count gets the usage
    // line.
    if (args.size() != expected)
        return failure(error, c.kind == Hold ? QStringLiteral("usage: hold x|y|z max|min|centre")
                                             : QStringLiteral("usage: release x|y|z"));
    const std::optional<int> axis = axisNamed(args[0]);
    if (!axis)
        return failure(error, QStringLiteral("unknown axis '%1': use x, y or z").arg(args[0]));
    c.axis = *axis;
    if (c.kind == Release)
        return c;
    const std::optional<int> position = positionNamed(args[1]);
    if (!position)
        return failure(error, QStringLiteral("unknown position '%1': use max, min or centre").arg(args[1]));
    c.position = *position;
    return c;
}

QString ControlCommand::text() const
{
    // Axes 0, 1 and 2 become "x", "y" and "z".
    const QString axisName = QString(QChar(u'x' + axis));
    switch (kind) {
    case Hold:
        // Any positive position prints as max and any negative one as min, so parsing the text of
        // a parsed command gives the same command back.
        return QStringLiteral("hold %1 %2").arg(axisName,
                                                 position > 0 ? "max" : position < 0 ? "min" : "centre");
    case Release: return QStringLiteral("release ") + axisName;
    case PowerOff: return QStringLiteral("off");
    case PowerOn: return QStringLiteral("on");
    case Status: break;
    }
    // Status, and any kind not matched above, prints as "status".
    return QStringLiteral("status");
}

QString ControlCommand::usage()
{
    return QStringLiteral(
        "Commands:\n"
        "  hold x|y|z max|min|centre  hold the axis at an end (max: right, forward, clockwise;\n"
        "                             min: the other way) or at the centre\n"
        "  release x|y|z              let the axis go: it follows the joystick's own motion\n"
        "                             again, or rests at the centre when it has none\n"
        "  off                        switch the joystick off\n"
        "  on                         switch it on again\n"
        "  status                     show power, mode, the compensation table being built and\n"
        "                             where each axis is\n");
}
