/*
 * Converts a FirmwareVersion to and from its dotted text, with the letter counted from 1 for "A".
 */
#include "FirmwareVersion.h"

#include <QStringList>

QString FirmwareVersion::text() const
{
    // letter + 64 is the capital letter (2 gives "B"), and build is padded to three digits, so 1,
    // 2, 3, 7 prints as 1.B.3.007.
    return QStringLiteral("%1.%2.%3.%4")
        .arg(release)
        .arg(QChar(letter + 64))
        .arg(revision)
        .arg(build, 3, 10, QLatin1Char('0'));
}

std::optional<FirmwareVersion> FirmwareVersion::fromText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts[1].size() != 1)
        return std::nullopt;
    // Lower case is accepted: "b" becomes 2.
    const int letter = parts[1].at(0).toUpper().unicode() - 64;
    bool ok[3] = {};
    const uint release = parts[0].toUInt(&ok[0]);
    const uint revision = parts[2].toUInt(&ok[1]);
    const uint build = parts[3].toUInt(&ok[2]);
    // Each number must fit in a byte, and a letter of at most 191 keeps letter + 64 within 255. An
    // unpadded build such as 7 also parses.
    if (!ok[0] || !ok[1] || !ok[2] || release > 255 || revision > 255 || build > 255 || letter < 1
        || letter > 191)
        return std::nullopt;
    return FirmwareVersion{quint8(release), quint8(letter), quint8(revision), quint8(build)};
}
