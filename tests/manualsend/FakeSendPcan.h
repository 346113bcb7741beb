#pragma once

#include <cstdint>

// What the manual-send tests' PCAN-Light library was given and what it answers; the test
// reaches it through the library's FakeSend_State export.
struct FakeSendState
{
    int writeResult = 0;
    int filterResult = 0;
    int resetFilterResult = 0;
    int getNumberResult = 0;
    int setNumberResult = 0;
    std::uint32_t deviceNumber = 0; // what "get" answers; "set" stores here

    int writes = 0;
    unsigned char written[16] = {}; // the last frame as the driver got it, byte for byte
    int filters = 0;
    std::uint32_t filterFrom = 0;
    std::uint32_t filterTo = 0;
    int filterType = -1;
    int resetFilters = 0;
    int setNumbers = 0;
};

using FakeSendStateFn = FakeSendState *(*)();
