#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCanBusFrame>

#include <optional>

// The text lines of Qt's virtual CAN bus. A client says "connect:<interface>" once and then
// sends "<interface>:<id>#<flags>#<hex data>"; the server passes "<id>#<flags>#<hex data>" on
// to the other clients of that interface. The id is decimal, the flags are any of X (extended
// identifier), R (remote request), F (flexible data rate), B (bit rate switch) and
// E (error state indicator). Every field is checked: a line that is not exactly of this form
// is refused.
namespace VirtualBusLine {

// Longer lines are refused without looking at them (the longest valid one is about 180 bytes).
constexpr qsizetype MaxLength = 256;

struct ClientLine
{
    enum Kind { Connect, Frame };
    Kind kind = Connect;
    QByteArray interface;
    QCanBusFrame frame;
};

bool isInterfaceName(QByteArrayView name);

// One line without its line feed.
std::optional<ClientLine> parseClientLine(QByteArrayView line);
std::optional<QCanBusFrame> parseServerLine(QByteArrayView line);

// With the line feed. The frame must be one that parseServerLine accepts back.
QByteArray formatServerLine(const QCanBusFrame &frame);
QByteArray formatClientLine(QByteArrayView interface, const QCanBusFrame &frame);
QByteArray connectLine(QByteArrayView interface);

// Whether a frame can travel on the virtual bus at all (the formatters need one that can).
bool isCarried(const QCanBusFrame &frame);

} // namespace VirtualBusLine
