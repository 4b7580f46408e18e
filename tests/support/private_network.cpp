/*
 * Test helpers that move the test into a network namespace of its own and build a small network
 * there: loopback brought up, veth pairs and alias addresses with IPv4 prefixes, a subnet routed
 * onto loopback, and the TCP SYN retry count. enter_private_network must succeed first; it sets
 * the file-wide flag that each of the other public helpers checks before touching anything.
 * Interface settings go through ioctl calls on a short-lived ControlSocket, while the veth pair is
 * created with a netlink RTM_NEWLINK message that NetlinkRequest assembles. Each helper returns
 * nullopt on success or a message naming the failed step with the system's error text.
 */
#include "private_network.h"

#include <QFile>
#include <QStringList>

#ifdef Q_OS_LINUX
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/veth.h>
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

// Set by enter_private_network as soon as the namespace exists, even if loopback then fails, and
// never cleared.
bool in_private_network = false;

// Reads errno at the time of the call, so it must run right after the failing system call.
QString system_error(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// A datagram socket for the interface and route requests; closed when it goes.
class ControlSocket {
public:
    // A failed socket leaves fd_ negative; callers check fd() before use and the destructor skips
    // closing it.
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

// A netlink request built attribute by attribute, nested attributes included.
class NetlinkRequest {
public:
    // The header's nlmsg_len doubles as the write cursor: it starts at NLMSG_LENGTH(0), just past
    // the header, and every append moves it forward.
    NetlinkRequest(quint16 type, quint16 flags) {
        auto* header = reinterpret_cast<nlmsghdr*>(buffer_.data());
        header->nlmsg_len = NLMSG_LENGTH(0);
        header->nlmsg_type = type;
        header->nlmsg_flags = flags;
        header->nlmsg_seq = 1;
    }
    template <typename T> void add_struct(const T& value) { append(&value, sizeof value); }
    void add_attribute(quint16 type, const void* data, std::size_t size) {
        rtattr attribute{};
        attribute.rta_type = type;
        // rta_len counts header and payload without padding; for the text "veth" (5 bytes with its
        // terminator) it is 4 + 5 = 9, then pad moves the cursor on to 12.
        attribute.rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
        const std::size_t start = length();
        append(&attribute, sizeof attribute);
        append(data, size);
        pad(start);
    }
    void add_text(quint16 type, const QByteArray& text) {
        // The + 1 sends the terminating zero that QByteArray keeps after its data, as netlink name
        // attributes expect.
        add_attribute(type, text.constData(), std::size_t(text.size()) + 1);
    }
    // Opens a nested attribute; close it with end_nest(returned offset).
    std::size_t begin_nest(quint16 type) {
        // The header goes in with length 0; end_nest later writes the true length once the nested
        // attributes have been added.
        const std::size_t start = length();
        rtattr attribute{};
        attribute.rta_type = type;
        append(&attribute, sizeof attribute);
        return start;
    }
    void end_nest(std::size_t start) {
        auto* attribute = reinterpret_cast<rtattr*>(buffer_.data() + start);
        // Covers everything from the nest's header to the current end, inner padding included.
        attribute->rta_len = static_cast<unsigned short>(length() - start);
    }
    const char* data() const { return buffer_.data(); }
    std::size_t length() const { return reinterpret_cast<const nlmsghdr*>(buffer_.data())->nlmsg_len; }

private:
    void append(const void* data, std::size_t size) {
        const std::size_t at = length();
        // Leaves RTA_ALIGNTO bytes spare so the padding after this append also stays inside the
        // 1024-byte buffer.
        Q_ASSERT(at + size + RTA_ALIGNTO <= buffer_.size());
        std::memcpy(buffer_.data() + at, data, size);
        reinterpret_cast<nlmsghdr*>(buffer_.data())->nlmsg_len = static_cast<quint32>(at + size);
    }
    void pad(std::size_t start) {
        const std::size_t aligned = start + RTA_ALIGN(length() - start);
        reinterpret_cast<nlmsghdr*>(buffer_.data())->nlmsg_len = static_cast<quint32>(aligned);
    }

    std::array<char, 1024> buffer_{};
};

std::optional<QString> create_veth(const QByteArray& name_a, const QByteArray& name_b) {
    // NLM_F_EXCL makes the request fail if the name exists; NLM_F_ACK asks for an NLMSG_ERROR
    // answer even on success, which the receive below waits for.
    NetlinkRequest request(RTM_NEWLINK, NLM_F_REQUEST | NLM_F_CREATE | NLM_F_EXCL | NLM_F_ACK);
    request.add_struct(ifinfomsg{});
    request.add_text(IFLA_IFNAME, name_a);
    // Nesting: LINKINFO holds the kind "veth" and INFO_DATA, which holds the PEER with its own
    // ifinfomsg and the second name; nests close innermost first.
    const std::size_t link_info = request.begin_nest(IFLA_LINKINFO);
    request.add_text(IFLA_INFO_KIND, QByteArrayLiteral("veth"));
    const std::size_t info_data = request.begin_nest(IFLA_INFO_DATA);
    const std::size_t peer = request.begin_nest(VETH_INFO_PEER);
    request.add_struct(ifinfomsg{});
    request.add_text(IFLA_IFNAME, name_b);
    request.end_nest(peer);
    request.end_nest(info_data);
    request.end_nest(link_info);

    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        return system_error("netlink socket");
    }
    std::optional<QString> failure;
    if (::send(fd, request.data(), request.length(), 0) < 0) {
        failure = system_error("sending the veth request");
    } else {
        std::array<char, 1024> answer{};
        const ssize_t got = ::recv(fd, answer.data(), answer.size(), 0);
        const auto* header = reinterpret_cast<const nlmsghdr*>(answer.data());
        // An answer too short for an nlmsgerr, or of another type, is treated as no answer at all.
        if (got < ssize_t(NLMSG_LENGTH(sizeof(nlmsgerr))) || header->nlmsg_type != NLMSG_ERROR) {
            failure = QStringLiteral("no answer to the veth request");
        } else if (const int error = static_cast<const nlmsgerr*>(NLMSG_DATA(header))->error; error != 0) {
            // Netlink reports a negated errno, so it is flipped back for strerror in system_error.
            errno = -error;
            failure = system_error("creating the veth pair");
        }
    }
    ::close(fd);
    return failure;
}

// Gives the interface an IPv4 address with its prefix ("10.77.0.1/24") and brings it up.
std::optional<QString> configure_interface(const ControlSocket& control, const QByteArray& name,
                                           const QString& address) {
    const QStringList parts = address.split(QLatin1Char('/'));
    bool ok = parts.size() == 2;
    const int prefix = ok ? parts[1].toInt(&ok) : 0;
    in_addr host{};
    // Prefixes 1 to 30 only, and the address part must parse as dotted IPv4.
    if (!ok || prefix <= 0 || prefix > 30 ||
        ::inet_pton(AF_INET, parts[0].toLatin1().constData(), &host) != 1) {
        return QStringLiteral("not an IPv4 address with prefix: %1").arg(address);
    }
    ifreq request{};
    // The zero-initialised request plus a copy of at most IFNAMSIZ - 1 bytes keeps the name
    // zero-terminated.
    std::strncpy(request.ifr_name, name.constData(), IFNAMSIZ - 1);
    sockaddr_in in = ipv4(host.s_addr);
    std::memcpy(&request.ifr_addr, &in, sizeof in);
    if (::ioctl(control.fd(), SIOCSIFADDR, &request) != 0) {
        return system_error("setting the interface address");
    }
    in = ipv4(htonl(~((1u << (32 - prefix)) - 1u) & 0xffffffffu));
    std::memcpy(&request.ifr_netmask, &in, sizeof in);
    if (::ioctl(control.fd(), SIOCSIFNETMASK, &request) != 0) {
        return system_error("setting the interface netmask");
    }
    // Flags are read first so that adding IFF_UP keeps every flag already set.
    if (::ioctl(control.fd(), SIOCGIFFLAGS, &request) != 0) {
        return system_error("reading the interface flags");
    }
    request.ifr_flags = short(request.ifr_flags | IFF_UP);
    if (::ioctl(control.fd(), SIOCSIFFLAGS, &request) != 0) {
        return system_error("bringing the interface up");
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> enter_private_network() {
    // A fresh namespace has only a loopback interface and it starts down, so it is brought up
    // below.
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
    // Prefix 0 is mapped straight to mask 0 because shifting a 32-bit value by 32 is undefined in
    // C++.
    const in_addr_t mask = prefix == 0 ? 0 : htonl(~((1u << (32 - prefix)) - 1u) & 0xffffffffu);
    rtentry route{};
    const sockaddr_in destination = ipv4(network.s_addr & mask);
    const sockaddr_in genmask = ipv4(mask);
    std::memcpy(&route.rt_dst, &destination, sizeof destination);
    std::memcpy(&route.rt_genmask, &genmask, sizeof genmask);
    // No gateway flag: the route points the subnet directly at the loopback device named below.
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
    // A write error, or a failed open or flush, each give the same message with the file's error
    // text.
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(retries) + '\n') < 0 ||
        !file.flush()) {
        return QStringLiteral("cannot set the connect retries: %1").arg(file.errorString());
    }
    return std::nullopt;
}

std::optional<QString> add_veth_pair(const QString& name_a, const QString& address_a, const QString& name_b,
                                     const QString& address_b) {
    if (!in_private_network) {
        return QStringLiteral("not in a private network");
    }
    // Both ends are created before either is configured, so a failed creation leaves no address
    // set.
    if (auto failure = create_veth(name_a.toLatin1(), name_b.toLatin1())) {
        return failure;
    }
    const ControlSocket control;
    if (control.fd() < 0) {
        return system_error("socket");
    }
    if (auto failure = configure_interface(control, name_a.toLatin1(), address_a)) {
        return failure;
    }
    return configure_interface(control, name_b.toLatin1(), address_b);
}

std::optional<QString> add_address(const QString& name, int alias, const QString& address) {
    if (!in_private_network) {
        return QStringLiteral("not in a private network");
    }
    const ControlSocket control;
    if (control.fd() < 0) {
        return system_error("socket");
    }
    // The interface name becomes name:alias, e.g. "veth0" and 2 give "veth0:2", which receives its
    // own address and netmask.
    return configure_interface(control, QStringLiteral("%1:%2").arg(name).arg(alias).toLatin1(), address);
}

#else

// Every helper here returns the same message, so a caller can report it and skip the test.
std::optional<QString> enter_private_network() {
    return QStringLiteral("private networks need Linux");
}

std::optional<QString> route_to_nowhere(const QString&) {
    return QStringLiteral("private networks need Linux");
}

std::optional<QString> set_connect_retries(int) {
    return QStringLiteral("private networks need Linux");
}

std::optional<QString> add_veth_pair(const QString&, const QString&, const QString&, const QString&) {
    return QStringLiteral("private networks need Linux");
}

std::optional<QString> add_address(const QString&, int, const QString&) {
    return QStringLiteral("private networks need Linux");
}

#endif

} // namespace mirelo::test
