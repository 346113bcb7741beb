#pragma once

#include <cstddef>
#include <cstdint>

// A CAN frame as the adapter drivers pass it: 16 bytes, little-endian, the last two padding.
struct CanFrame
{
    static constexpr std::uint8_t MsgRemote = 0x01;   // bit 0 of MsgType
    static constexpr std::uint8_t MsgExtended = 0x02; // bit 1 of MsgType: 29-bit identifier

    std::uint32_t ID = 0;
    std::uint8_t MsgType = 0; // 0 = standard data frame
    std::uint8_t Len = 0;     // 0..8
    std::uint8_t Data[8] = {};
};

// A frame's receive time. All zero for frames the program sends itself and when time stamps
// are off.
struct CanTimestamp
{
    std::uint32_t Millis = 0;
    std::uint16_t MillisOverflow = 0; // count of Millis overflows
    std::uint16_t Micros = 0;         // within the millisecond
};

static_assert(sizeof(CanFrame) == 16 && alignof(CanFrame) == 4);
static_assert(offsetof(CanFrame, MsgType) == 4 && offsetof(CanFrame, Len) == 5
              && offsetof(CanFrame, Data) == 6);
static_assert(sizeof(CanTimestamp) == 8);
static_assert(offsetof(CanTimestamp, MillisOverflow) == 4 && offsetof(CanTimestamp, Micros) == 6);
