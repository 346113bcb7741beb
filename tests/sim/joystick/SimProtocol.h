#pragma once

#include <QtGlobal>

#include <array>

// The joystick's side of its CAN protocol: requests arrive on one fixed identifier, replies and
// broadcasts leave on a four-digit code followed by the node address.
namespace SimProtocol {

using Payload = std::array<quint8, 8>;

constexpr quint32 RequestId = 0x00FFFF00;
// Replies and broadcasts carry priority bits; they also keep a reply of node 0 (18FFFF00) apart
// from the request identifier.
constexpr quint32 PriorityBits = 0x18000000;

constexpr quint16 CODE_REPLY = 0xFFFF;
constexpr quint16 CODE_MODE = 0xFF00;
constexpr quint16 CODE_LIVE = 0xFF10;
constexpr quint16 CODE_RAW_EVEN = 0xFF11;
constexpr quint16 CODE_RAW_ODD = 0xFF12;
constexpr quint16 CODE_INPUT = 0xFF18;
constexpr quint16 CODE_SECTIONS = 0xFF20;

constexpr quint32 frameId(quint16 code, quint8 node)
{
    return PriorityBits | quint32(code) << 8 | node;
}

constexpr quint8 CMD_SELECT_SENSOR = 0;
constexpr quint8 CMD_READ_PARAM = 2;
constexpr quint8 CMD_WRITE_PARAM = 3;
constexpr quint8 CMD_SAVE = 4;
constexpr quint8 CMD_COMPENSATION_MODE = 7;
constexpr quint8 CMD_PING = 8;
constexpr quint8 CMD_EXIT_PROGRAMMING = 9;
constexpr quint8 CMD_OPEN_SESSION = 10;
constexpr quint8 CMD_CLOSE_SESSION = 11;
constexpr quint8 CMD_PROFILE_ENTRY = 12;
constexpr quint8 CMD_BUILD_COMPENSATION = 13;
constexpr quint8 CMD_SET_LIMITS = 14;

constexpr quint8 ID_FIRMWARE = 0x80;
constexpr quint8 ID_CONFIGURATION = 0x81;

// Status byte 6.
constexpr quint8 STATUS_REFUSED = 0x00;
constexpr quint8 STATUS_AXIS_OK = 0x10;
constexpr quint8 STATUS_TABLE_BUILT = 0x1D;
constexpr quint8 STATUS_TABLE_FAILED = 0x1E;
constexpr quint8 STATUS_SENSOR_OK = 0x20; // + sensor number
constexpr quint8 STATUS_NO_ACTIVE_SENSOR = 0x30;
constexpr quint8 STATUS_SENSOR_ISSUE = 0x31;
constexpr quint8 STATUS_UNSUPPORTED_SENSOR = 0x33;
constexpr quint8 STATUS_INVALID = 0x34;

// Codes in byte 7.
constexpr quint8 CODE_ENTRIES = 0x80;        // session opened / an entry follows / ping accepted
constexpr quint8 CODE_LAST_ENTRY = 0x81;     // also: ping refused, unsupported request
constexpr quint8 CODE_UNSUPPORTED_COMMAND = 0x82;
constexpr quint8 CODE_EMPTY = 0x83;          // also: ping refused, joystick busy
constexpr quint8 CODE_DENIED = 0xFF;
constexpr quint8 NO_SENSOR = 0xFF;

constexpr int MODE_OPERATION = 0;
constexpr int MODE_PROGRAMMING = 1;
constexpr int MODE_EXCHANGE = 2;

constexpr int SlotCount = 20;
constexpr int ProfileSize = 512;
constexpr int AxisCount = 3;
constexpr int VoqSlot = 3;
constexpr int RawSlot = 7;

} // namespace SimProtocol
