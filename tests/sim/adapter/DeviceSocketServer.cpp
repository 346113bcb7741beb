#include "DeviceSocketServer.h"

#include "QuillonDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

DeviceSocketServer::DeviceSocketServer(Handler handler)
    : handler(std::move(handler))
{
}

DeviceSocketServer::~DeviceSocketServer()
{
    stop();
}

bool DeviceSocketServer::listen(const std::string &socketPath, std::string *error)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path) {
        *error = "device path too long";
        return false;
    }
    std::strcpy(address.sun_path, socketPath.c_str());
    stop(); // a server that vanished by itself still has its thread to join
    // Replacing a live entry would leave its server unreachable, and ours would remove the entry
    // when it ends. The lock makes the check, the removal and the bind one step among servers
    // starting together; an entry nobody answers on is what a killed server left behind.
    const EntryLock::Result locked = entryLock.acquire(socketPath, error);
    if (locked == EntryLock::Result::Failed)
        return false;
    if (locked == EntryLock::Result::Busy || answers(address)) {
        *error = "another driver already serves " + socketPath;
        entryLock.release();
        return false;
    }
    ::unlink(socketPath.c_str());
    listenFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listenFd, 8) != 0) {
        *error = std::strerror(errno);
        shutDown();
        return false;
    }
    path = socketPath;
    wakeFd = ::eventfd(0, EFD_CLOEXEC);
    serving = true;
    thread = std::thread([this] { run(); });
    return true;
}

bool DeviceSocketServer::answers(const sockaddr_un &address)
{
    const int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    const bool connected = ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
}

void DeviceSocketServer::stop()
{
    if (wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }
    if (thread.joinable())
        thread.join();
    if (wakeFd >= 0)
        ::close(wakeFd);
    wakeFd = -1;
}

void DeviceSocketServer::run()
{
    while (serving) {
        std::vector<pollfd> watched{{wakeFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
        for (int client : clients)
            watched.push_back({client, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), pollTimeoutMs()) < 0 && errno != EINTR)
            break;
        if (watched[0].revents)
            break;
        sendTrickles();
        if (watched[1].revents & POLLIN) {
            const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                clients.push_back(client);
                ++connections;
            }
        }
        for (std::size_t i = watched.size(); i-- > 2;) {
            if (serving && watched[i].revents)
                serveClient(i - 2);
        }
    }
    shutDown();
}

int DeviceSocketServer::pollTimeoutMs()
{
    if (trickleMs <= 0)
        trickles.clear();
    if (trickles.empty())
        return -1;
    auto next = trickles.front().next;
    for (const Trickle &trickle : trickles)
        next = std::min(next, trickle.next);
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
    return int(std::max<long long>(0, wait.count()));
}

void DeviceSocketServer::sendTrickles()
{
    if (trickleMs.load() <= 0) { // stopped while the poll waited
        trickles.clear();
        return;
    }
    const auto now = Clock::now();
    for (Trickle &trickle : trickles) {
        if (trickle.next > now)
            continue;
        ::send(trickle.client, trickle.message.data(), trickle.message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        trickle.next = now + std::chrono::milliseconds(trickleMs.load());
    }
}

void DeviceSocketServer::dropClient(std::size_t index)
{
    const int client = clients[index];
    ::close(client);
    clients.erase(clients.begin() + std::ptrdiff_t(index));
    std::erase_if(trickles, [client](const Trickle &trickle) { return trickle.client == client; });
    --connections;
    ++closed;
}

void DeviceSocketServer::serveClient(std::size_t index)
{
    const int client = clients[index];
    std::vector<std::uint8_t> request(QuillonDevice::maxMessage);
    const ssize_t got = ::recv(client, request.data(), request.size(), MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (got <= 0) {
        dropClient(index);
        return;
    }
    request.resize(std::size_t(got));
    std::vector<std::uint8_t> reply;
    switch (handler(request, &reply)) {
    case Outcome::Reply:
        // A client that does not read its replies loses them rather than holding the server.
        ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        break;
    case Outcome::Trickle:
        if (reply.size() >= sizeof(std::uint32_t) && trickleMs > 0) {
            reply[3] ^= 0x80; // another request's sequence
            trickles.push_back({client, reply, Clock::now() + std::chrono::milliseconds(trickleMs.load())});
        }
        break;
    case Outcome::Silent:
        break;
    case Outcome::Vanish:
        serving = false;
        break;
    }
}

// The device disappears as a whole: its entry first, so that no caller that sees its handle
// fail can still find it, then the listening socket and every open handle.
void DeviceSocketServer::shutDown()
{
    serving = false;
    if (!path.empty())
        ::unlink(path.c_str());
    path.clear();
    if (listenFd >= 0)
        ::close(listenFd);
    listenFd = -1;
    for (int client : clients)
        ::close(client);
    clients.clear();
    trickles.clear();
    connections = 0;
    entryLock.release(); // last: until the entry and its sockets are gone, it is still ours
}
