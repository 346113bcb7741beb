/*
 * Reads and writes the text lines of the virtual bus, and refuses a line at the first field that
 * is not exactly right. parseServerLine splits a line at its first two '#' into id, flags and hex
 * data, and parses each part. It then checks the id against the extended flag and the data length
 * against the FD flag. parseClientLine takes off the "connect:" or "<interface>:" head and passes
 * a frame line's rest to parseServerLine. The formatters build the same fields the other way
 * round, with flagText giving the flag letters.
 */
#include "VirtualBusLine.h"

#include <algorithm>
#include <array>

namespace VirtualBusLine {

namespace {

// The largest 11-bit and 29-bit CAN identifiers; parseServerLine picks one of them by the X flag.
constexpr quint32 MaxStandardId = 0x7FF;
constexpr quint32 MaxExtendedId = 0x1FFFFFFF;
// Nine decimal digits keep parseId from wrapping a quint32: the largest, 999999999, is below
// 4294967295. The actual range is checked later.
constexpr qsizetype MaxIdDigits = 9; // 536870911
constexpr qsizetype MaxInterfaceLength = 32;

// Sizes 0 to 8 plus the seven longer CAN FD payload sizes; for example 12 is accepted and 10 is
// not.
bool isFdLength(qsizetype n)
{
    static constexpr std::array<qsizetype, 7> longer = {12, 16, 20, 24, 32, 48, 64};
    return n <= 8 || std::find(longer.begin(), longer.end(), n) != longer.end();
}

// Gives -1 for any character that is not a hex digit, so parseHex can refuse the line. Both letter
// cases are accepted.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Digits only: no sign, no spaces, no hex. Leading zeros are allowed, so "007" gives 7, and an
// empty field is refused.
std::optional<quint32> parseId(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > MaxIdDigits)
        return std::nullopt;
    quint32 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + quint32(c - '0');
    }
    return value;
}

struct Flags
{
    bool extended = false;
    bool remote = false;
    bool fd = false;
    bool bitrateSwitch = false;
    bool errorState = false;
};

// An empty field gives all flags false, a classic standard data frame. A letter seen twice ("XX")
// or an unknown letter refuses the line. R with F is refused, and B or E is accepted only together
// with F, so "FB" passes and "B" does not.
std::optional<Flags> parseFlags(QByteArrayView text)
{
    Flags f;
    for (char c : text) {
        bool *flag = nullptr;
        switch (c) {
        case 'X': flag = &f.extended; break;
        case 'R': flag = &f.remote; break;
        case 'F': flag = &f.fd; break;
        case 'B': flag = &f.bitrateSwitch; break;
        case 'E': flag = &f.errorState; break;
        default: return std::nullopt;
        }
        if (*flag)
            return std::nullopt; // each flag at most once
        *flag = true;
    }
    if (f.remote && f.fd)
        return std::nullopt;
    if ((f.bitrateSwitch || f.errorState) && !f.fd)
        return std::nullopt;
    return f;
}

// An odd number of digits is refused. An empty field gives an empty payload, and "0a1F" gives the
// bytes 0x0A 0x1F.
std::optional<QByteArray> parseHex(QByteArrayView text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    QByteArray bytes(text.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int high = hexValue(text[2 * i]);
        const int low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = char(high << 4 | low);
    }
    return bytes;
}

// Writes each letter at most once in the fixed order X R F B E; parseFlags accepts the letters in
// any order.
QByteArray flagText(const QCanBusFrame &frame)
{
    QByteArray text;
    if (frame.hasExtendedFrameFormat())
        text += 'X';
    if (frame.frameType() == QCanBusFrame::RemoteRequestFrame)
        text += 'R';
    if (frame.hasFlexibleDataRateFormat())
        text += 'F';
    if (frame.hasBitrateSwitch())
        text += 'B';
    if (frame.hasErrorStateIndicator())
        text += 'E';
    return text;
}

} // namespace

