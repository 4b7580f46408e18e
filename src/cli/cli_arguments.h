// The command line of the headless front end: global options, the link options that override the stored
// device settings for one run, the command and its own arguments. Parsing never touches the settings or a
// device, so every usage error is found before anything is sent.
#pragma once

#include "settings/setting_value.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

namespace mirelo::cli {

// Exit status of the front end.
inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// One device setting given on the command line: its key and the value it has for this run.
struct LinkOverride {
    QString key;
    SettingValue value;
};

struct CliArguments {
    std::optional<QString> module_dir;
    std::optional<QString> settings_file;
    std::optional<QString> logfile;
    QString loglevel = QStringLiteral("info");
    bool quiet = false;
    bool yes = false;
    // The connection layer's diagnostic lines on standard error too, not in the log alone.
    bool verbose = false;
    std::vector<LinkOverride> link;

    QString command;
    QStringList operands;
    std::optional<QString> output; // read -o
    bool json = false;             // show, discover, gateway --json
    // discover, gateway: the local address to search from (none: the connection layer chooses), the
    // discovery port and how long to wait for answers.
    std::optional<QString> discovery_local;
    QString discovery_port = QStringLiteral("1500");
    double discovery_timeout = 2.0;
    // gateway --ip: the gateway's IP address, known beforehand (no discover request is sent then).
    std::optional<QString> gateway_ip;
    bool write_all = false; // write --all
    QStringList edits;      // write --set
    bool dry_run = false;   // write --dry-run: the review of the write, nothing sent
    bool verify = false;    // write --verify: read back what was written
};

// A command line that ends at once: help, version or a usage error (status, text for standard output,
// text for standard error).
struct CliExit {
    int status = EXIT_DONE;
    QString out;
    QString err;
};

using CliParseResult = std::variant<CliArguments, CliExit>;

// The usage text printed by --help.
QString usage_text();

// Parses the arguments after the program name. Options may stand before or after the command; the
// options of one command are refused for the others.
CliParseResult parse_cli_arguments(const QString& program, const QStringList& arguments,
                                   const QString& version);

} // namespace mirelo::cli
