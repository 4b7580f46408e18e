/*
 * Turns the words of the command line into CliArguments, or into an exit result with text to
 * print. parse_cli_arguments first scans for the help and version words up to "--", then runs
 * parse. parse walks the words left to right: the first non-option word picks the command, later
 * ones become operands, and each option is looked up in the link, value and switch tables, whose
 * setters fill the arguments. An option can come before its command, so options limited to some
 * commands are recorded as Deferred and checked by check_command once the whole line is read.
 * Every usage error is thrown as UsageError and turned into the usage exit status with a message.
 */
#include "cli_arguments.h"
#include "fleet/fleet_arguments.h"

#include "app/text_format.h"
#include "ipconnect/ip_address.h"
#include "settings/settings_enums.h"
#include "settings/settings_keys.h"

#include <QFileInfo>
#include <QHostAddress>

#include <functional>
#include <map>

namespace mirelo::cli {

namespace {

// Commands accepted as the first non-option word; each also needs an entry in operand_count, whose
// at() throws for a missing one.
const QStringList COMMANDS = {"devices", "check",    "inspect", "read",    "show", "write", "tool",
                              "discover", "gateway", "backups", "diff",    "fleet"};
// The command whose own words (every one but the global options) its parser takes as they stand.
const QString FLEET_COMMAND = QStringLiteral("fleet");
// Commands that accept the link options; --local is accepted by these and by the discovery
// commands.
const QStringList LINK_COMMANDS = {"read", "write", "tool", "diff"};
const QStringList DISCOVERY_COMMANDS = {"discover", "gateway"};

// Thrown inside the parser for a usage error; turned into the exit status 2 with the reason.
struct UsageError {
    // The text shown after "error:"; parse_cli_arguments adds the program name and the hint to try
    // --help.
    QString reason;
};

QString key(const char* name) {
    return QString::fromLatin1(name);
}

// Accepts only the exact lowercase words "yes" and "no", so "Yes" or "1" is a usage error that
// names the option.
template <typename E> E member_from_yes_no(const QString& option, const QString& value) {
    if (value == QLatin1String("yes")) {
        return E::YES;
    }
    if (value == QLatin1String("no")) {
        return E::NO;
    }
    throw UsageError{format(QStringLiteral("{} expects yes or no, not {}"), option, quoted(value))};
}

// host:port as the link reads it, so that a text the session would refuse is a usage error before anything
// is sent; the text is stored as given.
QString host_and_port(const QString& option, const QString& value) {
    // parse_address_text serves only as a check here; its parsed result is discarded.
    if (!parse_address_text(value)) {
        throw UsageError{format(QStringLiteral("{} expects HOST:PORT, not {}"), option, quoted(value))};
    }
    return value;
}

using LinkSetter = std::function<void(CliArguments&, const QString&)>;

// Appends rather than replaces, so an option given twice leaves both overrides in link, in
// command-line order.
void add(CliArguments& args, const char* name, const SettingValue& value) {
    args.link.push_back(LinkOverride{key(name), value});
}

// Each link option becomes one or more settings overrides. --serial and --ethernet also set the
// interface, so "--serial COM3" yields interface SERIAL followed by port COM3. The table is a
// function-local static, built on the first call.
const std::map<QString, LinkSetter>& link_options() {
    static const std::map<QString, LinkSetter> options = {
        {"--device",
         [](CliArguments& a, const QString& v) {
             add(a, DEVICE_NAME_KEY, v);
         }},
        {"--serial",
         [](CliArguments& a, const QString& v) {
             add(a, DEVICE_INTERFACE_KEY, DeviceInterface::SERIAL);
             add(a, DEVICE_PORT_KEY, v);
         }},
        {"--baud",
         [](CliArguments& a, const QString& v) {
             add(a, DEVICE_BAUD_KEY, v);
         }},
        {"--ethernet",
         [](CliArguments& a, const QString& v) {
             add(a, DEVICE_INTERFACE_KEY, DeviceInterface::ETHERNET);
             add(a, DEVICE_HOST_KEY, host_and_port(QStringLiteral("--ethernet"), v));
         }},
        {"--mode",
         [](CliArguments& a, const QString& v) {
             // Maps the text to a mode; the error message lists the accepted texts with their
             // spaces and capitals, such as "TCP Server".
             const std::optional<DeviceIpMode> mode = member_from_value_text<DeviceIpMode>(v);
             if (!mode) {
                 throw UsageError{format(QStringLiteral("--mode expects one of {}, not {}"),
                                         QStringLiteral("\"UDP Client\", \"TCP Client\", \"UDP Server\", "
                                                        "\"TCP Server\""),
                                         quoted(v))};
             }
             add(a, DEVICE_MODE_KEY, *mode);
         }},
        {"--reset-before-read",
         [](CliArguments& a, const QString& v) {
             add(a, DEVICE_RESET_BEFORE_READ_KEY, member_from_yes_no<DeviceReset>("--reset-before-read", v));
         }},
        {"--reset-after-write",
         [](CliArguments& a, const QString& v) {
             add(a, DEVICE_RESET_AFTER_WRITE_KEY, member_from_yes_no<DeviceReset>("--reset-after-write", v));
         }},
        {"--check-sn",
         [](CliArguments& a, const QString& v) {
             add(a, DEVICE_CHECK_SN_BEFORE_WRITE_KEY, member_from_yes_no<DeviceYesNo>("--check-sn", v));
         }},
    };
    return options;
}

// Options that take a value, with what they set; the commands an option belongs to, if not all.
struct ValueOption {
    std::function<void(CliArguments&, const QString&)> set;
    // An empty list makes the option global: it is set at once, never checked against the command,
    // and is_global_option treats it as a word that the fleet command does not take.
    QStringList only_for;
};

// toUInt fails on signs and on non-digits, so "-1", "0" and "70000" are all refused; the caller
// stores the port back as decimal text.
quint16 discovery_port(const QString& value) {
    bool ok = false;
    const uint port = value.toUInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        throw UsageError{
            format(QStringLiteral("--port expects a port from 1 to 65535, not {}"), quoted(value))};
    }
    return quint16(port);
}

// Stores the address in QHostAddress's own text form rather than as typed; IPv6 text parses but is
// refused by the protocol check.
QString ipv4_address(const QString& value) {
    QHostAddress address;
    if (!address.setAddress(value) || address.protocol() != QAbstractSocket::IPv4Protocol) {
        throw UsageError{format(QStringLiteral("--ip expects an IPv4 address, not {}"), quoted(value))};
    }
    return address.toString();
}

double seconds(const QString& value) {
    bool ok = false;
    const double time = value.toDouble(&ok);
    // !(time > 0) also refuses NaN, which compares false with everything; the upper bound is 3600
    // seconds.
    if (!ok || !(time > 0) || time > 3600) {
        throw UsageError{format(QStringLiteral("--timeout expects seconds above 0, not {}"), quoted(value))};
    }
    return time;
}

// Every value option is set as soon as it is read; those with a command list are checked later
// through Deferred. --set appends, so repeated --set options collect every edit in order.
const std::map<QString, ValueOption>& value_options() {
    static const std::map<QString, ValueOption> options = {
        {"--module-dir", {[](CliArguments& a, const QString& v) { a.module_dir = v; }, {}}},
        {"--settings", {[](CliArguments& a, const QString& v) { a.settings_file = v; }, {}}},
        {"--logfile", {[](CliArguments& a, const QString& v) { a.logfile = v; }, {}}},
        {"-l", {[](CliArguments& a, const QString& v) { a.logfile = v; }, {}}},
        {"--loglevel", {[](CliArguments& a, const QString& v) { a.loglevel = v; }, {}}},
        {"-o", {[](CliArguments& a, const QString& v) { a.output = v; }, {"read"}}},
        {"--output", {[](CliArguments& a, const QString& v) { a.output = v; }, {"read"}}},
        {"--set", {[](CliArguments& a, const QString& v) { a.edits << v; }, {"write"}}},
        {"--port",
         {[](CliArguments& a, const QString& v) { a.discovery_port = QString::number(discovery_port(v)); },
          DISCOVERY_COMMANDS}},
        {"--timeout",
         {[](CliArguments& a, const QString& v) { a.discovery_timeout = seconds(v); }, DISCOVERY_COMMANDS}},
        {"--ip", {[](CliArguments& a, const QString& v) { a.gateway_ip = ipv4_address(v); }, {"gateway"}}},
    };
    return options;
}

// Switches take no value, and parse calls their setters with an empty string. --verify both sets
// its flag and adds a verify-after-write override to link.
const std::map<QString, ValueOption>& switch_options() {
    static const std::map<QString, ValueOption> options = {
        {"-q", {[](CliArguments& a, const QString&) { a.quiet = true; }, {}}},
        {"--quiet", {[](CliArguments& a, const QString&) { a.quiet = true; }, {}}},
        {"-y", {[](CliArguments& a, const QString&) { a.yes = true; }, {}}},
        {"--yes", {[](CliArguments& a, const QString&) { a.yes = true; }, {}}},
        {"--verbose", {[](CliArguments& a, const QString&) { a.verbose = true; }, {}}},
        {"--json",
         {[](CliArguments& a, const QString&) { a.json = true; },
          {"show", "discover", "gateway", "write", "backups", "diff"}}},
        {"--all", {[](CliArguments& a, const QString&) { a.write_all = true; }, {"write"}}},
        {"--dry-run", {[](CliArguments& a, const QString&) { a.dry_run = true; }, {"write"}}},
        {"--verify",
         {[](CliArguments& a, const QString&) {
              a.verify = true;
              add(a, DEVICE_VERIFY_AFTER_WRITE_KEY, DeviceYesNo::YES);
          },
          {"write"}}},
    };
    return options;
}

// How many operands a command takes: at least, at most (-1: any number).
std::pair<int, int> operand_count(const QString& command) {
    // The pair is least and most operands, with -1 as no upper limit; at() throws
    // std::out_of_range for any command without an entry.
    static const std::map<QString, std::pair<int, int>> counts = {
        {"devices", {0, 0}}, {"check", {0, -1}},  {"inspect", {2, 2}}, {"read", {0, 0}},
        {"show", {1, 1}},    {"write", {1, 1}},   {"tool", {1, 1}},    {"discover", {0, 0}},
        {"gateway", {1, 1}}, {"backups", {0, 1}}, {"diff", {2, 2}},    {"fleet", {0, -1}},
    };
    return counts.at(command);
}

// Whether the word is an option of every command (a global one), which the front end takes itself.
bool is_global_option(const QString& word) {
    // Long options are cut at '=' so that "--module-dir=x" is recognised, while short options are
    // compared whole. Link options and --local are never global here, so under fleet they pass to
    // its operands.
    const QString name = word.startsWith(QLatin1String("--")) ? word.section(QLatin1Char('='), 0, 0) : word;
    const auto value = value_options().find(name);
    const auto flag = switch_options().find(name);
    return (value != value_options().end() && value->second.only_for.isEmpty()) ||
           (flag != switch_options().end() && flag->second.only_for.isEmpty());
}

// The options that need a command, checked once the command is known.
struct Deferred {
    // The option as typed without any =value, used in the error message.
    QString option;
    QStringList only_for;
};

// --local is the local end of the device link (HOST:PORT) for the link commands and the local address to
// search from for the discovery commands.
void apply_local(CliArguments& args, const std::optional<QString>& local) {
    if (!local) {
        return;
    }
    // The choice depends on args.command, which is why parse keeps --local aside until the command
    // is known.
    if (DISCOVERY_COMMANDS.contains(args.command)) {
        args.discovery_local = *local;
    } else {
        add(args, DEVICE_LOCAL_KEY, host_and_port(QStringLiteral("--local"), *local));
    }
}

// Checks run in order: a command is present, every deferred option applies to it, --local is
// applied, the operand count fits, and the read and write rules hold. The first check that fails
// is the one reported.
void check_command(CliArguments& args, const std::vector<Deferred>& deferred,
                   const std::optional<QString>& local) {
    if (args.command.isEmpty()) {
        throw UsageError{QStringLiteral("a command is required")};
    }
    for (const Deferred& d : deferred) {
        // For example, "-o out.ini show f" records -o for read only, so with the command show it
        // fails here.
        if (!d.only_for.contains(args.command)) {
            throw UsageError{
                format(QStringLiteral("option {} does not apply to {}"), d.option, args.command)};
        }
    }
    apply_local(args, local);
    const auto [least, most] = operand_count(args.command);
    const int given = int(args.operands.size());
    // For example, inspect takes {2, 2}, so one operand gives 1 < 2 and is a usage error, while
    // check with -1 as most accepts any number of operands.
    if (given < least || (most >= 0 && given > most)) {
        throw UsageError{format(QStringLiteral("wrong number of arguments for {}"), args.command)};
    }
    if (args.command == QLatin1String("read") && !args.output) {
        throw UsageError{QStringLiteral("read needs -o FILE")};
    }
    // On write, --json is allowed only with --dry-run, and --verify is refused with --dry-run.
    if (args.command == QLatin1String("write")) {
        if (args.json && !args.dry_run) {
            throw UsageError{QStringLiteral("write prints JSON only with --dry-run")};
        }
        if (args.verify && args.dry_run) {
            throw UsageError{
                QStringLiteral("--verify reads back a write; --dry-run sends nothing to read back")};
        }
    }
}

CliArguments parse(const QStringList& arguments) {
    CliArguments args;
    std::vector<Deferred> deferred;
    std::optional<QString> local;
    bool only_operands = false;
    for (int i = 0; i < arguments.size(); ++i) {
        QString word = arguments.at(i);
        // A lone "-" is not an option, so it counts as the command or an operand; after "--" every
        // word is an operand.
        const bool is_option = !only_operands && word.startsWith(QLatin1Char('-')) && word.size() > 1;
        // Once the command is fleet, every later word that is not a global option goes to the
        // operands as typed, including "--" and fleet's own options; global options still fall
        // through to the normal handling below.
        if (args.command == FLEET_COMMAND && (only_operands || !is_global_option(word))) {
            args.operands << word;
            continue;
        }
        if (!is_option) {
            if (args.command.isEmpty()) {
                // The first non-option word must name a command, so a misspelt command is caught
                // here instead of being taken as an operand.
                if (!COMMANDS.contains(word)) {
                    throw UsageError{format(QStringLiteral("unknown command {}"), quoted(word))};
                }
                args.command = word;
            } else {
                args.operands << word;
            }
            continue;
        }
        // "--" is only reached here when the command is not fleet; it switches every later word to
        // an operand.
        if (word == QLatin1String("--")) {
            only_operands = true;
            continue;
        }
        std::optional<QString> inline_value;
        const int equals = word.indexOf(QLatin1Char('='));
        // Only long options take an inline =value; "-o=x" keeps its whole text as the name and
        // fails below as an unknown option.
        if (word.startsWith(QLatin1String("--")) && equals > 0) {
            inline_value = word.mid(equals + 1);
            word = word.left(equals);
        }
        // Uses the inline value when there is one. Otherwise it consumes the next word even if
        // that word starts with '-', so "--device -x" sets the device to "-x". A missing value at
        // the end of the line is a usage error.
        const auto next_value = [&]() -> QString {
            if (inline_value) {
                return *inline_value;
            }
            if (i + 1 >= arguments.size()) {
                throw UsageError{format(QStringLiteral("option {} needs a value"), word)};
            }
            return arguments.at(++i);
        };
        // --local is held aside instead of applied, because whether it is a link address or a
        // discovery address depends on the command, which may come later.
        if (word == QLatin1String("--local")) {
            local = next_value();
            deferred.push_back(Deferred{word, LINK_COMMANDS + DISCOVERY_COMMANDS});
        } else if (const auto link = link_options().find(word); link != link_options().end()) {
            // Link setters run at once, so a bad HOST:PORT or mode is reported before the command
            // checks are made.
            link->second(args, next_value());
            deferred.push_back(Deferred{word, LINK_COMMANDS});
        } else if (const auto value = value_options().find(word); value != value_options().end()) {
            value->second.set(args, next_value());
            if (!value->second.only_for.isEmpty()) {
                deferred.push_back(Deferred{word, value->second.only_for});
            }
        } else if (const auto flag = switch_options().find(word); flag != switch_options().end()) {
            // A value given to a switch, as in "--quiet=1", is refused rather than ignored.
            if (inline_value) {
                throw UsageError{format(QStringLiteral("option {} takes no value"), word)};
            }
            flag->second.set(args, QString());
            if (!flag->second.only_for.isEmpty()) {
                deferred.push_back(Deferred{word, flag->second.only_for});
            }
        } else {
            throw UsageError{format(QStringLiteral("unknown option {}"), word)};
        }
    }
    check_command(args, deferred, local);
    return args;
}

} // namespace

