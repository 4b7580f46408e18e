/*
 * Parses the fleet command's words into FleetArguments in two passes: parse_fleet_arguments sorts
 * each word into a positional word, an option with a value or a switch, runs that option's setter
 * at once and records it, and check then reads the positional words and validates the recorded
 * options against the chosen action and --discover. Option rules live in two static tables keyed
 * by exact spelling, with short and long forms as separate entries. Every problem throws
 * FleetUsageError with a message.
 */
#include "fleet_arguments.h"

#include "app/text_format.h"
#include "settings/settings_keys.h"

#include <QHostAddress>

#include <functional>
#include <map>

namespace mirelo::cli::fleet {

namespace {

// Never returns, so it can end a function that returns a value.
[[noreturn]] void usage(const QString& reason) {
    throw FleetUsageError{reason};
}

// action_name searches this table backwards to turn an action into its word.
const std::map<QString, FleetAction>& actions() {
    static const std::map<QString, FleetAction> table = {{"read", FleetAction::Read},
                                                         {"write", FleetAction::Write},
                                                         {"tool", FleetAction::Tool},
                                                         {"diff", FleetAction::Diff}};
    return table;
}

// Accepts only a whole decimal number within least to most inclusive: "8" for -j passes, "0" or
// "8x" does not.
int whole_number(const QString& option, const QString& value, int least, int most) {
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok || number < least || number > most) {
        usage(format(QStringLiteral("{} expects a whole number from {} to {}, not {}"), option, least, most,
                     quoted(value)));
    }
    return number;
}

// Maps the exact words yes and no to E's values; case matters, so "Yes" is refused.
template <typename E> SettingValue yes_or_no(const QString& option, const QString& value) {
    if (value == QLatin1String("yes")) {
        return E::YES;
    }
    if (value == QLatin1String("no")) {
        return E::NO;
    }
    usage(format(QStringLiteral("{} expects yes or no, not {}"), option, quoted(value)));
}

// Returns the address as QHostAddress writes it back; IPv6 addresses and host names are refused.
QString ipv4(const QString& option, const QString& value) {
    QHostAddress address;
    if (!address.setAddress(value) || address.protocol() != QAbstractSocket::IPv4Protocol) {
        usage(format(QStringLiteral("{} expects an IPv4 address, not {}"), option, quoted(value)));
    }
    return address.toString();
}

// Accepts values above 0 up to 3600; !(time > 0) also rejects NaN.
double seconds(const QString& value) {
    bool ok = false;
    const double time = value.toDouble(&ok);
    if (!ok || !(time > 0) || time > 3600) {
        usage(format(QStringLiteral("--timeout expects seconds above 0, not {}"), quoted(value)));
    }
    return time;
}

// Options with a value: what each sets, and which actions it belongs to (none: every action).
struct ValueOption {
    // Setters run during the scan, before the action is known, so they take effect even for an
    // option that check rejects afterwards.
    std::function<void(FleetArguments&, const QString&)> set;
    QList<FleetAction> only_for;
    // Whether it belongs to a discovered fleet only.
    bool discovery = false;
};

const std::map<QString, ValueOption>& value_options() {
    using A = FleetArguments;
    static const std::map<QString, ValueOption> options = {
        {"-j", {[](A& a, const QString& v) { a.jobs = whole_number("-j", v, 1, FLEET_JOBS_MAX); }, {}}},
        {"--jobs",
         {[](A& a, const QString& v) { a.jobs = whole_number("--jobs", v, 1, FLEET_JOBS_MAX); }, {}}},
        {"-o", {[](A& a, const QString& v) { a.folder = v; }, {FleetAction::Read}}},
        {"--output", {[](A& a, const QString& v) { a.folder = v; }, {FleetAction::Read}}},
        {"--file", {[](A& a, const QString& v) { a.file = v; }, {FleetAction::Write}}},
        {"--set", {[](A& a, const QString& v) { a.edits << v; }, {FleetAction::Write}}},
        {"--reset-before-read",
         {[](A& a, const QString& v) {
              // Each reset or check-sn option appends an override, so repeating one appends
              // another rather than replacing it.
              a.overrides.push_back(
                  {DEVICE_RESET_BEFORE_READ_KEY, yes_or_no<DeviceReset>("--reset-before-read", v)});
          },
          {}}},
        {"--reset-after-write",
         {[](A& a, const QString& v) {
              a.overrides.push_back(
                  {DEVICE_RESET_AFTER_WRITE_KEY, yes_or_no<DeviceReset>("--reset-after-write", v)});
          },
          {}}},
        {"--check-sn",
         {[](A& a, const QString& v) {
              a.overrides.push_back(
                  {DEVICE_CHECK_SN_BEFORE_WRITE_KEY, yes_or_no<DeviceYesNo>("--check-sn", v)});
          },
          {}}},
        {"--local", {[](A& a, const QString& v) { a.discovery_local = ipv4("--local", v); }, {}, true}},
        {"--discovery-port",
         {[](A& a, const QString& v) {
              // The port is checked as 1 to 65535 and kept as its decimal text.
              a.discovery_port = QString::number(whole_number("--discovery-port", v, 1, 65535));
          },
          {},
          true}},
        {"--timeout", {[](A& a, const QString& v) { a.discovery_timeout = seconds(v); }, {}, true}},
        {"--device", {[](A& a, const QString& v) { a.device = v; }, {}, true}},
        {"--port",
         {[](A& a, const QString& v) { a.device_port = quint16(whole_number("--port", v, 1, 65535)); },
          {},
          true}},
    };
    return options;
}

const std::map<QString, ValueOption>& switch_options() {
    using A = FleetArguments;
    // Switches reuse ValueOption with the value ignored; the parser refuses a switch written with
    // =value.
    static const std::map<QString, ValueOption> options = {
        {"--json", {[](A& a, const QString&) { a.json = true; }, {}}},
        {"--all", {[](A& a, const QString&) { a.write_all = true; }, {FleetAction::Write}}},
        {"--verify",
         {[](A& a, const QString&) {
              // --verify sets both the flag and a verify-after-write override.
              a.verify = true;
              // The single write's read-back check, asked for as its setting asks for it.
              a.overrides.push_back({DEVICE_VERIFY_AFTER_WRITE_KEY, SettingValue(DeviceYesNo::YES)});
          },
          {FleetAction::Write}}},
        {"--dry-run", {[](A& a, const QString&) { a.dry_run = true; }, {FleetAction::Write}}},
        {"--discover", {[](A& a, const QString&) { a.discover = true; }, {}}},
    };
    return options;
}

struct Used {
    QString option;
    // Points into one of the static tables, so it stays valid for the program's life.
    const ValueOption* rules;
};

void check(FleetArguments& args, const QStringList& positional, const std::vector<Used>& used) {
    // Without --discover the first positional word is LIST and the action is the second; "list.csv
    // tool Reset" gives list, Tool and label Reset.
    int at = 0;
    if (!args.discover) {
        if (positional.isEmpty()) {
            usage(QStringLiteral("fleet needs a LIST file, or --discover"));
        }
        args.list = positional.at(at++);
    }
    if (at >= positional.size()) {
        usage(QStringLiteral("fleet needs an action: read, write, tool or diff"));
    }
    const QString action = positional.at(at++);
    const auto found = actions().find(action);
    if (found == actions().end()) {
        usage(format(QStringLiteral("unknown fleet action {}; the actions are read, write, tool and diff"),
                     quoted(action)));
    }
    args.action = found->second;
    const QStringList rest = positional.mid(at);
    const bool needs_argument = args.action == FleetAction::Tool || args.action == FleetAction::Diff;
    // tool and diff take exactly one more word, read and write none.
    if (rest.size() != (needs_argument ? 1 : 0)) {
        usage(format(QStringLiteral("wrong number of arguments for fleet {}"), action));
    }
    if (args.action == FleetAction::Tool) {
        args.tool_label = rest.at(0);
    } else if (args.action == FleetAction::Diff) {
        args.folder = rest.at(0);
    }
    // Options are checked only once the action is known, in the order given; the first misfit is
    // reported.
    for (const Used& option : used) {
        if (!option.rules->only_for.isEmpty() && !option.rules->only_for.contains(args.action)) {
            usage(format(QStringLiteral("option {} does not apply to fleet {}"), option.option, action));
        }
        if (option.rules->discovery && !args.discover) {
            usage(format(QStringLiteral("option {} needs --discover"), option.option));
        }
    }
    // For read, folder can only have come from -o, so an empty one means -o was not given.
    if (args.action == FleetAction::Read && args.folder.isEmpty()) {
        usage(QStringLiteral("fleet read needs -o DIR"));
    }
    if (args.verify && args.dry_run) {
        usage(QStringLiteral("--verify reads back a write; --dry-run sends nothing to read back"));
    }
    // With --discover, both --device and --port are required; without it, check has already
    // refused them as discovery-only.
    if (args.discover && (args.device.isEmpty() || args.device_port == 0)) {
        usage(QStringLiteral(
            "--discover needs --device NAME and --port P for the devices behind the gateways"));
    }
}

} // namespace

