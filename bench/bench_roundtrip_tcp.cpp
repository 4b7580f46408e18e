// Round-trip time of the TCP/IP device link: a command written, its answer polled until complete, against
// a responder on 127.0.0.1 that answers "OK\r" at once. Prints the median and the 95th percentile.
#include "bench_support.h"
#include "device/device_tcpip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int ROUND_TRIPS = 1000;

// Accepts one connection and answers every carriage return with "OK\r" until the link closes.
class Responder {
public:
    // Binds to loopback with port zero, since the value-initialised address leaves sin_port at 0,
    // so the kernel picks a free port; getsockname then reads that port back. Any failed step ends
    // the program. The thread starts last, once listener_ and port_ are set.
    Responder() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            std::perror("responder");
            std::exit(1);
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The join waits until serve returns, which happens only when accept fails or the peer closes
    // the link.
    ~Responder() {
        thread_.join();
        ::close(listener_);
    }
    quint16 port() const { return port_; }

private:
    void serve() {
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) {
            return;
        }
        // Without TCP_NODELAY, the short "OK\r" replies could be held back to be coalesced, adding
        // delay to every measured round trip.
        const int on = 1;
        ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char buffer[256];
        for (;;) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            for (ssize_t i = 0; i < got; ++i) {
                // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising
                // SIGPIPE. The break leaves only the byte loop; the next recv then sees the closed
                // link.
                if (buffer[i] == '\r' && ::send(connection, "OK\r", 3, MSG_NOSIGNAL) != 3) {
                    break;
                }
            }
        }
        ::close(connection);
    }

    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Responder responder;
    mirelo::TcpIpDevice device(QStringLiteral("127.0.0.1:%1").arg(responder.port()), QString(),
                               QStringLiteral("tcpc"), nullptr, [](const QString&) {});
    std::vector<double> times;
    times.reserve(ROUND_TRIPS);
    QElapsedTimer clock;
    for (int trip = 0; trip < ROUND_TRIPS; ++trip) {
        clock.start();
        device.write(QStringLiteral("AT\r"));
        QByteArray answer;
        // Three bytes is the length of "OK\r"; the content is not checked. The pause happens only
        // while the answer is incomplete. For example, a first read of "OK" pauses 100 µs before
        // the "\r" is read.
        while (answer.size() < 3) {
            answer.append(device.read());
            if (answer.size() < 3) {
                QThread::usleep(100);
            }
            // Checked after every read, so a silent responder ends the run with exit code 1
            // instead of hanging.
            if (clock.elapsed() > 5000) {
                std::fprintf(stderr, "no answer within 5 s\n");
                return 1;
            }
        }
        // Nanoseconds divided by 1e6 keep sub-millisecond precision, so 85,000 ns becomes 0.085
        // ms.
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    device.close();
    std::printf("tcp_roundtrip_median: %.3f ms\n", mirelo::bench::percentile(times, 0.5));
    std::printf("tcp_roundtrip_p95: %.3f ms\n", mirelo::bench::percentile(times, 0.95));
    return 0;
}
