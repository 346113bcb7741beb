#pragma once

#include "EntryLock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

struct sockaddr_un;

// Serves one device socket (SOCK_SEQPACKET) on a thread of its own, so that a caller blocked
// in the driver library is answered even while its own thread waits. Nothing a client sends or
// fails to read holds or ends the server: replies that do not fit are dropped.
class DeviceSocketServer
{
public:
    // Trickle: the reply goes out again and again, every trickle interval, and never as the
    // answer (its sequence is not the request's): a driver that only sends stale replies.
    enum class Outcome { Reply, Silent, Vanish, Trickle };
    using Handler = std::function<Outcome(const std::vector<std::uint8_t> &request,
                                          std::vector<std::uint8_t> *reply)>;

    explicit DeviceSocketServer(Handler handler);
    ~DeviceSocketServer();
    DeviceSocketServer(const DeviceSocketServer &) = delete;
    DeviceSocketServer &operator=(const DeviceSocketServer &) = delete;

    // Fails while another server holds path or answers on it; an entry left by a server that
    // died is taken. The entry stays ours until the server stops or vanishes.
    bool listen(const std::string &path, std::string *error);
    void stop();
    bool isServing() const { return serving; }
    int connectionCount() const { return connections; }
    int closedByPeer() const { return closed; }
    // 0 stops every trickle.
    void setTrickleInterval(int ms) { trickleMs = ms; }

private:
    using Clock = std::chrono::steady_clock;
    struct Trickle
    {
        int client;
        std::vector<std::uint8_t> message;
        Clock::time_point next;
    };

    void run();
    int pollTimeoutMs();
    void sendTrickles();
    void dropClient(std::size_t index);
    void serveClient(std::size_t index);
    void shutDown();
    static bool answers(const sockaddr_un &address);

    Handler handler;
    std::string path;
    EntryLock entryLock;
    int listenFd = -1;
    int wakeFd = -1;
    std::vector<int> clients;
    std::vector<Trickle> trickles;
    std::atomic<int> trickleMs = 0;
    std::thread thread;
    std::atomic<bool> serving = false;
    std::atomic<int> connections = 0;
    std::atomic<int> closed = 0;
};
