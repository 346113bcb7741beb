#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <vector>

// Plain sockets for the hub's tests: the clients they stand for are not Qt programs, and the
// tests need to control exactly when a connection ends and how.
namespace HubSockets {

// How long a test waits for what must happen.
constexpr int Wait = 20000;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

quint16 freePort();
bool sendAll(int fd, QByteArrayView bytes);
// A blocking client socket that has said hello; a small receive buffer leaves what it does not
// read with the server. -1 when it could not connect.
int connectTo(quint16 port, QByteArrayView hello = {}, int receiveBuffer = 0);
void closeWithReset(int fd);
// Closes connections that have ended their streams once the server's side has taken each end
// (the acknowledgement may be delayed), so that the server, however late it looks, finds these
// peers gone.
void closeOnceEndsTaken(const std::vector<int> &ended);
// Whether the other side has reset the connection, or both sides have ended it.
bool hungUp(int fd);
// What a read without waiting reports: 0 for data or the end, the errno otherwise.
int receiveError(int fd);

// Closes the descriptor however the test ends.
struct Socket
{
    explicit Socket(int fd) : fd(fd) { }
    ~Socket();
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    const int fd;
};

} // namespace HubSockets
