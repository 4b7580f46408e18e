// Time of a group read by the command engine against a device that answers at once: 500 read commands in
// ten groups over a pseudo-terminal (SerialDevice) and over TCP on 127.0.0.1 (TcpIpDevice). Each command
// costs at least the flush pause, one polling interval and its command wait (the protocol floor); the
// figures are the total time and its ratio to that floor. The final "ratio" line is the worse link.
#include "model/module_data.h"
#include "device/device.h"
#include "device/device_tcpip.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

using namespace mirelo;

namespace {

// GROUPS times ITEMS_PER_GROUP gives the 500 item reads; read_all computes the command count the
// same way, so changing either constant changes the floor in report.
constexpr int GROUPS = 10;
constexpr int ITEMS_PER_GROUP = 50;

// Answers every command ending in a carriage return with "+P=1\r" at once, until told to stop.
void respond(int fd, const std::atomic<bool>& run) {
    // The 20 ms poll timeout makes the loop recheck run at least that often, so it stops soon
    // after run is cleared; a read of zero or an error means the peer closed, and the thread ends.
    while (run) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) {
            continue;
        }
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            return;
        }
        // Each carriage return in a chunk gets one answer, so two commands arriving in one read
        // both get answered, and a command split over two reads is answered when its '\r' arrives.
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\r' && ::write(fd, "+P=1\r", 5) != 5) {
                return;
            }
        }
    }
}

// One setup read plus fifty items per group; read commands are numbered across groups, so group 2,
// item 3 sends "AT+P103?\r", and each response pattern matches the responder's fixed "+P=1\r".
std::unique_ptr<ModuleData> configuration() {
    auto module = std::make_unique<ModuleData>(QStringLiteral("bench"), QStringLiteral("bench"));
    CommandOptions setup;
    setup.cmd = QStringLiteral("SETUP\r");
    setup.response = QStringLiteral("\\+P=");
    module->add_setup_read_on_cmd(setup);
    for (int g = 0; g < GROUPS; ++g) {
        Group& group = module->add_group(QStringLiteral("g%1").arg(g), QStringLiteral("G%1").arg(g),
                                         QStringLiteral("s%1").arg(g));
        for (int i = 0; i < ITEMS_PER_GROUP; ++i) {
            CommandOptions read;
            read.cmd = QStringLiteral("AT+P%1?\r").arg(g * ITEMS_PER_GROUP + i);
            read.response = QStringLiteral("\\+P=\\d+\\r");
            WidgetOptions widget;
            widget.label = QStringLiteral("p%1").arg(i);
            widget.widget = QStringLiteral("LINEEDIT");
            group.add_config_item(read).add_widget(widget);
        }
    }
    return module;
}

struct Figures {
    double total_ms = 0;
    int commands = 0;
    bool passed = false;
};

// Groups are read one after another and all of them run even after a failure; passed stays true
// only if no group was fatal and every group passed.
Figures read_all(ModuleData& module, Device& device) {
    Figures f;
    QElapsedTimer timer;
    timer.start();
    f.passed = true;
    for (const auto& group : module.get_groups()) {
        const GroupReadResult read = module.run_group_read_cmds(*group, device);
        f.passed = f.passed && !read.fatal && read.passed;
    }
    f.total_ms = double(timer.nsecsElapsed()) / 1e6;
    // Setup reads are counted with the items, so with one setup command the floor covers 501
    // commands.
    f.commands = GROUPS * ITEMS_PER_GROUP + int(module.setup_read_on_cmds.size());
    return f;
}

double report(const char* link, const Figures& f) {
    // Per command the floor is the flush wait plus one response wait plus the default command
    // wait; a ratio of 1.0 means the engine added nothing above it.
    const double floor_ms =
        f.commands * double(DEVICE_FLUSH_WAIT_MS + READ_RESPONSE_WAIT_MS + CMD_WAIT_MS_DEFAULT);
    const double ratio = f.total_ms / floor_ms;
    std::printf("engine_read_%s_commands: %d commands\n", link, f.commands);
    std::printf("engine_read_%s_total: %.1f ms\n", link, f.total_ms);
    std::printf("engine_read_%s_per_command: %.3f ms\n", link, f.total_ms / f.commands);
    std::printf("engine_read_%s_floor: %.1f ms\n", link, floor_ms);
    std::printf("engine_read_%s_ratio: %.3f\n", link, ratio);
    // A failed read adds this line, but the ratio is still returned and counts toward the final
    // figure.
    if (!f.passed) {
        std::printf("engine_read_%s_failed: 1 reads\n", link);
    }
    return ratio;
}

double bench_pty() {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    // cfmakeraw turns off echo and carriage-return translation on the slave, so the responder sees
    // the commands' '\r' bytes as sent.
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    std::atomic<bool> run{true};
    // The thread holds run by reference, so run must outlive it; the join below comes before run
    // goes out of scope.
    std::thread responder(respond, master, std::cref(run));
    Figures f;
    {
        std::unique_ptr<Device> device = Device::open_serial(QString::fromLocal8Bit(name), "115200,8,N,1");
        auto module = configuration();
        f = read_all(*module, *device);
        device->close();
    }
    run = false;
    responder.join();
    ::close(master);
    ::close(slave);
    return report("pty", f);
}

double bench_tcp() {
    // The address is zeroed, so its port is 0 and the kernel picks a free port; getsockname then
    // reads that port back for the link's address.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::perror("listen");
        std::exit(1);
    }
    auto link =
        std::make_unique<TcpIpDevice>(QStringLiteral("127.0.0.1:%1").arg(ntohs(address.sin_port)), QString(),
                                      QStringLiteral("tcpc"), nullptr, [](const QString&) {});
    // accept blocks until a connection arrives on the listener.
    const int connection = ::accept(listener, nullptr, nullptr);
    // TCP_NODELAY on the responder's socket sends each short answer at once instead of holding it
    // back under Nagle's algorithm.
    const int on = 1;
    ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::atomic<bool> run{true};
    std::thread responder(respond, connection, std::cref(run));
    Figures f;
    {
        // The Device takes ownership of the link through the move.
        Device device(std::move(link), LinkKind::TcpIp);
        auto module = configuration();
        f = read_all(*module, device);
        device.close();
    }
    run = false;
    responder.join();
    ::close(connection);
    ::close(listener);
    return report("tcp", f);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double pty = bench_pty();
    const double tcp = bench_tcp();
    // The larger of the two ratios, that is, the link farther above its floor.
    std::printf("ratio: %.3f\n", std::max(pty, tcp));
    return 0;
}
