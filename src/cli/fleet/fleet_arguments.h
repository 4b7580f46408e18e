// The words of `mirelo-cli fleet`: the list (or a discovery that builds it), the action with its argument,
// and the fleet's options. The global options of the front end are taken before these words reach here.
// Parsing touches no file and no device, so every usage error is found before anything is sent.
#pragma once

#include "cli_arguments.h"
#include "fleet_session.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

namespace mirelo::cli::fleet {

// Sessions at once when -j is not given.
inline constexpr int FLEET_JOBS_DEFAULT = 8;
// The most sessions at once that -j accepts.
inline constexpr int FLEET_JOBS_MAX = 256;
// The role a discovered device plays behind its gateway.
inline constexpr DeviceIpMode FLEET_DISCOVERED_MODE = DeviceIpMode::TCPSERVER;

struct FleetArguments {
    // The list file; none for a discovered fleet.
    std::optional<QString> list;
    FleetAction action = FleetAction::Read;
    // read: -o DIR; diff: DIR.
    QString folder;
    // tool: LABEL.
    QString tool_label;
    int jobs = FLEET_JOBS_DEFAULT;
    bool json = false;
    bool write_all = false;
    bool verify = false;
    bool dry_run = false;
    // write: the file and edits of rows without their own.
    std::optional<QString> file;
    QStringList edits;
    // Settings the fleet changes for its sessions only (the reset and serial-number-check choices).
    std::vector<LinkOverride> overrides;

    // A discovered fleet: where to search from, on which port, for how long, and what stands behind
    // every gateway that answers.
    bool discover = false;
    std::optional<QString> discovery_local;
    QString discovery_port = QStringLiteral("1500");
    double discovery_timeout = 2.0;
    QString device;
    quint16 device_port = 0;
};

// What went wrong, for exit status 2.
struct FleetUsageError {
    QString reason;
};

// Parses the words after "fleet". Throws FleetUsageError.
FleetArguments parse_fleet_arguments(const QStringList& words);

// The action's name as the command line writes it.
QString action_name(FleetAction action);

// The lines of --help about the fleet.
QString fleet_usage_text();

} // namespace mirelo::cli::fleet
