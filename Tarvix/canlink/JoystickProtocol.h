#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The joystick's request/response protocol and its broadcast frames.
namespace JoystickProtocol {

// Command codes, request byte 0; the reply echoes them in its byte 0.
inline constexpr int CMD_SELECT_SENSOR = 0;
inline constexpr int CMD_READ_PARAM = 2;
inline constexpr int CMD_WRITE_PARAM = 3;
inline constexpr int CMD_SAVE = 4;
inline constexpr int CMD_COMPENSATION_MODE = 7;
inline constexpr int CMD_PING = 8;
inline constexpr int CMD_EXIT_PROGRAMMING = 9;
inline constexpr int CMD_OPEN_SESSION = 10;
inline constexpr int CMD_CLOSE_SESSION = 11;
inline constexpr int CMD_PROFILE_ENTRY = 12;
inline constexpr int CMD_BUILD_COMPENSATION = 13;
inline constexpr int CMD_SET_LIMITS = 14;

// Identification codes: the argument of CMD_READ_PARAM, echoed in byte 1 of the reply.
inline constexpr int ID_FIRMWARE = 0x80;
inline constexpr int ID_CONFIGURATION = 0x81;

// Value 255 in a request means "not used"; as value 2 of CMD_SELECT_SENSOR it asks for the
// number of sensors, and byte 5 of the reply then echoes it.
inline constexpr int VALUE_UNUSED = 255;
inline constexpr int SENSOR_COUNT_QUERY = 0xFF;

// Request mailbox states.
inline constexpr int REQUEST_IDLE = 0;
inline constexpr int REQUEST_QUEUED = 1;
inline constexpr int REQUEST_SENT = 2;
inline constexpr int REQUEST_ANSWERED = 3;

// Request tags: only the wizards compare them.
inline constexpr int TAG_PARAMETER = 0;
inline constexpr int TAG_CONTROL = 255;

// Byte 7 of the ping's reply: accepted, or a refusal with the text pingRefusalText gives.
inline constexpr int PING_ACCEPTED = 0x80;

inline QString pingRefusalText(int code)
{
    switch (code) {
    case 0x81:
        return QStringLiteral("Unsupported request!");
    case 0x82:
        return QStringLiteral("Unsupported command!");
    case 0x83:
        return QStringLiteral("Joystick busy!");
    case 0xFF:
        return QStringLiteral("Access denied!");
    default:
        return {};
    }
}

// Every request leaves on this extended identifier, with bytes 6 and 7 set to this filler.
inline constexpr quint32 REQUEST_IDENTIFIER = 0x00FFFF00;
inline constexpr char REQUEST_ID_TEXT[] = "FFFF00";
inline constexpr quint8 REQUEST_FILLER = 0xFF;

// Milliseconds a request may stay unanswered, counted from its queuing.
inline constexpr int REQUEST_TIMEOUT_MS = 1000;
inline constexpr int COMPENSATION_TIMEOUT_MS = 300000;

// Frame codes: the four hexadecimal digits in front of the node address in the identifier text.
inline constexpr char CODE_REPLY[] = "FFFF";
inline constexpr char CODE_MODE[] = "FF00";
inline constexpr char CODE_LIVE[] = "FF10";
inline constexpr char CODE_RAW_EVEN[] = "FF11"; // while the current sensor's number is even
inline constexpr char CODE_RAW_ODD[] = "FF12";  // while it is odd
inline constexpr char CODE_INPUT[] = "FF18";
inline constexpr char CODE_COMPENSATION[] = "FF20";

// A sign byte of this value in FF10/FF18 means the axis is not reported.
inline constexpr quint8 AXIS_NOT_REPORTED = 255;
// Raw readings are offset by this much to give an axis position.
inline constexpr int RAW_READING_CENTRE = 512;

// Configuration reply, byte 2.
inline constexpr quint8 CONFIG_ESTOP = 0x80;
inline constexpr quint8 CONFIG_PINET = 0x40;
inline constexpr quint8 CONFIG_TWO_SENSORS = 0x01;

// Status byte 6 of a reply, compared as a signed 8-bit number.
inline constexpr bool isGeneralStatus(int s) { return s >= 0x00 && s <= 0x0F; }
inline constexpr bool isAxisStatus(int s) { return s >= 0x10 && s <= 0x1F; }
inline constexpr bool isSensorOkStatus(int s) { return s >= 0x20 && s <= 0x2F; }
inline constexpr bool isSensorErrorStatus(int s) { return s >= 0x30 && s <= 0x7F; }
inline constexpr int STATUS_SENSOR_OK = 0x20; // + the sensor's number
inline constexpr int STATUS_NO_ACTIVE_SENSORS = 0x30;
inline constexpr int STATUS_SENSOR_ISSUE = 0x31;
inline constexpr int STATUS_SEVERAL_SENSORS = 0x32;
inline constexpr int STATUS_UNSUPPORTED_SENSOR = 0x33;
inline constexpr int STATUS_COMPENSATION_FAILED = 0x1E;

// Reply codes in byte 7.
inline constexpr quint8 REPLY_ENTRY_COUNT = 0x80;   // CMD_OPEN_SESSION: entries announced
inline constexpr quint8 REPLY_LAST_ENTRY = 0x81;    // CMD_PROFILE_ENTRY: the last entry
inline constexpr quint8 REPLY_PROFILE_EMPTY = 0x83; // CMD_OPEN_SESSION; opens a read session for CMD_PROFILE_ENTRY
inline constexpr quint8 REPLY_ACCESS_DENIED = 0xFF; // CMD_OPEN_SESSION

// Profile sessions as the profile wizard keeps them.
inline constexpr int SESSION_CLOSED = 0;
inline constexpr int SESSION_READING = 1;
inline constexpr int SESSION_WRITING = 2;
inline constexpr int SESSION_EMPTY = 3;
inline constexpr int SESSION_DENIED = 255;

// Byte pairs are big-endian.
inline constexpr int pairAt(const quint8 *data, int index) { return data[index] * 256 + data[index + 1]; }

// The low 24 bits of an identifier as six upper-case hexadecimal digits.
QByteArray identifierText(quint32 identifier);
// A node address as the two digits that end the joystick's identifiers (more when out of 0..255).
QByteArray nodeText(int address);

} // namespace JoystickProtocol
