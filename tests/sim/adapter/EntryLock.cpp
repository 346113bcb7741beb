#include "EntryLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

EntryLock::~EntryLock()
{
    release();
}

std::string EntryLock::lockPathOf(const std::string &entryPath)
{
    const std::size_t slash = entryPath.rfind('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    return entryPath.substr(0, nameAt) + '.' + entryPath.substr(nameAt) + ".lock";
}

EntryLock::Result EntryLock::acquire(const std::string &entryPath, std::string *error)
{
    release();
    const std::string lockPath = lockPathOf(entryPath);
    // A holder that was ending may have removed the file we locked: lock the one now there.
    for (;;) {
        fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            *error = "cannot create " + lockPath + ": " + std::strerror(errno);
            return Result::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int cause = errno;
            ::close(fd);
            fd = -1;
            if (cause == EWOULDBLOCK)
                return Result::Busy;
            *error = "cannot lock " + lockPath + ": " + std::strerror(cause);
            return Result::Failed;
        }
        if (isStillLinked(lockPath)) {
            path = lockPath;
            return Result::Held;
        }
        ::close(fd);
        fd = -1;
    }
}

bool EntryLock::isStillLinked(const std::string &lockPath) const
{
    struct stat held{}, named{};
    return ::fstat(fd, &held) == 0 && ::stat(lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev
           && held.st_ino == named.st_ino;
}

// Removed while still locked: whoever locks the old file after us finds it unlinked and takes
// the new one, never a file that no longer guards anything.
void EntryLock::release()
{
    if (fd < 0)
        return;
    ::unlink(path.c_str());
    ::close(fd);
    fd = -1;
    path.clear();
}
