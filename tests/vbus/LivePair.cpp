#include "LivePair.h"

#include "HubSockets.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace HubSockets;

namespace {

constexpr std::size_t MostFrames = 1 << 20;
constexpr char Prefix[] = "1##";
// How long the reader waits for frames still on their way once the sender has stopped.
constexpr auto Straggling = std::chrono::seconds(5);

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

LivePair::LivePair(quint16 port, int periodUs) : periodUs(periodUs), sentAt(MostFrames), heardAt(MostFrames)
{
    readerFd = connectTo(port, "connect:can0\n");
    senderFd = connectTo(port, "connect:can1\n");
}

LivePair::~LivePair()
{
    for (int fd : {readerFd, senderFd}) {
        if (fd >= 0)
            ::close(fd);
    }
}

LivePair::Figures LivePair::measure(int seconds)
{
    for (std::size_t n = 0; n < MostFrames; ++n) {
        sentAt[n] = -1;
        heardAt[n] = 0;
    }
    heardCount = 0;
    startNs = nowNs();
    std::jthread reader([this](std::stop_token stop) { read(stop); });
    std::jthread sender([this, seconds](std::stop_token stop) { send(stop, seconds); });
    sender.join();
    qint64 sent = 0;
    while (sent < qint64(MostFrames) && sentAt[std::size_t(sent)] >= 0)
        ++sent;
    const auto until = std::chrono::steady_clock::now() + Straggling;
    while (heardCount < sent && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    reader.request_stop();
    reader.join();
    return figures(seconds, sent);
}

void LivePair::send(std::stop_token stop, int seconds)
{
    const qint64 endNs = startNs + qint64(seconds) * 1000000000;
    for (std::size_t n = 0; n < MostFrames && !stop.stop_requested(); ++n) {
        const qint64 due = startNs + qint64(n) * periodUs * 1000;
        if (due >= endNs)
            return;
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::max<qint64>(0, due - nowNs())));
        sentAt[n] = nowNs() - startNs;
        const QByteArray frame = "can0:" + QByteArray(Prefix) + QByteArray::number(qulonglong(n), 16).rightJustified(16, '0') + '\n';
        if (!sendAll(senderFd, frame))
            return;
    }
}

void LivePair::read(std::stop_token stop)
{
    QByteArray partial;
    char buffer[65536];
    while (!stop.stop_requested()) {
        pollfd ready{readerFd, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0)
            continue;
        const ssize_t got = ::recv(readerFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0)
            return;
        const qint64 at = nowNs() - startNs;
        partial.append(buffer, got);
        qsizetype from = 0;
        for (qsizetype end; (end = partial.indexOf('\n', from)) >= 0; from = end + 1) {
            const QByteArrayView line = QByteArrayView(partial).sliced(from, end - from);
            if (!line.startsWith(Prefix))
                continue;
            bool ok = false;
            const qulonglong n = line.sliced(sizeof Prefix - 1).toULongLong(&ok, 16);
            if (ok && n < MostFrames && heardAt[n] == 0) {
                heardAt[n] = at;
                ++heardCount;
            }
        }
        partial.remove(0, from);
    }
}

LivePair::Figures LivePair::figures(int seconds, qint64 sent) const
{
    Figures result;
    result.sent = sent;
    result.seconds = seconds;
    std::vector<qint64> latencies;
    std::vector<bool> heardIn(std::size_t(seconds), false);
    for (qint64 n = 0; n < sent; ++n) {
        const qint64 at = heardAt[std::size_t(n)];
        if (at == 0)
            continue;
        latencies.push_back(at - sentAt[std::size_t(n)]);
        const std::size_t second = std::size_t(at / 1000000000);
        if (second < heardIn.size())
            heardIn[second] = true;
    }
    result.heard = qint64(latencies.size());
    result.silentSeconds = int(std::count(heardIn.cbegin(), heardIn.cend(), false));
    if (latencies.empty())
        return result;
    std::sort(latencies.begin(), latencies.end());
    result.medianMs = double(latencies[latencies.size() / 2]) / 1e6;
    result.maxMs = double(latencies.back()) / 1e6;
    return result;
}
