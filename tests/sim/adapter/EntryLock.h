#pragma once

#include <string>

// Holds a device entry for one server at a time: an flock on a file beside the entry, which the
// system frees when its holder dies however it dies. The file's name starts with a dot, so the
// driver library's device listing passes it by.
class EntryLock
{
public:
    enum class Result { Held, Busy, Failed };

    EntryLock() = default;
    ~EntryLock();
    EntryLock(const EntryLock &) = delete;
    EntryLock &operator=(const EntryLock &) = delete;

    static std::string lockPathOf(const std::string &entryPath);

    // Failed leaves the reason in error.
    Result acquire(const std::string &entryPath, std::string *error);
    void release();
    bool isHeld() const { return fd >= 0; }

private:
    bool isStillLinked(const std::string &lockPath) const;

    std::string path;
    int fd = -1;
};
