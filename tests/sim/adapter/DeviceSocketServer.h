#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Serves one device socket (SOCK_SEQPACKET) on a thread of its own, so that a caller blocked
// in the driver library is answered even while its own thread waits.
class DeviceSocketServer
{
public:
    enum class Outcome { Reply, Silent, Vanish };
    using Handler = std::function<Outcome(const std::vector<std::uint8_t> &request,
                                          std::vector<std::uint8_t> *reply)>;

    explicit DeviceSocketServer(Handler handler);
    ~DeviceSocketServer();
    DeviceSocketServer(const DeviceSocketServer &) = delete;
    DeviceSocketServer &operator=(const DeviceSocketServer &) = delete;

    bool listen(const std::string &path, std::string *error);
    void stop();
    bool isServing() const { return serving; }
    int connectionCount() const { return connections; }
    int closedByPeer() const { return closed; }

private:
    void run();
    void serveClient(std::size_t index);
    void shutDown();

    Handler handler;
    std::string path;
    int listenFd = -1;
    int wakeFd = -1;
    std::vector<int> clients;
    std::thread thread;
    std::atomic<bool> serving = false;
    std::atomic<int> connections = 0;
    std::atomic<int> closed = 0;
};
