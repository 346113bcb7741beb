#pragma once

// What a fake PCAN-Light library was asked and what it answers; the test reaches it through
// the library's FakePcan_State export.
struct FakePcanState
{
    int initResult = 0;
    int closeResult = 0;
    int versionResult = 0;
    int dllVersionResult = 0;
    char version[256] = "Fake PCAN driver";
    char dllVersion[256] = "9.9.9";

    int initCalls = 0;
    int portInitCalls = 0;
    int closeCalls = 0;
    int btr0btr1 = -1;
    int msgType = -1;
    int hwType = -1;
    unsigned ioPort = 0;
    int interrupt = -1;
};

using FakePcanStateFn = FakePcanState *(*)();