// Returns an empty string for an action not in the table.
QString action_name(FleetAction action) {
    for (const auto& [name, member] : actions()) {
        if (member == action) {
            return name;
        }
    }
    return QString();
}

FleetArguments parse_fleet_arguments(const QStringList& words) {
    FleetArguments args;
    QStringList positional;
    std::vector<Used> used;
    for (int i = 0; i < words.size(); ++i) {
        QString word = words.at(i);
        // A lone "-" counts as positional like any word not starting with '-'.
        if (!word.startsWith(QLatin1Char('-')) || word.size() == 1) {
            positional << word;
            continue;
        }
        std::optional<QString> inline_value;
        const int equals = word.indexOf(QLatin1Char('='));
        // Only long options split at '=': "--jobs=4" becomes --jobs with value 4, while "-j=4" is
        // looked up whole and refused as unknown.
        if (word.startsWith(QLatin1String("--")) && equals > 0) {
            inline_value = word.mid(equals + 1);
            word = word.left(equals);
        }
        if (const auto value = value_options().find(word); value != value_options().end()) {
            // Without an inline value the next word is consumed as the value, even when it starts
            // with '-'.
            if (!inline_value && i + 1 >= words.size()) {
                usage(format(QStringLiteral("option {} needs a value"), word));
            }
            value->second.set(args, inline_value ? *inline_value : words.at(++i));
            used.push_back(Used{word, &value->second});
        } else if (const auto flag = switch_options().find(word); flag != switch_options().end()) {
            if (inline_value) {
                usage(format(QStringLiteral("option {} takes no value"), word));
            }
            flag->second.set(args, QString());
            used.push_back(Used{word, &flag->second});
        } else {
            usage(format(QStringLiteral("unknown fleet option {}"), word));
        }
    }
    check(args, positional, used);
    return args;
}

