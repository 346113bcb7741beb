// Quillon's reply blocks: a driver of the input's making answers every request of every export.
// The input is a list of records, [flags][length][length bytes]: flag 1 makes the record the
// answer (the request's sequence followed by the bytes), otherwise the bytes go out as they
// are, a stale or broken reply, and the next record follows for the same request; flag 2 makes
// the driver vanish after it. When the records run out the driver closes the connection, so no
// call waits for its time limit.
#include "FuzzInput.h"

#include "Quillon.h"
#include "QuillonDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace QuillonDevice;

// Serves the device entry on a thread of its own; one connection at a time, answered from the
// records of the input being run.
class HostileDriver
{
public:
    bool listen(const std::string &path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            return false;
        std::strcpy(address.sun_path, path.c_str());
        listenFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(listenFd, 4) != 0)
            return false;
        std::thread([this] { serve(); }).detach();
        return true;
    }

    void setInput(const std::uint8_t *data, std::size_t size)
    {
        const std::lock_guard guard(lock);
        input = FuzzInput(data, size);
    }

private:
    void serve()
    {
        for (;;) {
            const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            serveClient(client);
            ::close(client);
        }
    }

    // Returns when the records run out, the driver vanishes or the caller closes.
    void serveClient(int client)
    {
        std::uint8_t request[maxMessage];
        for (;;) {
            const ssize_t got = ::recv(client, request, sizeof request, 0);
            if (got < ssize_t(sizeof(RequestHeader)))
                return;
            RequestHeader header;
            std::memcpy(&header, request, sizeof header);
            if (!answer(client, header.sequence))
                return;
        }
    }

    bool answer(int client, std::uint32_t sequence)
    {
        const std::lock_guard guard(lock);
        for (;;) {
            if (input.atEnd())
                return false;
            const std::uint8_t flags = input.byte();
            const std::size_t length = input.byte();
            std::vector<std::uint8_t> reply;
            if (flags & 1)
                reply.insert(reply.end(), reinterpret_cast<const std::uint8_t *>(&sequence),
                             reinterpret_cast<const std::uint8_t *>(&sequence) + sizeof sequence);
            for (std::size_t i = 0; i < length && !input.atEnd(); ++i)
                reply.push_back(input.byte());
            reply.resize(std::min<std::size_t>(reply.size(), maxMessage));
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (flags & 2)
                return false;
            if (flags & 1)
                return true;
        }
    }

    int listenFd = -1;
    std::mutex lock;
    FuzzInput input{nullptr, 0};
};

HostileDriver *driver = nullptr;

void setUp()
{
    char root[] = "/tmp/fuzz_quillon.XXXXXX";
    if (!::mkdtemp(root)) {
        std::perror("fuzz_quillon");
        std::exit(1);
    }
    const std::string classDirectory = std::string(root) + '/' + interfaceClass;
    ::mkdir(classDirectory.c_str(), 0700);
    ::setenv(rootVariable, root, 1);
    driver = new HostileDriver;
    if (!driver->listen(classDirectory + "/adapter0")) {
        std::perror("fuzz_quillon: device entry");
        std::exit(1);
    }
    // The library's diagnostic lines would drown the run's own output.
    if (!std::getenv("FUZZ_QUILLON_VERBOSE"))
        std::freopen("/dev/null", "w", stdout);
}

void callEveryExport(FuzzInput &choices)
{
    std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    WriteDatagram(choices.u16(), int(choices.u32()), choices.byte(), choices.byte(), data);
    int identifier = 0, version = 0, number = 0, a = 0, b = 0, c = 0;
    std::uint8_t type = 0, length = 0, status[6] = {};
    ReadDatagram(0, &identifier, &type, &length, data);
    RequestDriverVersion(&version);
    const int code[4] = {1, 2, 3, 4}, mask[4] = {5, 6, 7, 8};
    SetHwFilter(0, 1, 1, code, mask);
    int codeOut[4] = {}, maskOut[4] = {};
    ReadHwFilter(0, &number, codeOut, maskOut);
    SetSwFilter(0, 1, 2, 3, 1);
    ReadStatus(0, &status[0], &status[1], &status[2], &status[3], &status[4], &status[5]);
    ReadConfig(&a, &b, &c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!driver)
        setUp();
    // The first bytes choose the calls' own arguments; the rest is the driver's.
    const std::size_t argumentBytes = std::min<std::size_t>(size, 8);
    FuzzInput choices(data, argumentBytes);
    driver->setInput(data + argumentBytes, size - argumentBytes);
    SetNumberofChannels(choices.byte() % 4);
    if (InitializeDriver(0x220, 0x80, 250000) == ERR_NONE || choices.byte() & 1)
        callEveryExport(choices);
    CloseCANDriver();
    driver->setInput(nullptr, 0); // the driver may still be answering a call that gave up
    return 0;
}
