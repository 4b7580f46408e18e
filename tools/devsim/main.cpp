// mirelo-devsim: plays a device of the demo families (modules/README.md) over a pseudo-terminal, TCP or
// UDP, with fault injection and a record of every command received; or the discovery gateways of a file.
// Used by tests, benchmarks and demos.
#include "command_record.h"
#include "device_state.h"
#include "endpoint.h"
#include "gateway_channel.h"
#include "gateway_profile.h"
#include "gateway_responder.h"
#include "protocol_engine.h"
#include "pty_channel.h" // empty on Windows, which has no pseudo-terminals
#include "sim_session.h"
#include "tcp_client_channel.h"
#include "tcp_server_channel.h"
#include "udp_channel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace mirelo::devsim;

namespace {

#ifdef Q_OS_WIN
// LINK_KINDS and DEFAULT_LINK feed the help text and the default value of --link; the Windows pair
// leaves out pty and makes tcp-server the default, matching the #ifndef around PtyChannel in
// make_channel.
const char LINK_KINDS[] = "tcp-server, tcp-client, udp-server or udp-client";
const char DEFAULT_LINK[] = "tcp-server";
#else
const char LINK_KINDS[] = "pty, tcp-server, tcp-client, udp-server or udp-client";
const char DEFAULT_LINK[] = "pty";
#endif

// Passed to the parser as the application description, so it is what --help prints; each behaviour
// it promises (defaults, the --save rule, the gateway file fields) must stay in step with the
// option handling in main and in the classes it builds.
const char* const DESCRIPTION = R"(Plays a Quarlen device of the demo families for the configuration tool.

The first line on standard output says where to reach the device: the path of the
pseudo-terminal (link pty) or the address and port (TCP and UDP; port 0 picks a free
port and the line shows the one bound). The device then serves until it is stopped
or drops its link on purpose.

Families and variants:
  pe20   PE-20 pager encoder, variants TX1 (dfvn 12) and TX2 (dfvn 14)
  4471   4471 transmitter, variants 30 and 31 (the dfvn)

Links:
  pty         a pseudo-terminal in raw mode without echo (a serial port; not on
              Windows, where the default link is tcp-server)
  tcp-server  listens on --listen (default 127.0.0.1:0); one connection at a time
  tcp-client  connects to --connect, again after every disconnection
  udp-server  bound to --listen; answers the sender of the last datagram
  udp-client  bound to --listen; sends to --connect

State: the stored configuration starts from the built-in defaults, or from --state
when that file exists; with --save every store command (AT&W, +SAVE, AT&F, +CFG=1)
writes it back. Writes change the working configuration; a restart (ATZ, +RST)
brings back the stored one.

Gateways: with --gateways FILE the simulator plays the discovery gateways listed
in FILE instead of a device, on a UDP socket bound to --listen (0.0.0.0:PORT to
hear broadcasts; the program's discovery port is 1500). The file is a JSON object:
  {"username": "gamut", "password": "gamut", "one_block": false,
   "gateways": [{"name": "GW-1", "mac": "00:1a:2b:3c:4d:01", "ip": "10.0.0.5",
                 "static_ip": true, "gateway_ip": "10.0.0.1",
                 "subnet_mask": "255.255.255.0", "dns_ip": "10.0.0.1",
                 "local_port": 8234, "remote_port": 1500, "remote_server": "srv",
                 "work_mode": 3, "baud": 9600, "databits": 8, "parity": 1,
                 "stopbits": 1, "answer_twice": false, "discover_delay_ms": 0,
                 "stray_after": "", "reply": "valid"}]}
Only name, mac and ip are required. Every gateway answers a discover request;
one with "answer_twice" answers it twice, one with "discover_delay_ms" that much
later; "one_block" sends all answers that are not late in one datagram; a
"stray_after" of hexadecimal bytes follows the gateway's answer as a datagram of
its own. A read-configuration request is answered by the gateway with its MAC
when the login (the gateway's own, else the file's, else gamut) is right; its
"reply" is valid, wrong-length, bad-databits, bad-work-mode or bad-checksum.
--record then records every datagram received.

Faults: --silent, --delay, --split, --garbage, --drop-after, --noise, --refuse and
--stores can be combined; the device still acts on every command it receives except
the refused ones.)";

// Only the two-character sequences backslash-r and backslash-n are turned into CR and LF; any
// other backslash is kept as typed. For example, the --hello text HELLO\r\n becomes HELLO followed
// by the bytes CR and LF.
QByteArray unescape(const QString& text) {
    QByteArray out = text.toLatin1();
    out.replace("\\r", "\r");
    out.replace("\\n", "\n");
    return out;
}

// An option that is not given counts as 0, so every numeric fault is off by default and --delay=0
// means the same as no --delay. A value that does not parse, or is negative (abc, -5), throws
// invalid_argument, which main catches and turns into exit code 2.
int non_negative(const QCommandLineParser& parser, const QString& name) {
    if (!parser.isSet(name)) {
        return 0;
    }
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < 0) {
        throw std::invalid_argument("--" + name.toStdString() + " takes a whole number of 0 or more");
    }
    return value;
}