QString fleet_usage_text() {
    return QStringLiteral(
        "  fleet LIST ACTION [-j N] [--json]\n"
        "                             run ACTION on every device of the CSV file LIST, up to N (default 8)\n"
        "                             sessions at once; LIST has a header row with the columns name, serial\n"
        "                             and baud, or ethernet (HOST:PORT), mode and local, and for a write\n"
        "                             file and set (edits separated by ';'); a relative file is taken from\n"
        "                             LIST's folder. ACTION is one of:\n"
        "                               read -o DIR   save each device to DIR, named by device name, serial\n"
        "                                             number and link\n"
        "                               write [--all] [--dry-run] [--verify] [--file FILE] [--set EDIT ...]\n"
        "                                             write each row's file (or the device as read) with\n"
        "                                             its edits; --file and --set serve every row;\n"
        "                                             --dry-run lists what each device would receive, as\n"
        "                                             write --dry-run does, and writes nothing; --verify\n"
        "                                             reads back what was written, as write --verify\n"
        "                               tool LABEL    run the Tools menu entry LABEL on each device\n"
        "                               diff DIR      compare each device with its file in DIR\n"
        "                             --reset-before-read, --reset-after-write and --check-sn yes|no hold\n"
        "                             for every session; one status line per device on standard error, a\n"
        "                             table (or JSON) of the results on standard output, with the back-up\n"
        "                             each device's session saved as a single one would; exit 0 when every\n"
        "                             device completed, 1 otherwise, 2 for a usage error or a bad LIST\n"
        "  fleet --discover --device NAME --port P [--local ADDR] [--discovery-port N] [--timeout S] ACTION\n"
        "                             the same for the devices behind the gateways that answer a discovery:\n"
        "                             each gateway's IP with port P over TCP; the list is printed first and\n"
        "                             a write asks before it starts (--yes answers)\n");
}

} // namespace mirelo::cli::fleet
