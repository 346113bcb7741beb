#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <optional>
#include <sys/types.h>
#include <unistd.h>

// A Unix socket descriptor of the simulated joystick's control socket, closed with the object.
// The sockets live in Linux's abstract namespace: they belong to the network namespace, as the
// bus does, so a joystick on a same-named bus of another namespace never meets this one, and they
// leave no file behind for anybody to squat or remove. Anyone in the namespace may connect or
// listen, so both ends check the user at the other end.
class ControlSocket
{
public:
    // A name taken by a stranger's listener moves the joystick to the next of these.
    static constexpr int Alternatives = 16;

    ControlSocket() = default;
    ControlSocket(ControlSocket &&other) noexcept;
    ControlSocket &operator=(ControlSocket &&other) noexcept;
    ControlSocket(const ControlSocket &) = delete;
    ControlSocket &operator=(const ControlSocket &) = delete;
    ~ControlSocket();

    // The control socket's name for the joystick with this node on this bus, run by this user.
    static QString nameFor(const QString &bus, int node, uid_t user = ::getuid());
    static QString alternative(const QString &name, int index);

    // A non-blocking listening socket on the name.
    static ControlSocket listenOn(const QString &name);
    // A blocking connection to the name, given up at the deadline.
    static ControlSocket connectTo(const QString &name, QDeadlineTimer deadline);
    // The first of the name's alternatives on which a process of this user listens.
    static ControlSocket connectToOwn(const QString &name, QDeadlineTimer deadline, QString *found = nullptr);

    // The user at the other end of a connection (for a client, the one who listens).
    static std::optional<uid_t> peerUser(int descriptor);
    static bool peerIsThisUser(int descriptor);

    bool isValid() const { return fd >= 0; }
    int descriptor() const { return fd; }
    int error() const { return errorCode; } // errno of the failed call
    int release();

private:
    explicit ControlSocket(int fd, int errorCode) : fd(fd), errorCode(errorCode) {}
    static ControlSocket failure();

    int fd = -1;
    int errorCode = 0;
};