// The remote lambda is only called by the two client links, so --connect is required there and
// ignored by the server links. --hello reaches only the client links; udp-server gets no fixed
// peer and answers whoever sent last. --listen is parsed before the link is chosen, for every link
// including pty. Any other link name throws, and so does "pty" on Windows.
std::unique_ptr<Channel> make_channel(const QCommandLineParser& parser) {
    const QString link = parser.value(QStringLiteral("link"));
    const QByteArray hello = unescape(parser.value(QStringLiteral("hello")));
    const Endpoint local = parse_endpoint(parser.value(QStringLiteral("listen")));
    const auto remote = [&parser]() {
        if (!parser.isSet(QStringLiteral("connect"))) {
            throw std::invalid_argument("this link needs --connect host:port");
        }
        return parse_endpoint(parser.value(QStringLiteral("connect")));
    };
#ifndef Q_OS_WIN
    if (link == QLatin1String("pty")) {
        return std::make_unique<PtyChannel>();
    }
#endif
    if (link == QLatin1String("tcp-server")) {
        return std::make_unique<TcpServerChannel>(local);
    }
    if (link == QLatin1String("tcp-client")) {
        return std::make_unique<TcpClientChannel>(remote(), hello);
    }
    if (link == QLatin1String("udp-server")) {
        return std::make_unique<UdpChannel>(local, std::nullopt, QByteArray());
    }
    if (link == QLatin1String("udp-client")) {
        return std::make_unique<UdpChannel>(local, remote(), hello);
    }
    throw std::invalid_argument("unknown link: " + link.toStdString());
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves the previous state file intact. Failures are reported on stderr but do not stop the
// device, because this runs from the on_stored callback while the device is serving.
void save_state(const DeviceState& state, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "mirelo-devsim: cannot write %s\n", qPrintable(path));
        return;
    }
    file.write(QJsonDocument(state.stored_json()).toJson());
    if (!file.commit()) {
        std::fprintf(stderr, "mirelo-devsim: cannot write %s\n", qPrintable(path));
    }
}

// A missing file is not an error: the device starts from the built-in defaults, and with --save
// the first store creates the file. An unreadable file, or content that is not a JSON object,
// throws runtime_error; load_stored then takes over the object's contents.
void load_state(DeviceState& state, const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isObject()) {
        throw std::runtime_error(path.toStdString() + ": " + error.errorString().toStdString());
    }
    state.load_stored(doc.object());
}

// Returns null when --record is absent; callers pass record.get(), so a null pointer means nothing
// is recorded. The caller owns the record and must keep it alive longer than whatever uses the raw
// pointer.
std::unique_ptr<CommandRecord> record_of(const QCommandLineParser& parser) {
    if (!parser.isSet(QStringLiteral("record"))) {
        return nullptr;
    }
    return std::make_unique<CommandRecord>(parser.value(QStringLiteral("record")));
}

