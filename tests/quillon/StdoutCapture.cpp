/*
 * Redirects file descriptor 1 into an unlinked temporary file for the object's life. restore puts
 * the saved descriptor back once; text calls it, then reads the file from offset 0 with pread.
 */
#include "StdoutCapture.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

StdoutCapture::StdoutCapture()
{
    // Flushes first so output buffered earlier goes to the real stdout, not into the capture.
    std::fflush(stdout);
    char name[] = "/tmp/quillon-stdout-XXXXXX";
    file = ::mkstemp(name);
    ::unlink(name);
    saved = ::dup(STDOUT_FILENO);
    ::dup2(file, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture()
{
    restore();
    if (file >= 0)
        ::close(file);
}

void StdoutCapture::restore()
{
    if (saved < 0)
        return;
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    saved = -1;
}

QByteArray StdoutCapture::text()
{
    restore();
    QByteArray content;
    char buffer[4096];
    ssize_t got;
    off_t offset = 0;
    while ((got = ::pread(file, buffer, sizeof buffer, offset)) > 0) {
        content.append(buffer, got);
        offset += got;
    }
    return content;
}
