#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

class QProcess;

// Another user of the machine, acting from a child process of the test. An address is a socket
// path, or an abstract socket name after '@'. Only root can become another user: tests skip
// without it.
class Stranger
{
public:
    static constexpr uid_t User = 65534;

    Stranger() = default;
    Stranger(const Stranger &) = delete;
    Stranger &operator=(const Stranger &) = delete;
    ~Stranger();

    static bool possible();
    // Makes the process's child run as the user, with umask 000 as the careless do.
    static std::function<void()> as(uid_t user);

    // Listens on the address until the object goes, answering every connection "ok\nstranger\n".
    bool listen(const QString &address);
    // Everything the listener has been sent so far.
    QByteArray received();

    // Leaves a plain file at the path.
    static bool createFile(const QString &path);
    // Sends the line to the address and returns what comes back before the connection closes;
    // nothing when it cannot connect. Serves the test's event loop meanwhile.
    static std::optional<QByteArray> send(const QString &address, const QByteArray &line);

private:
    pid_t child = -1;
    int output = -1;
};
