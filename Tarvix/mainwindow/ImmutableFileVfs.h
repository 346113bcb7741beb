#pragma once

// The engine's access to the configuration database's file. The file is opened read-only without
// waiting and only when it is a regular file, so nothing put at its path can hold the opening;
// it is taken as a file that no one changes, so the engine neither locks it nor looks for a
// journal, a write-ahead log or anything else beside it. Its temporary files are the engine's own.
class ImmutableFileVfs
{
public:
    // The name to open the file with (the `vfs` of its URI); registered at the first call.
    static const char *name();
};
