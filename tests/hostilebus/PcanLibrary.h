#pragma once

#include "PcanChannel.h"

#include <QString>

// The "USB 1-CH" stand-in library, loaded from beside the test program as the binding loads it,
// with the exports the bus tests call. Unloaded with the object.
class PcanLibrary
{
public:
    PcanLibrary();
    ~PcanLibrary();
    PcanLibrary(const PcanLibrary &) = delete;
    PcanLibrary &operator=(const PcanLibrary &) = delete;

    bool isLoaded() const { return module != nullptr; }

    int init() const { return initFn(0x011C, 1); } // 250 kBit/s, extended frames
    int close() const { return closeFn(); }
    int write(const PcanMsg &msg) const { return writeFn(const_cast<PcanMsg *>(&msg)); }
    int read(PcanMsg *msg, PcanTimestamp *stamp) const { return readExFn(msg, stamp); }
    int status() const { return statusFn(); }
    QByteArray versionInfo(int *result) const;

private:
    void *module = nullptr;
    int (*initFn)(std::uint16_t, int) = nullptr;
    int (*closeFn)() = nullptr;
    int (*writeFn)(PcanMsg *) = nullptr;
    int (*readExFn)(PcanMsg *, PcanTimestamp *) = nullptr;
    int (*statusFn)() = nullptr;
    int (*versionFn)(char *) = nullptr;
};
