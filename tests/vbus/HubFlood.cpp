#include "HubFlood.h"

#include "HubSockets.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using namespace HubSockets;

HubFlood::HubFlood(quint16 port, int threads, int connectionsEach, qsizetype bytesEach)
    : port(port), connectionsEach(connectionsEach)
{
    // On an interface of its own: what it costs the server to read, not what its listeners do.
    const QByteArray frame = "flood:3##0102030405060708\n";
    block = frame.repeated(qMax<qsizetype>(1, bytesEach / frame.size()));
    for (int n = 0; n < threads; ++n)
        workers.emplace_back([this](std::stop_token stop) { run(stop); });
}

HubFlood::~HubFlood()
{
    for (std::jthread &worker : workers)
        worker.request_stop();
}

void HubFlood::run(std::stop_token stop)
{
    // A send that the hub neither reads nor refuses must not hold the run's end.
    const timeval patience{1, 0};
    std::vector<int> open;
    while (!stop.stop_requested()) {
        for (int n = 0; n < connectionsEach && !stop.stop_requested(); ++n) {
            const int fd = connectTo(port);
            if (fd < 0)
                continue;
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
            ++connected;
            sendAll(fd, block);
            open.push_back(fd);
        }
        for (int fd : open)
            ::close(fd);
        open.clear();
    }
}
