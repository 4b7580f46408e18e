// Round-trip time of the serial link: a responder on the master side of a pseudo-terminal answers "OK\r"
// to every command ending in "\r"; the program writes a command and polls Device::read about every
// 0.5 ms until the answer is complete, as the command engine would with a shorter pause.
#include "bench_support.h"
#include "device/device.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ROUND_TRIPS = 1000;

// Answers each "\r"-terminated command at once until told to stop.
void respond(int master, const std::atomic<bool>& run) {
    while (run) {
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, 20) <= 0) {
            continue;
        }
        char buffer[256];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) {
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\r' && ::write(master, "OK\r", 3) != 3) {
                return;
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);

    std::atomic<bool> run{true};
    std::thread responder(respond, master, std::cref(run));
    std::vector<double> times_ms;
    times_ms.reserve(ROUND_TRIPS);
    {
        std::unique_ptr<mirelo::Device> device =
            mirelo::Device::open_serial(QString::fromLocal8Bit(name), "115200,8,N,1");
        QElapsedTimer timer;
        for (int i = 0; i < ROUND_TRIPS; ++i) {
            QByteArray answer;
            timer.start();
            device->write("AT\r");
            while (!answer.endsWith("OK\r") && timer.elapsed() < 5000) {
                answer += device->read();
                if (!answer.endsWith("OK\r")) {
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                }
            }
            if (answer != "OK\r") {
                std::fprintf(stderr, "round trip %d got no answer\n", i);
                run = false;
                responder.join();
                return 1;
            }
            times_ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
        device->close();
    }
    run = false;
    responder.join();
    ::close(master);
    ::close(slave);

    std::printf("serial_roundtrip_median: %.3f ms\n", mirelo::bench::percentile(times_ms, 0.5));
    std::printf("serial_roundtrip_p95: %.3f ms\n", mirelo::bench::percentile(times_ms, 0.95));
    return 0;
}
