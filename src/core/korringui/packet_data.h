// The packets of the gateway protocol: the discover request every gateway on the segment answers with its
// address, MAC and name, and the read-configuration request one gateway (picked by its MAC) answers with
// its network settings. The Discover window and the headless front end build requests and parse replies
// here. Replies are untrusted: any length and content gives a result, never an error.
#pragma once

#include "net_struct.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace mirelo::korringui {

inline constexpr quint8 TAG_CMD = 255;    // first byte of every request
inline constexpr quint8 TAG_STATUS = 255; // first byte of every reply
inline constexpr quint8 CMD_DISCOVER_TARGET = 1;
inline constexpr quint8 CMD_RESTART = 2; // part of the protocol; the program never sends it
inline constexpr quint8 CMD_READ_CONFIGURATION = 3;
inline constexpr int DISCOVER_REQUEST_LENGTH = 1;
inline constexpr int DISCOVER_RESPONSE_LENGTH = 36;
inline constexpr int READ_CONFIGURATION_REQUEST_LENGTH = 19;
inline constexpr int READ_CONFIGURATION_RESPONSE_LENGTH = 130;
// The user name and password fields of a read request hold at most this many UTF-8 bytes.
inline constexpr int LOGIN_FIELD_WIDTH = 6;

// The gateway's work mode, indexed by the work_mode byte of a read reply.
inline constexpr std::array<const char*, 5> OPERATION_MODES = {"UDP Client", "TCP Client", "UDP Server",
                                                               "TCP Server", "HTTPD Client"};

// The login a read request carries. It is a secret of the user's: never logged or shown in clear.
struct GatewayLogin {
    QString username;
    QString password;
};

struct DiscoverRequestData {
    static constexpr NetField tag{0, 1};
    static constexpr NetField len{1, 1};
    static constexpr NetField cmd{2, 1};
    static constexpr NetField checksum{3, 1};
};

// Always the four bytes FF 01 01 02.
class DiscoverRequest : public NetStructBig<4> {
public:
    DiscoverRequest();
};

struct DiscoverResponseData {
    static constexpr NetField tag{0, 1};
    static constexpr NetField len{1, 1};
    static constexpr NetField cmd{2, 1};
    static constexpr NetField type{3, 1};
    static constexpr NetField id{4, 1};
    static constexpr NetField ip{5, 4};
    static constexpr NetField mac{9, 6};
    static constexpr NetField version{15, 4};
    static constexpr NetField name{19, 16};
    static constexpr NetField checksum{35, 1};
};

// One gateway's answer to the discover request. Its checksum is not checked.
class DiscoverResponse : public NetStructBig<DISCOVER_RESPONSE_LENGTH> {
public:
    // Parses a piece of a received block (its first 36 bytes); a piece that is shorter or is not a
    // discover response gives no texts.
    explicit DiscoverResponse(const QByteArray& piece);

    // "10.0.0.5"; absent for an invalid response.
    const std::optional<QString>& ip() const { return ip_; }
    // "00:1a:2b:3c:4d:5e"; absent for an invalid response.
    const std::optional<QString>& mac() const { return mac_; }
    // The gateway's name without its zero bytes; absent for an invalid response.
    const std::optional<QString>& name() const { return name_; }

private:
    std::optional<QString> ip_;
    std::optional<QString> mac_;
    std::optional<QString> name_;
};

// The discover responses in one received datagram, which holds one response or several back to back.
// A datagram of any other length (anything else that reached the discovery port) is no answer at all: it
// is dropped whole, with a log line, and never shifts the cuts of the datagrams beside it. Invalid
// responses are left out.
std::vector<DiscoverResponse> discover_responses_in(const QByteArray& datagram);
// The discover responses of several datagrams, each taken on its own, in order.
std::vector<DiscoverResponse> discover_responses_in(const QList<QByteArray>& datagrams);
// Whether a datagram has the length of one or more whole discover responses.
bool holds_whole_discover_responses(const QByteArray& datagram);

struct ReadRequestData {
    static constexpr NetField tag{0, 1};
    static constexpr NetField len{1, 1};
    static constexpr NetField cmd{2, 1};
    static constexpr NetField mac{3, 6};
    static constexpr NetField username{9, LOGIN_FIELD_WIDTH};
    static constexpr NetField password{15, LOGIN_FIELD_WIDTH};
    static constexpr NetField checksum{21, 1};
};