// The flush matters because stdout is block-buffered when it is a pipe. Without it, a test reading
// the first line to find the device would wait until the buffer filled or the program ended.
void print_endpoint(const QString& endpoint) {
    std::printf("%s\n", qPrintable(endpoint));
    std::fflush(stdout);
}

// record is declared before channel, so it is destroyed after the channel that holds its raw
// pointer. The responder is moved into the channel, and the address the channel actually opened
// (with a real port in place of port 0) is printed before the event loop starts.
int serve_gateways(QCoreApplication& app, const QCommandLineParser& parser) {
    GatewayResponder responder(load_gateway_network(parser.value(QStringLiteral("gateways"))));
    const std::unique_ptr<CommandRecord> record = record_of(parser);
    GatewayChannel channel(parse_endpoint(parser.value(QStringLiteral("listen"))), std::move(responder),
                           record.get());
    print_endpoint(channel.open());
    return app.exec();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirelo-devsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(DESCRIPTION));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("family"), QStringLiteral("Device family: pe20 or 4471 (default pe20)."),
         QStringLiteral("name"), QStringLiteral("pe20")},
        {QStringLiteral("variant"),
         QStringLiteral("Variant: TX1 or TX2 (pe20), 30 or 31 (4471); default the first."),
         QStringLiteral("key")},
        {QStringLiteral("serial"), QStringLiteral("Serial number, 8 digits (default 00123456)."),
         QStringLiteral("digits"), QStringLiteral("00123456")},
        {QStringLiteral("link"),
         QStringLiteral("%1 (default %2).").arg(QLatin1String(LINK_KINDS), QLatin1String(DEFAULT_LINK)),
         QStringLiteral("kind"), QString::fromLatin1(DEFAULT_LINK)},
        {QStringLiteral("listen"),
         QStringLiteral("Local address for servers and the UDP client (default 127.0.0.1:0)."),
         QStringLiteral("host:port"), QStringLiteral("127.0.0.1:0")},
        {QStringLiteral("connect"), QStringLiteral("Peer address for the client links."),
         QStringLiteral("host:port")},
        {QStringLiteral("hello"),
         QStringLiteral("Text a client link sends when it connects (\\r and \\n allowed), so that a "
                        "program listening as a UDP server learns where the device is."),
         QStringLiteral("text")},
        {QStringLiteral("state"), QStringLiteral("JSON file with the stored configuration to start from."),
         QStringLiteral("file")},
        {QStringLiteral("save"),
         QStringLiteral("Write the stored configuration back to --state on every store.")},
        {QStringLiteral("record"),
         QStringLiteral("Append every command received to this file: one line per command, the local time "
                        "with milliseconds, a tab and the command in quoted form, e.g. 'ATI\\r'."),
         QStringLiteral("file")},
        {QStringLiteral("silent"), QStringLiteral("Never answer.")},
        {QStringLiteral("delay"), QStringLiteral("Answer this many ms late."), QStringLiteral("ms")},
        {QStringLiteral("split"),
         QStringLiteral("Send the first byte of every answer, then the rest this many ms later."),
         QStringLiteral("ms")},
        {QStringLiteral("garbage"), QStringLiteral("Answer with meaningless bytes of the same length.")},
        {QStringLiteral("drop-after"),
         QStringLiteral("Drop the link after answering this many commands (a TCP server then waits for the "
                        "next connection; the other links end the program)."),
         QStringLiteral("count")},
        {QStringLiteral("noise"), QStringLiteral("Send noise bytes at this interval while a peer is there."),
         QStringLiteral("ms")},
        {QStringLiteral("gateways"),
         QStringLiteral("Play the discovery gateways of this JSON file instead of a device."),
         QStringLiteral("file")},
        {QStringLiteral("refuse"),
         QStringLiteral("Answer ERROR:1 to this command (given without its carriage return, e.g. +CFG=1) "
                        "and do not act on it; may be given more than once."),
         QStringLiteral("command")},
        {QStringLiteral("stores"),
         QStringLiteral("Answer OK to a write of parameter NAME but store VALUE instead of the value sent "
                        "(at the index written for an indexed parameter); may be given more than once."),
         QStringLiteral("NAME=VALUE")},
    });
    // process() handles --help and unknown or malformed options on its own, printing and exiting.
    // Such errors therefore never reach the try block, and exit code 2 there belongs only to the
    // simulator's own errors.
    parser.process(app);

    try {
        // Gateway mode replaces the device entirely; family, variant, state, the faults and the
        // link options are not looked at on this path.
        if (parser.isSet(QStringLiteral("gateways"))) {
            return serve_gateways(app, parser);
        }
        DeviceProfile profile = DeviceProfile::by_name(parser.value(QStringLiteral("family")));
        // Without --variant, the first variant of the family's profile is used, e.g. TX1 for pe20
        // according to the help text.
        const QString variant = parser.isSet(QStringLiteral("variant"))
                                    ? parser.value(QStringLiteral("variant"))
                                    : profile.variants().front().key;
        DeviceState state(std::move(profile), variant, parser.value(QStringLiteral("serial")));
        const QString state_path = parser.value(QStringLiteral("state"));
        // The stored configuration is loaded before --save is validated; a missing --state leaves
        // state_path empty, and that empty path is what the --save check relies on.
        if (!state_path.isEmpty()) {
            load_state(state, state_path);
        }
        if (parser.isSet(QStringLiteral("save")) && state_path.isEmpty()) {
            throw std::invalid_argument("--save needs --state");
        }
        ProtocolEngine engine(state);
        // Each --stores value is split at its first '='. Position 0 (an empty name) and -1 (no
        // '=') are rejected; an empty value is allowed. For example A=B=C stores B=C for A, and
        // giving the same name twice keeps the later value.
        for (const QString& fault : parser.values(QStringLiteral("stores"))) {
            const int equals = fault.indexOf(QLatin1Char('='));
            if (equals <= 0) {
                throw std::invalid_argument("--stores takes NAME=VALUE, not " + fault.toStdString());
            }
            engine.stores_instead.insert(fault.left(equals), fault.mid(equals + 1));
        }
        if (parser.isSet(QStringLiteral("save"))) {
            // The callback captures state by reference and the path by copy. It is only valid
            // because state lives in this scope until app.exec() returns.
            engine.on_stored = [&state, state_path] {
                save_state(state, state_path);
            };
        }

        FaultOptions faults;
        faults.silent = parser.isSet(QStringLiteral("silent"));
        faults.delay_ms = non_negative(parser, QStringLiteral("delay"));
        faults.split_ms = non_negative(parser, QStringLiteral("split"));
        faults.garbage = parser.isSet(QStringLiteral("garbage"));
        faults.drop_after = non_negative(parser, QStringLiteral("drop-after"));
        faults.noise_ms = non_negative(parser, QStringLiteral("noise"));
        // Refused commands are kept as Latin-1 bytes without a carriage return, the same form in
        // which CommandFramer hands out received commands.
        for (const QString& command : parser.values(QStringLiteral("refuse"))) {
            faults.refuse << command.toLatin1();
        }

        // The record is declared before the channel and the session, so it is destroyed after both
        // of them, since they hold its raw pointer.
        const std::unique_ptr<CommandRecord> record = record_of(parser);

        std::unique_ptr<Channel> channel = make_channel(parser);
        SimSession session(engine, *channel, faults, record.get());
        // The queued connection makes quit run from the event loop after the slot that emitted
        // finished has returned, rather than in the middle of the session's own processing.
        QObject::connect(&session, &SimSession::finished, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        // The endpoint is printed only after open() succeeds. If opening fails it throws, nothing
        // is printed, and the catch below exits with code 2.
        print_endpoint(channel->open());
        return app.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirelo-devsim: %s\n", e.what());
        return 2;
    }
}
