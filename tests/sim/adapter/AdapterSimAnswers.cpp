// How the simulated driver answers the requests on its device socket (server thread).
#include "AdapterSim.h"

#include "AdapterBusLink.h"

#include <QMetaObject>

#include <cstring>

using namespace QuillonDevice;

namespace {

// Returned for unknown request kinds and unknown control codes.
constexpr quint32 ERROR_INVALID_FUNCTION = 1;

// Little-endian: value 0x00020104 with 4 bytes gives 04 01 02 00 from offset on.
void putLe(std::vector<std::uint8_t> *out, std::size_t offset, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        (*out)[offset + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

// Little-endian 16-bit value; bytes 01 02 give 0x0201. Input shorter than offset + 2 gives channel
// 0.
quint16 channelAt(const QByteArray &input, int offset)
{
    if (input.size() < offset + 2)
        return 0;
    return quint16(quint8(input[offset]) | quint8(input[offset + 1]) << 8);
}

} // namespace

// A request shorter than its header gets no reply and is not recorded. Every other request is
// recorded before the vanish and silent checks, so tests see requests that went unanswered.
AdapterSim::Outcome AdapterSim::answer(const Bytes &request, Bytes *reply)
{
    RequestHeader header;
    if (request.size() < sizeof header)
        return Outcome::Silent;
    std::memcpy(&header, request.data(), sizeof header);
    const QByteArray input(reinterpret_cast<const char *>(request.data()) + sizeof header,
                           qsizetype(request.size() - sizeof header));

    const std::lock_guard guard(lock);
    blocks.append({Kind(header.kind), header.code, input});
    if (vanishNext)
        return Outcome::Vanish;
    if (silent)
        return Outcome::Silent;

    // Carries the request's sequence so the client can match the reply; error and size are filled
    // in below.
    ReplyHeader answered{header.sequence, 0, 0};
    Bytes output;
    switch (Kind(header.kind)) {
    case Kind::Open:
        answered.error = refuseOpen ? ERROR_GEN_FAILURE : 0;
        break;
    case Kind::Control:
        answered.error = answerControl(header.code, input, &output);
        break;
    case Kind::Write:
        answered.error = answerWrite(input, &answered.size);
        break;
    case Kind::Read:
        answered.error = answerRead(&output);
        break;
    default:
        answered.error = ERROR_INVALID_FUNCTION;
        break;
    }
    // Only the payload is shortened; for writes answerWrite() already reported one byte less.
    if (shortTransfers && !output.empty())
        output.pop_back();
    // A write's size is what answerWrite() stored, 0 when it failed; for every other kind it is
    // the payload length.
    if (Kind(header.kind) != Kind::Write)
        answered.size = quint32(output.size());
    reply->resize(sizeof answered);
    std::memcpy(reply->data(), &answered, sizeof answered);
    reply->insert(reply->end(), output.begin(), output.end());
    // Open is always answered at once, so a handle still opens while every later request gets only
    // stale replies.
    return stale && Kind(header.kind) != Kind::Open ? Outcome::Trickle : Outcome::Reply;
}

quint32 AdapterSim::answerControl(quint32 code, const QByteArray &input, Bytes *output)
{
    // A failing code takes precedence over every code, unknown ones included.
    if (failingCodes.contains(code))
        return failingCodes.value(code);
    switch (code) {
    case IOCTL_DRIVER_VERSION:
        output->assign(4, 0);
        putLe(output, 0, driverVersion, 4);
        return 0;
    case IOCTL_INITIALIZE:
        // The 16 bytes are kept and are what READ_CONFIG returns.
        if (input.size() != 16)
            return ERROR_BAD_LENGTH;
        inputParams = input;
        return 0;
    case IOCTL_SET_HW_FILTER: {
        // Input layout: byte 0 enable, bytes 2–3 channel, byte 4 number, 5–8 code, 9–12 mask.
        // Filters are kept per channel, and setting one again replaces it.
        if (input.size() != 14)
            return ERROR_BAD_LENGTH;
        HwFilter &filter = hwFilters[channelAt(input, 2)];
        filter.enable = quint8(input[0]);
        filter.number = quint8(input[4]);
        for (int i = 0; i < 4; ++i) {
            filter.code[i] = quint8(input[5 + i]);
            filter.mask[i] = quint8(input[9 + i]);
        }
        return 0;
    }
    case IOCTL_READ_HW_FILTER: {
        const quint16 channel = channelAt(input, 0);
        // A channel never set reads as an all-zero filter.
        const HwFilter filter = hwFilters.value(channel);
        output->assign(12, 0);
        putLe(output, 0, channel, 2);
        (*output)[2] = filter.number;
        for (int i = 0; i < 4; ++i) {
            (*output)[3 + i] = filter.code[i];
            (*output)[7 + i] = filter.mask[i];
        }
        (*output)[11] = filter.enable;
        return 0;
    }
    case IOCTL_READ_STATUS:
        output->assign(8, 0);
        putLe(output, 0, channelAt(input, 0), 2);
        std::copy(status.begin(), status.end(), output->begin() + 2);
        return 0;
    case IOCTL_READ_CONFIG:
        // Sixteen zero bytes until an INITIALIZE was accepted.
        output->assign(inputParams.begin(), inputParams.end());
        return 0;
    case IOCTL_SET_SW_FILTER:
        // Only the length is checked; nothing is stored.
        return input.size() == 16 ? 0 : ERROR_BAD_LENGTH;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

// Checked in order: a chosen write error, the block length, short transfers (which never reach the
// bus), then the bus. Without a connected link a valid write succeeds without going anywhere.
quint32 AdapterSim::answerWrite(const QByteArray &input, quint32 *written)
{
    if (writeError)
        return writeError;
    if (input.size() != writeBlockSize)
        return ERROR_BAD_LENGTH;
    if (shortTransfers) {
        *written = writeBlockSize - 1;
        return 0;
    }
    const QCanBusFrame frame = frameOf(input);
    // written stays 0 when the frame did not go out.
    if (bus && !bus->send(frame))
        return ERROR_DEVICE_NOT_CONNECTED;
    *written = writeBlockSize;
    // Queued because this runs on the server thread; the signal is emitted on this object's
    // thread, and only for a write answered as done.
    QMetaObject::invokeMethod(this, [this, frame] { emit datagramWritten(frame); }, Qt::QueuedConnection);
    return 0;
}

quint32 AdapterSim::answerRead(Bytes *output)
{
    if (readError)
        return readError;
    if (pendingReads.isEmpty())
        return ERROR_NO_DATA_DETECTED;
    const QByteArray block = pendingReads.dequeue();
    output->assign(block.begin(), block.end());
    return 0;
}

// Bit 0 of the type is a remote request, bit 1 an extended identifier.
QCanBusFrame AdapterSim::frameOf(const QByteArray &writeBlock)
{
    // Write block layout: bytes 1–4 the identifier, lowest first, byte 5 the type, byte 6 the
    // length, data from byte 7. The identifier is cut to 11 or 29 bits, so standard 0x12345
    // becomes 0x345. The length is capped at 8, and remote frames carry no payload.
    const auto byte = [&](int i) { return quint8(writeBlock[i]); };
    const quint32 identifier = byte(1) | byte(2) << 8 | byte(3) << 16 | quint32(byte(4)) << 24;
    const bool extended = byte(5) & 0x02;
    QCanBusFrame frame;
    frame.setExtendedFrameFormat(extended);
    frame.setFrameId(identifier & (extended ? 0x1FFFFFFFu : 0x7FFu));
    if (byte(5) & 0x01)
        frame.setFrameType(QCanBusFrame::RemoteRequestFrame);
    else
        frame.setPayload(writeBlock.mid(7, qMin<int>(byte(6), 8)));
    return frame;
}
