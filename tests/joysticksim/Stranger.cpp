/*
 * Acts as user 65534 from forked children that make only system calls after the fork. spawn gives
 * each child a close-on-exec pipe and hands its read end to the parent. listen keeps a serving
 * child that answers every connection with fixed text and copies what it was sent into the pipe;
 * received collects what is waiting there. send and createFile run a short-lived child and wait
 * for it with finish, which keeps the test's event loop turning. The destructor kills and reaps
 * the serving child and closes its pipe.
 */
#include "Stranger.h"

#include <QTest>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int WaitMs = 5000;

struct Address
{
    sockaddr_un address{};
    socklen_t length = 0;
};

// Made before the fork: the child does nothing but system calls.
Address addressOf(const QString &text)
{
    Address a;
    a.address.sun_family = AF_UNIX;
    const bool abstract = text.startsWith(QLatin1Char('@'));
    const QByteArray bytes = (abstract ? text.mid(1) : text).toUtf8();
    // Leaves two bytes of sun_path free: one for the leading zero that marks an abstract name, and
    // one more.
    const size_t size = qMin(size_t(bytes.size()), sizeof(a.address.sun_path) - 2);
    std::memcpy(a.address.sun_path + (abstract ? 1 : 0), bytes.constData(), size);
    // For "@name" the length counts the leading zero byte plus the four name bytes; for a path it
    // counts the bytes without a terminator.
    a.length = socklen_t(offsetof(sockaddr_un, sun_path) + size + (abstract ? 1 : 0));
    return a;
}

void become(uid_t user)
{
    // A peer that hangs up must not end the child through the test's own signal handlers.
    ::signal(SIGPIPE, SIG_IGN);
    ::umask(0);
    // Groups and gid change before uid, because once the uid is dropped those calls are refused;
    // if any step fails the child exits with 127.
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(user)) != 0 || ::setuid(user) != 0)
        ::_exit(127);
}

bool waitReadable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        // Stops at the first write that returns an error or writes nothing.
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

// Copies what the connection brings to out until it closes or stays quiet for a second.
void drain(int connection, int out)
{
    char buffer[512];
    // A second without data ends the copy even if the connection stays open.
    while (waitReadable(connection, 1000)) {
        const ssize_t n = ::read(connection, buffer, sizeof buffer);
        if (n <= 0)
            return;
        writeAll(out, buffer, size_t(n));
    }
}

[[noreturn]] void serve(const Address &a, int out)
{
    become(Stranger::User);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(listener, reinterpret_cast<const sockaddr *>(&a.address), a.length) != 0 || ::listen(listener, 8) != 0)
        ::_exit(1);
    // Sent only after bind and listen succeed; listen waits up to WaitMs for this byte.
    writeAll(out, "R", 1);
    static const char answer[] = "ok\nstranger\n";
    for (;;) {
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        // sizeof − 1 leaves out the array's terminating zero.
        writeAll(connection, answer, sizeof answer - 1);
        ::shutdown(connection, SHUT_WR);
        drain(connection, out);
        ::close(connection);
    }
}

[[noreturn]] void ask(const Address &a, const QByteArray &line, int out)
{
    become(Stranger::User);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Exit code 2 makes finish return nonzero, so send reports nothing.
    if (::connect(s, reinterpret_cast<const sockaddr *>(&a.address), a.length) != 0)
        ::_exit(2);
    writeAll(s, line.constData(), size_t(line.size()));
    drain(s, out);
    ::_exit(0);
}

// Runs the body as a child writing to a pipe; the read end comes back.
template <typename Body>
pid_t spawn(int *readEnd, Body body)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = ::fork();
    // The child runs the body, which ends in _exit or loops forever, so it never reaches the
    // parent's code below.
    if (pid == 0) {
        ::close(fds[0]);
        body(fds[1]);
    }
    ::close(fds[1]);
    *readEnd = fds[0];
    return pid;
}

QByteArray readAvailable(int fd)
{
    QByteArray all;
    char buffer[512];
    // A zero timeout reads only what is already in the pipe and never blocks.
    while (waitReadable(fd, 0)) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        all.append(buffer, n);
    }
    return all;
}

// The child's exit code, serving the event loop until it ends.
int finish(pid_t pid)
{
    int status = 0;
    // Polls without blocking for up to 10 seconds; a child still running after that is killed and
    // gives -1.
    const bool ended = QTest::qWaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 2 * WaitMs);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    // A child ended by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

Stranger::~Stranger()
{
    // child is positive only after a successful fork.
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    if (output >= 0)
        ::close(output);
}

bool Stranger::possible()
{
    // Only root can switch to another user, so the effective uid must be 0.
    return ::geteuid() == 0;
}

std::function<void()> Stranger::as(uid_t user)
{
    return [user] { become(user); };
}

bool Stranger::listen(const QString &address)
{
    const Address a = addressOf(address);
    // The lambda holds a by reference, and the forked child works on its own copy of that memory.
    child = spawn(&output, [&](int out) { serve(a, out); });
    char ready = 0;
    return child > 0 && waitReadable(output, WaitMs) && ::read(output, &ready, 1) == 1 && ready == 'R';
}

QByteArray Stranger::received()
{
    return readAvailable(output);
}

bool Stranger::createFile(const QString &path)
{
    const QByteArray name = path.toLocal8Bit();
    int unused = -1;
    // O_EXCL makes the child fail if the path already exists; the pipe is not used and is closed
    // at once.
    const pid_t pid = spawn(&unused, [&](int) {
        become(User);
        ::_exit(::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY, 0644) >= 0 ? 0 : 1);
    });
    ::close(unused);
    return pid > 0 && finish(pid) == 0;
}

std::optional<QByteArray> Stranger::send(const QString &address, const QByteArray &line)
{
    const Address a = addressOf(address);
    int out = -1;
    const pid_t pid = spawn(&out, [&](int fd) { ask(a, line, fd); });
    if (pid <= 0)
        return std::nullopt;
    const int code = finish(pid);
    const QByteArray answer = readAvailable(out);
    ::close(out);
    // A connection that is accepted but answered with nothing gives an empty array; a failed
    // connection gives no value.
    return code == 0 ? std::optional(answer) : std::nullopt;
}
