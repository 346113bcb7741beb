/*
 * Registers an SQLite VFS that wraps the process's default one, so the configuration file can be
 * read without locks, journals or anything beside it. The main database file is opened through its
 * own descriptor, read with pread and reported to the engine as immutable, while writes,
 * truncation and deletion are refused. The engine's nameless temporary files, and every path,
 * library, randomness, sleep and clock call, go through to the default VFS kept in pAppData.
 * name() registers the VFS once, on first use, and readAhead() looks up the descriptor of a file
 * opened through it to prefetch the whole file.
 */
#include "ImmutableFileVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *VfsName = "tarvix-immutable";
// What the engine assumes of a file whose device does not say.
constexpr int SectorSize = 4096;
// One read-ahead request; the kernel reads a few megabytes of a file ahead at most per request.
constexpr off_t ReadAheadBytes = 2 << 20;

// base must stay the first member: the engine allocates szOsFile bytes and passes them as a
// sqlite3_file pointer, which descriptor() casts back to ImmutableFile.
struct ImmutableFile
{
    sqlite3_file base;
    int fd;
};

int descriptor(sqlite3_file *file)
{
    return reinterpret_cast<ImmutableFile *>(file)->fd;
}

sqlite3_vfs *systemVfs(sqlite3_vfs *vfs)
{
    return static_cast<sqlite3_vfs *>(vfs->pAppData);
}

int closeFile(sqlite3_file *file)
{
    ::close(descriptor(file));
    return SQLITE_OK;
}

int readFile(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    auto *bytes = static_cast<char *>(buffer);
    int done = 0;
    // pread may return fewer bytes than asked, so the loop continues from where it stopped. A
    // signal (EINTR) is retried, any other error fails the read, and 0 means end of file.
    while (done < amount) {
        const ssize_t got = ::pread(descriptor(file), bytes + done, size_t(amount - done),
                                    off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return SQLITE_IOERR_READ;
        if (got == 0)
            break;
        done += int(got);
    }
    if (done == amount)
        return SQLITE_OK;
    // The engine reads the missing end as zeros.
    std::memset(bytes + done, 0, size_t(amount - done));
    return SQLITE_IOERR_SHORT_READ;
}

int refuseWrite(sqlite3_file *, const void *, int, sqlite3_int64)
{
    return SQLITE_READONLY;
}

int refuseTruncate(sqlite3_file *, sqlite3_int64)
{
    return SQLITE_READONLY;
}

// Nothing is ever written to this file, so there is nothing to flush.
int syncNothing(sqlite3_file *, int)
{
    return SQLITE_OK;
}

int fileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    struct stat status{};
    if (::fstat(descriptor(file), &status) != 0)
        return SQLITE_IOERR_FSTAT;
    *size = status.st_size;
    return SQLITE_OK;
}

// Serves as both lock and unlock: the file is declared immutable, so no other process's writes
// need excluding.
int lockNothing(sqlite3_file *, int)
{
    return SQLITE_OK;
}

int noReservedLock(sqlite3_file *, int *reserved)
{
    *reserved = 0;
    return SQLITE_OK;
}

// SQLITE_NOTFOUND tells the engine the control code is not handled here.
// SQLITE_FCNTL_FILE_POINTER, used by readAhead(), is answered by the engine itself.
int noFileControl(sqlite3_file *, int, void *)
{
    return SQLITE_NOTFOUND;
}

int sectorSize(sqlite3_file *)
{
    return SectorSize;
}

// With SQLITE_IOCAP_IMMUTABLE the engine assumes the file cannot change, so it takes no locks and
// checks for no hot journal.
int immutable(sqlite3_file *)
{
    return SQLITE_IOCAP_IMMUTABLE;
}

// Version 1 leaves out the shared-memory and fetch methods, so the engine uses neither a
// write-ahead log nor memory mapping on this file.
const sqlite3_io_methods fileMethods = {
    .iVersion = 1,
    .xClose = closeFile,
    .xRead = readFile,
    .xWrite = refuseWrite,
    .xTruncate = refuseTruncate,
    .xSync = syncNothing,
    .xFileSize = fileSize,
    .xLock = lockNothing,
    .xUnlock = lockNothing,
    .xCheckReservedLock = noReservedLock,
    .xFileControl = noFileControl,
    .xSectorSize = sectorSize,
    .xDeviceCharacteristics = immutable,
    .xShmMap = nullptr,
    .xShmLock = nullptr,
    .xShmBarrier = nullptr,
    .xShmUnmap = nullptr,
    .xFetch = nullptr,
    .xUnfetch = nullptr,
};

// Without O_NONBLOCK, opening a named pipe waits for a writer; the type is then taken from what
// was opened, so a pipe swapped in after any earlier look at the path is refused all the same.
int openDatabaseFile(const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    // O_CLOEXEC keeps the descriptor out of child processes. O_NOCTTY stops a terminal device
    // opened here from becoming the controlling terminal.
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return SQLITE_CANTOPEN;
    struct stat status{};
    // The descriptor is closed before refusing, so a directory or device at the path leaks
    // nothing.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return SQLITE_CANTOPEN;
    }
    reinterpret_cast<ImmutableFile *>(file)->fd = fd;
    file->pMethods = &fileMethods;
    // The engine is told the file is read-only whatever it asked for. For example,
    // MAIN_DB|READWRITE|CREATE comes back as MAIN_DB|READONLY.
    if (outFlags)
        *outFlags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    return SQLITE_OK;
}