// Asks the gateway with the given MAC address for its network settings.
class ReadRequest : public NetStructBig<22> {
public:
    // `mac` is six pairs of hexadecimal digits separated by ":" (the form DiscoverResponse gives); a user
    // name or password that is absent or empty is replaced by the one of `defaults`. Throws ValueError for
    // a MAC text of another form and for a user name or password of more than 6 UTF-8 bytes; the message
    // never holds the login itself.
    ReadRequest(const QString& mac, const GatewayLogin& defaults,
                const std::optional<QString>& username = std::nullopt,
                const std::optional<QString>& password = std::nullopt);
};

// The six bytes of a MAC text ("00:1a:2b:3c:4d:5e", the colons optional); nothing for any other text.
std::optional<QByteArray> parse_mac(const QString& mac);
// Whether the text fits a login field of a read request (at most 6 bytes in UTF-8).
bool fits_login_field(const QString& text);
// Throws ValueError ("user name longer than 6 bytes", "password longer than 6 bytes") for a login that
// does not fit a read request; the message never holds the login.
void check_gateway_login(const GatewayLogin& login);

struct ReadResponseData {
    static constexpr NetField reserved_00{0, 3};
    static constexpr NetField flags{3, 1};
    static constexpr NetField reserved_01{4, 2};
    static constexpr NetField http_port{6, 2};
    static constexpr NetField reserved_02{8, 1};
    static constexpr NetField static_ip{9, 4};
    static constexpr NetField gateway_ip{13, 4};
    static constexpr NetField subnet_mask{17, 4};
    static constexpr NetField module_name{21, 14};
    static constexpr NetField reserved_03{35, 2};
    static constexpr NetField username{37, LOGIN_FIELD_WIDTH};
    static constexpr NetField password{43, LOGIN_FIELD_WIDTH};
    static constexpr NetField reserved_04{49, 1};
    static constexpr NetField device_id{50, 2};
    static constexpr NetField device_flags{52, 1};
    static constexpr NetField mac{53, 6};
    static constexpr NetField dns_ip{59, 4};
    static constexpr NetField reserved_05{63, 4};
    static constexpr NetField serial_baud{67, 4};
    static constexpr NetField serial_databits{71, 1};
    static constexpr NetField serial_parity{72, 1};
    static constexpr NetField serial_stopbits{73, 1};
    static constexpr NetField reserved_06{74, 5};
    static constexpr NetField local_port{79, 2};
    static constexpr NetField remote_port{81, 2};
    static constexpr NetField hostname{83, 30};
    static constexpr NetField reserved_07{113, 4};
    static constexpr NetField cloud_flags{117, 1};
    static constexpr NetField work_mode{118, 1};
    static constexpr NetField httpd_flags{119, 1};
    static constexpr NetField tcp_con_num{120, 1};
    static constexpr NetField reserved_08{121, 2};
    static constexpr NetField pack_time{123, 1};
    static constexpr NetField time_count{124, 1};
    static constexpr NetField reserved_09{125, 5};

    // Bit 7 of flags set: the gateway has a static IP address.
    static constexpr quint8 FLAG_STATIC_IP = 0x80;
};

// A gateway's reply to a read request: its network settings as display texts.
class ReadResponse : public NetStructLittle<READ_CONFIGURATION_RESPONSE_LENGTH> {
public:
    // Parses a whole received block. An invalid reply keeps every display text absent.
    explicit ReadResponse(const QByteArray& block);

    bool is_valid() const { return is_valid_; }
    // "Static IP" or "DHCP".
    const std::optional<QString>& ip_type() const { return ip_type_; }
    const std::optional<QString>& gateway_ip() const { return gateway_ip_; }
    const std::optional<QString>& subnet_mask() const { return subnet_mask_; }
    const std::optional<QString>& dns_ip() const { return dns_ip_; }
    const std::optional<QString>& local_port() const { return local_port_; }
    const std::optional<QString>& remote_port() const { return remote_port_; }
    const std::optional<QString>& remote_server() const { return remote_server_; }
    // One of OPERATION_MODES.
    const std::optional<QString>& mode() const { return mode_; }

private:
    bool passes_checks(int block_size) const;
    void init_attributes();
    void set_attributes();

    bool is_valid_ = false;
    std::optional<QString> ip_type_;
    std::optional<QString> gateway_ip_;
    std::optional<QString> subnet_mask_;
    std::optional<QString> dns_ip_;
    std::optional<QString> local_port_;
    std::optional<QString> remote_port_;
    std::optional<QString> remote_server_;
    std::optional<QString> mode_;
};

} // namespace mirelo::korringui
