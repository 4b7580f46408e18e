#include "private_network.h"

#include <QFile>

#ifdef Q_OS_LINUX
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace mirelo::test {

#ifdef Q_OS_LINUX

namespace {

bool in_private_network = false;

QString system_error(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// A datagram socket for the interface and route requests; closed when it goes.
class ControlSocket {
public:
    ControlSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~ControlSocket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

sockaddr_in ipv4(in_addr_t address) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = address;
    return in;
}

} // namespace

std::optional<QString> enter_private_network() {
    if (::unshare(CLONE_NEWNET) != 0) {
        return system_error("cannot create a network namespace");
    }
    in_private_network = true;
    const ControlSocket control;
    if (control.fd() < 0) {
        return system_error("socket");
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (::ioctl(control.fd(), SIOCGIFFLAGS, &request) != 0) {
        return system_error("reading the loopback flags");
    }
    request.ifr_flags = short(request.ifr_flags | IFF_UP);
    if (::ioctl(control.fd(), SIOCSIFFLAGS, &request) != 0) {
        return system_error("bringing loopback up");
    }
    return std::nullopt;
}

std::optional<QString> route_to_nowhere(const QString& subnet) {
    if (!in_private_network) {
        return QStringLiteral("not in a private network");
    }
    const QStringList parts = subnet.split(QLatin1Char('/'));
    bool ok = parts.size() == 2;
    const int prefix = ok ? parts[1].toInt(&ok) : 0;
    in_addr network{};
    if (!ok || prefix < 0 || prefix > 32 ||
        ::inet_pton(AF_INET, parts[0].toLatin1().constData(), &network) != 1) {
        return QStringLiteral("not an IPv4 subnet: %1").arg(subnet);
    }
    const in_addr_t mask = prefix == 0 ? 0 : htonl(~((1u << (32 - prefix)) - 1u) & 0xffffffffu);
    rtentry route{};
    const sockaddr_in destination = ipv4(network.s_addr & mask);
    const sockaddr_in genmask = ipv4(mask);
    std::memcpy(&route.rt_dst, &destination, sizeof destination);
    std::memcpy(&route.rt_genmask, &genmask, sizeof genmask);
    route.rt_flags = RTF_UP;
    char device[] = "lo";
    route.rt_dev = device;
    const ControlSocket control;
    if (control.fd() < 0 || ::ioctl(control.fd(), SIOCADDRT, &route) != 0) {
        return system_error("adding the route");
    }
    return std::nullopt;
}

std::optional<QString> set_connect_retries(int retries) {
    if (!in_private_network) {
        return QStringLiteral("not in a private network");
    }
    QFile file(QStringLiteral("/proc/sys/net/ipv4/tcp_syn_retries"));
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(retries) + '\n') < 0 ||
        !file.flush()) {
        return QStringLiteral("cannot set the connect retries: %1").arg(file.errorString());
    }
    return std::nullopt;
}

#else

std::optional<QString> enter_private_network() {
    return QStringLiteral("private networks need Linux");
}

std::optional<QString> route_to_nowhere(const QString&) {
    return QStringLiteral("private networks need Linux");
}

std::optional<QString> set_connect_retries(int) {
    return QStringLiteral("private networks need Linux");
}

#endif

} // namespace mirelo::test
