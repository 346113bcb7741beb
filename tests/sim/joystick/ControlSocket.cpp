/*
 * Wraps one descriptor of the control socket in a move-only owner and provides the calls that make
 * one. Names come from the user, the node and a hash of the bus, with numbered alternatives.
 * Addresses are abstract Unix addresses: listeners are non-blocking and connects block up to a
 * deadline. connectToOwn scans the alternatives and keeps only a connection whose peer, read
 * through SO_PEERCRED, is this user.
 */
#include "ControlSocket.h"

#include <QCryptographicHash>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int Backlog = 64;

struct Address
{
    sockaddr_un address{};
    socklen_t length = 0;
};

// An abstract address: a leading zero byte, then the name without a terminator.
std::optional<Address> abstractAddress(const QString &name)
{
    // Empty names are refused, as are names that would not fit in sun_path with the leading zero
    // byte. The length counts exactly the family, the zero byte and the name, because abstract
    // names are compared by length.
    const QByteArray bytes = name.toUtf8();
    Address a;
    if (bytes.isEmpty() || size_t(bytes.size()) >= sizeof(a.address.sun_path))
        return std::nullopt;
    a.address.sun_family = AF_UNIX;
    std::memcpy(a.address.sun_path + 1, bytes.constData(), size_t(bytes.size()));
    a.length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(bytes.size()));
    return a;
}

timeval timeLeft(const QDeadlineTimer &deadline)
{
    // To SO_SNDTIMEO a zero timeval means wait forever. An unbounded deadline maps to it, and any
    // finite one maps to at least 1 ms; 1500 ms remaining gives {1, 500000}.
    if (deadline.isForever())
        return {0, 0};
    const qint64 ms = qMax<qint64>(1, deadline.remainingTime());
    return {time_t(ms / 1000), suseconds_t(ms % 1000 * 1000)};
}

} // namespace

ControlSocket::ControlSocket(ControlSocket &&other) noexcept
    : fd(other.fd), errorCode(other.errorCode)
{
    // The moved-from object no longer owns the descriptor, so only one destructor closes it.
    other.fd = -1;
}

ControlSocket &ControlSocket::operator=(ControlSocket &&other) noexcept
{
    if (this != &other) {
        // Assignment closes the descriptor it already holds before taking the other one.
        if (fd >= 0)
            ::close(fd);
        fd = other.fd;
        errorCode = other.errorCode;
        other.fd = -1;
    }
    return *this;
}

ControlSocket::~ControlSocket()
{
    if (fd >= 0)
        ::close(fd);
}

QString ControlSocket::nameFor(const QString &bus, int node, uid_t user)
{
    // The bus text can be long and full of slashes; a socket name cannot.
    const QByteArray hash = QCryptographicHash::hash(bus.toUtf8(), QCryptographicHash::Sha1).toHex().left(10);
    // User 1000 and node 5 give "joystick-sim-1000-05-" followed by the first ten hex digits of
    // the bus's SHA-1.
    return QStringLiteral("joystick-sim-%1-%2-%3")
        .arg(user)
        .arg(node, 2, 16, QLatin1Char('0'))
        .arg(QLatin1String(hash));
}

QString ControlSocket::alternative(const QString &name, int index)
{
    return index == 0 ? name : name + QLatin1Char('.') + QString::number(index);
}

ControlSocket ControlSocket::failure()
{
    // errno is read at once. Callers call this right after the failing call, and the local socket
    // is closed only after the result has been built.
    return ControlSocket(-1, errno);
}

ControlSocket ControlSocket::listenOn(const QString &name)
{
    const std::optional<Address> a = abstractAddress(name);
    if (!a)
        return ControlSocket(-1, ENAMETOOLONG);
    ControlSocket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0), 0);
    if (!s.isValid())
        return failure();
    if (::bind(s.fd, reinterpret_cast<const sockaddr *>(&a->address), a->length) != 0
        || ::listen(s.fd, Backlog) != 0)
        return failure();
    return s;
}

ControlSocket ControlSocket::connectTo(const QString &name, QDeadlineTimer deadline)
{
    const std::optional<Address> a = abstractAddress(name);
    if (!a)
        return ControlSocket(-1, ENAMETOOLONG);
    ControlSocket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0), 0);
    if (!s.isValid())
        return failure();
    // A listener whose queue is full keeps a blocking connect waiting up to the send timeout.
    const timeval wait = timeLeft(deadline);
    ::setsockopt(s.fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    int result = 0;
    do
        result = ::connect(s.fd, reinterpret_cast<const sockaddr *>(&a->address), a->length);
    while (result != 0 && errno == EINTR && !deadline.hasExpired());
    if (result != 0)
        return failure();
    return s;
}

ControlSocket ControlSocket::connectToOwn(const QString &name, QDeadlineTimer deadline, QString *found)
{
    // Every alternative is tried: a stranger may have left the first ones before this user's
    // joystick or after it.
    for (int index = 0; index < Alternatives; ++index) {
        const QString candidate = alternative(name, index);
        ControlSocket s = connectTo(candidate, deadline);
        // A connection to a stranger's listener is closed as s leaves scope, and the search goes
        // on.
        if (s.isValid() && peerIsThisUser(s.fd)) {
            if (found)
                *found = candidate;
            return s;
        }
    }
    return ControlSocket(-1, ECONNREFUSED);
}

std::optional<uid_t> ControlSocket::peerUser(int descriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // A short credentials record counts as unknown, and an unknown user never equals getuid().
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

bool ControlSocket::peerIsThisUser(int descriptor)
{
    return peerUser(descriptor) == ::getuid();
}

int ControlSocket::release()
{
    // After release the caller owns the descriptor, and this object will not close it.
    const int released = fd;
    fd = -1;
    return released;
}