int openFile(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    // Cleared before any return: the engine calls xClose only when pMethods is set, so a failed
    // open leaves nothing to close.
    file->pMethods = nullptr;
    if (flags & SQLITE_OPEN_MAIN_DB)
        return name ? openDatabaseFile(name, file, flags, outFlags) : SQLITE_CANTOPEN;
    // A nameless file is the engine's temporary one; a named one would lie beside the database.
    if (name)
        return SQLITE_CANTOPEN;
    sqlite3_vfs *system = systemVfs(vfs);
    return system->xOpen(system, name, file, flags, outFlags);
}

// Nothing is ever created beside the database, so there is nothing to delete.
int refuseDelete(sqlite3_vfs *, const char *, int)
{
    return SQLITE_IOERR_DELETE;
}

// Every path is reported as absent, so the engine finds no journal or write-ahead log to read.
int nothingBeside(sqlite3_vfs *, const char *, int, int *exists)
{
    *exists = 0;
    return SQLITE_OK;
}

int fullPathname(sqlite3_vfs *vfs, const char *name, int size, char *out)
{
    sqlite3_vfs *system = systemVfs(vfs);
    return system->xFullPathname(system, name, size, out);
}

void *dlOpen(sqlite3_vfs *vfs, const char *name)
{
    return systemVfs(vfs)->xDlOpen(systemVfs(vfs), name);
}

void dlError(sqlite3_vfs *vfs, int size, char *message)
{
    systemVfs(vfs)->xDlError(systemVfs(vfs), size, message);
}

void (*dlSym(sqlite3_vfs *vfs, void *library, const char *symbol))()
{
    return systemVfs(vfs)->xDlSym(systemVfs(vfs), library, symbol);
}

void dlClose(sqlite3_vfs *vfs, void *library)
{
    systemVfs(vfs)->xDlClose(systemVfs(vfs), library);
}

int randomness(sqlite3_vfs *vfs, int size, char *out)
{
    return systemVfs(vfs)->xRandomness(systemVfs(vfs), size, out);
}

int sleepFor(sqlite3_vfs *vfs, int microseconds)
{
    return systemVfs(vfs)->xSleep(systemVfs(vfs), microseconds);
}

int currentTime(sqlite3_vfs *vfs, double *now)
{
    return systemVfs(vfs)->xCurrentTime(systemVfs(vfs), now);
}

int lastError(sqlite3_vfs *vfs, int size, char *message)
{
    return systemVfs(vfs)->xGetLastError(systemVfs(vfs), size, message);
}

int currentTimeInt64(sqlite3_vfs *vfs, sqlite3_int64 *now)
{
    return systemVfs(vfs)->xCurrentTimeInt64(systemVfs(vfs), now);
}

// Version 2 is enough for xCurrentTimeInt64. The version-3 system-call hooks stay null.
sqlite3_vfs makeVfs(sqlite3_vfs *system)
{
    return {
        .iVersion = 2,
        // The engine's temporary files are opened in the same space.
        .szOsFile = std::max(int(sizeof(ImmutableFile)), system->szOsFile),
        .mxPathname = system->mxPathname,
        .pNext = nullptr,
        .zName = VfsName,
        .pAppData = system,
        .xOpen = openFile,
        .xDelete = refuseDelete,
        .xAccess = nothingBeside,
        .xFullPathname = fullPathname,
        .xDlOpen = dlOpen,
        .xDlError = dlError,
        .xDlSym = dlSym,
        .xDlClose = dlClose,
        .xRandomness = randomness,
        .xSleep = sleepFor,
        .xCurrentTime = currentTime,
        .xGetLastError = lastError,
        .xCurrentTimeInt64 = currentTimeInt64,
        .xSetSystemCall = nullptr,
        .xGetSystemCall = nullptr,
        .xNextSystemCall = nullptr,
    };
}

} // namespace

const char *ImmutableFileVfs::name()
{
    // The lambda runs once, guarded by C++'s static initialization, even with concurrent first
    // calls. vfs is static because the engine keeps the pointer after registration.
    static const char *const registered = [] {
        static sqlite3_vfs vfs = makeVfs(sqlite3_vfs_find(nullptr));
        // The 0 leaves the system VFS as the default, so only connections that name this VFS use
        // it.
        sqlite3_vfs_register(&vfs, 0);
        return VfsName;
    }();
    return registered;
}

void ImmutableFileVfs::readAhead(sqlite3 *connection, const std::function<bool()> &stopped)
{
    sqlite3_file *file = nullptr;
    // Comparing pMethods with fileMethods confirms the file was opened by this VFS. Only then is
    // descriptor()'s cast to ImmutableFile valid.
    if (sqlite3_file_control(connection, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK
        || !file || file->pMethods != &fileMethods)
        return;
    struct stat status{};
    if (::fstat(descriptor(file), &status) != 0)
        return;
    // stopped() is checked before each request. readahead() only queues the reads, and its result
    // is ignored because prefetching is optional.
    for (off_t at = 0; at < status.st_size && !stopped(); at += ReadAheadBytes)
        ::readahead(descriptor(file), at, size_t(ReadAheadBytes));
}
