#pragma once

#include <cstdint>

// What a fake PCAN-Light library recorded of the calls it got.
struct FakeJournal
{
    int calls;      // every call but the reads
    char last[32];  // the last of them
    std::uint16_t btr0btr1;
    int msgType;
    int hwType;
    std::uint32_t ioPort;
    std::uint16_t interrupt;
    std::uint32_t deviceNumber;
    int event;
    int reads;
    int readExs;
};

using FakeJournalFn = FakeJournal *(*)();
// results: what the reads return one after the other (0: a frame); then 0x20, or the last one
// again for ever when repeat is set.
using FakeScriptFn = void (*)(const int *results, int count, int repeat);
using FakeSetResultFn = void (*)(int code);