// One to 32 letters, digits, '_', '-' or '.'. Since ':' and '#' can never be part of a name, the
// first ':' of a client line always ends the interface.
bool isInterfaceName(QByteArrayView name)
{
    if (name.isEmpty() || name.size() > MaxInterfaceLength)
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
                        || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<QCanBusFrame> parseServerLine(QByteArrayView line)
{
    // The length is checked before anything is scanned.
    if (line.size() > MaxLength)
        return std::nullopt;
    const qsizetype first = line.indexOf('#');
    if (first < 0)
        return std::nullopt;
    // second counts from just after the first '#'. For "291#X#0102", first is 3 and second is 1,
    // so the flags are "X" and the data starts at index 6, "0102". A third '#' would land in the
    // data and fail parseHex.
    const qsizetype second = line.sliced(first + 1).indexOf('#');
    if (second < 0)
        return std::nullopt;
    const QByteArrayView idText = line.first(first);
    const QByteArrayView flagsText = line.sliced(first + 1, second);
    const QByteArrayView dataText = line.sliced(first + 1 + second + 1);

    const std::optional<quint32> id = parseId(idText);
    const std::optional<Flags> flags = parseFlags(flagsText);
    const std::optional<QByteArray> data = parseHex(dataText);
    if (!id || !flags || !data)
        return std::nullopt;
    // An id of 2048 without X is refused, because it needs more than 11 bits.
    if (*id > (flags->extended ? MaxExtendedId : MaxStandardId))
        return std::nullopt;
    if (flags->fd ? !isFdLength(data->size()) : data->size() > 8)
        return std::nullopt;

    // For a remote request the data digits give only the requested length, and the payload is made
    // of that many zero bytes.
    QCanBusFrame frame(*id, flags->remote ? QByteArray(data->size(), '\0') : *data);
    frame.setExtendedFrameFormat(flags->extended);
    if (flags->remote)
        frame.setFrameType(QCanBusFrame::RemoteRequestFrame);
    frame.setFlexibleDataRateFormat(flags->fd);
    frame.setBitrateSwitch(flags->bitrateSwitch);
    frame.setErrorStateIndicator(flags->errorState);
    return frame;
}

// A frame line for an interface literally named "connect" is read as a connect line. Its rest then
// contains '#', fails isInterfaceName, and the line is refused.
std::optional<ClientLine> parseClientLine(QByteArrayView line)
{
    if (line.size() > MaxLength)
        return std::nullopt;
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return std::nullopt;
    const QByteArrayView head = line.first(colon);
    const QByteArrayView rest = line.sliced(colon + 1);
    if (head == "connect") {
        if (!isInterfaceName(rest))
            return std::nullopt;
        // A connect line carries a default-constructed frame that should not be used.
        return ClientLine{ClientLine::Connect, rest.toByteArray(), QCanBusFrame()};
    }
    if (!isInterfaceName(head))
        return std::nullopt;
    const std::optional<QCanBusFrame> frame = parseServerLine(rest);
    if (!frame)
        return std::nullopt;
    return ClientLine{ClientLine::Frame, head.toByteArray(), *frame};
}

// Only data and remote-request frames that Qt counts as valid, with the same length rule the
// parser uses, can be sent.
bool isCarried(const QCanBusFrame &frame)
{
    const QCanBusFrame::FrameType type = frame.frameType();
    if (type != QCanBusFrame::DataFrame && type != QCanBusFrame::RemoteRequestFrame)
        return false;
    if (!frame.isValid())
        return false;
    const qsizetype n = frame.payload().size();
    return frame.hasFlexibleDataRateFormat() ? isFdLength(n) : n <= 8;
}

// A remote frame is written as zeros of its payload length. toHex writes lowercase digits, so id
// 291, extended, with bytes 01 02 gives "291#X#0102\n".
QByteArray formatServerLine(const QCanBusFrame &frame)
{
    const bool remote = frame.frameType() == QCanBusFrame::RemoteRequestFrame;
    const QByteArray data = remote ? QByteArray(frame.payload().size(), '\0') : frame.payload();
    return QByteArray::number(frame.frameId()) + '#' + flagText(frame) + '#' + data.toHex() + '\n';
}

// The interface is not checked here.
QByteArray formatClientLine(QByteArrayView interface, const QCanBusFrame &frame)
{
    return interface.toByteArray() + ':' + formatServerLine(frame);
}

QByteArray connectLine(QByteArrayView interface)
{
    return QByteArrayLiteral("connect:") + interface.toByteArray() + '\n';
}

} // namespace VirtualBusLine
