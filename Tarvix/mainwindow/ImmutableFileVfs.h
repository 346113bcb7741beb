#pragma once

#include <functional>

struct sqlite3;

// The engine's access to the configuration database's file. The file is opened read-only without
// waiting and only when it is a regular file, so nothing put at its path can hold the opening;
// it is taken as a file that no one changes, so the engine neither locks it nor looks for a
// journal, a write-ahead log or anything else beside it. Its temporary files are the engine's own.
class ImmutableFileVfs
{
public:
    // The name to open the file with (the `vfs` of its URI); registered at the first call.
    static const char *name();

    // Asks the disk for the whole of a connection's file opened by name(), in the file's order and
    // in large pieces, without waiting for it: the structure check reads every page in the trees'
    // order, one at a time, so from a cold disk each page would otherwise be a request of its own.
    // Costs nothing for what is cached already; stops submitting once stopped() says so.
    static void readAhead(sqlite3 *connection, const std::function<bool()> &stopped);
};
