#pragma once

#include <QByteArray>
#include <QtGlobal>

// The traffic both ends of the benchmark agree on: which identifiers a burst cycles through and
// what its frames carry. A frame's first four bytes are its sequence number, so every frame
// changes its row's data text, the list's most expensive update.
namespace TrafficPlan {

constexpr quint32 ReadyId = 0x7FE; // the bench sends it until the sender starts its burst
constexpr int MaxIds = 2000;

// The joystick's broadcasts on node 0x31 come first, so that the decoder runs too.
constexpr quint32 JoystickIds[] = {0x18FF1031, 0x18FF1831, 0x18FF0031, 0x18FF2031};
constexpr int JoystickIdCount = int(std::size(JoystickIds));

inline bool isExtended(int k)
{
    return k < JoystickIdCount || k % 2 == 1;
}

inline quint32 identifier(int k)
{
    if (k < JoystickIdCount)
        return JoystickIds[k];
    return isExtended(k) ? 0x18F00000u + quint32(k) : 0x100u + quint32(k / 2);
}

inline QByteArray payload(quint32 sequence)
{
    QByteArray data(8, '\0');
    data[0] = char(sequence >> 24);
    data[1] = char(sequence >> 16);
    data[2] = char(sequence >> 8);
    data[3] = char(sequence);
    data[4] = char(0x55);
    data[5] = char(0xAA);
    data[6] = char(sequence & 0x3F); // the live frame's AUX inputs
    data[7] = char(sequence & 0x07); // and its buttons
    return data;
}

inline quint32 sequenceOf(const QByteArray &data)
{
    if (data.size() < 4)
        return 0;
    return quint32(quint8(data[0])) << 24 | quint32(quint8(data[1])) << 16 | quint32(quint8(data[2])) << 8
           | quint32(quint8(data[3]));
}

} // namespace TrafficPlan