QString usage_text() {
    const QString commands = QStringLiteral(
        "usage: mirelo-cli [GLOBAL OPTIONS] COMMAND [ARGS]\n"
        "\n"
        "Global options\n"
        "  --module-dir DIR       definitions directory (default: modules beside the program)\n"
        "  --settings FILE        keep settings in this INI file instead of the user's settings store\n"
        "  -l, --logfile FILE     write the log to FILE\n"
        "  --loglevel LEVEL       log level used in the log file (default info)\n"
        "  -q, --quiet            no progress output\n"
        "  -y, --yes              answer Yes to questions (the default answer is No)\n"
        "  --verbose              also show the network link's diagnostic lines on standard error\n"
        "                         (they always go to the log)\n"
        "  -h, --help             show this help and exit\n"
        "  -v, --version          print the version and exit\n"
        "\n"
        "Link options (read, write, tool, diff): for this run only, never stored\n"
        "  --device NAME          device name\n"
        "  --serial PORT          use the serial link on PORT\n"
        "  --baud B               baud setting, e.g. 9600,8,N,1\n"
        "  --ethernet HOST:PORT   use the network link\n"
        "  --local HOST:PORT      local address of the network link\n"
        "  --mode MODE            role of the device: \"UDP Client\", \"TCP Client\", \"UDP Server\", \"TCP "
        "Server\"\n"
        "  --reset-before-read yes|no   --reset-after-write yes|no   --check-sn yes|no\n"
        "\n"
        "Commands\n"
        "  devices                    print the device names of modules.ini\n"
        "  check [NAME ...]           read the definitions of every device (or the named ones), report "
        "errors\n"
        "  inspect NAME VARIANT       print the module of device NAME for VARIANT (or VARIANT:DFVN) as JSON\n"
        "  read -o FILE               identify and read the device, save the configuration to FILE\n"
        "  show FILE [--json]         print a saved configuration\n"
        "  write FILE [--all] [--set GROUP/LABEL[POSITION]=VALUE ...] [--dry-run [--json]] [--verify]\n"
        "                             restore FILE, apply the edits, write changes (or all) to the device;\n"
        "                             --dry-run prints what the write would send (group, label, position,\n"
        "                             value read, value to write; changed ones first) and sends nothing;\n"
        "                             --verify reads back what was written before the reset after it\n"
        "  tool LABEL                 read the device, then run its Tools menu entry LABEL (an entry that\n"
        "                             asks first runs only with --yes)\n"
        "  backups [NAME] [--json]    list the automatic back-ups (of device NAME), newest first:\n"
        "                             ID, device, time, serial number, kind (read or written)\n"
        "  diff A B [--json]          print the elements in which A and B differ: group, label, position,\n"
        "                             the value in A and in B; each of A and B a FILE or the word device\n"
        "                             (the device, read now)\n");
    const QString discovery = QStringLiteral(
        "  discover [--local ADDR] [--port N] [--timeout S] [--json]\n"
        "                             broadcast a discover request from ADDR and list the gateways that\n"
        "                             answer within S seconds (default 2): IP, name, MAC\n"
        "  gateway MAC [--ip IP] [--local ADDR] [--port N] [--timeout S] [--json]\n"
        "                             show the network settings of the gateway with that MAC address;\n"
        "                             its IP address is the one given, else the one it answers a discover\n"
        "                             request of the same run with\n"
        "\n"
        "\n"
        "The discovery commands broadcast on the discovery port (default 1500) of the network that ADDR\n"
        "(default: the system's choice) belongs to; the login they send is the stored gateway login.\n"
        "\n"
        "Every read that ran to its end and every write that sent something is backed up without asking,\n"
        "in the back-up folder of the settings (backup/folder; default: the folder \"backups\" of the\n"
        "user's application data folder), one folder per device; the newest backup/keep (default 50) of\n"
        "each device are kept. Wherever a command takes a FILE (show, write, diff), it also takes the ID of\n"
        "a listed back-up, or DEVICE/ID when two devices have a back-up of that ID; a file of that name\n"
        "comes first.\n"
        "\n"
        "Exit status: 0 done, 1 failed, cancelled or nothing answered, 2 usage error; diff: 0 equal,\n"
        "1 different, 2 usage error or a configuration that could not be read.\n");
    // The fleet usage text sits between the command list and the discovery section.
    return commands + fleet::fleet_usage_text() + discovery;
}

CliParseResult parse_cli_arguments(const QString& program, const QStringList& arguments,
                                   const QString& version) {
    // Help and version are found before any parsing, so they win over any other word, even an
    // invalid one; the scan stops at "--", so a "-h" after it stays an operand.
    for (const QString& word : arguments) {
        if (word == QLatin1String("--")) {
            break;
        }
        if (word == QLatin1String("-h") || word == QLatin1String("--help")) {
            return CliExit{EXIT_DONE, usage_text(), QString()};
        }
        if (word == QLatin1String("-v") || word == QLatin1String("--version")) {
            return CliExit{EXIT_DONE, version + QLatin1Char('\n'), QString()};
        }
    }
    try {
        return parse(arguments);
    } catch (const UsageError& error) {
        // Only the file name of the program path goes into the message, so "/usr/bin/mirelo-cli"
        // becomes "mirelo-cli".
        const QString name = QFileInfo(program).fileName();
        return CliExit{EXIT_USAGE, QString(),
                       format(QStringLiteral("{}: error: {}\nTry '{} --help'.\n"), name, error.reason, name)};
    }
}

} // namespace mirelo::cli
