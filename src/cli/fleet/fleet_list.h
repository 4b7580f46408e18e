// The list of a fleet run: a CSV file with a header row, one device per row (its device name, its link, and
// for a write the configuration and edits it gets). The reader checks every row before anything is sent and
// names the row and column of the first fault; the runner and the report take the rows as they come out.
#pragma once

#include "settings/settings_enums.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace mirelo::cli::fleet {

// The columns a list may have.
inline constexpr const char COLUMN_NAME[] = "name";
inline constexpr const char COLUMN_SERIAL[] = "serial";
inline constexpr const char COLUMN_BAUD[] = "baud";
inline constexpr const char COLUMN_ETHERNET[] = "ethernet";
inline constexpr const char COLUMN_MODE[] = "mode";
inline constexpr const char COLUMN_LOCAL[] = "local";
inline constexpr const char COLUMN_FILE[] = "file";
inline constexpr const char COLUMN_SET[] = "set";
// What parts the edits of one `set` cell.
inline constexpr char EDIT_SEPARATOR = ';';

// How one device is reached: a serial port with its baud setting, or a network address with the role the
// device plays and this machine's end. Values a row leaves out come from the settings store.
struct FleetLink {
    bool serial = true;
    QString port;                     // serial
    std::optional<QString> baud;      // serial
    QString host;                     // ethernet: host:port
    std::optional<DeviceIpMode> mode; // ethernet
    std::optional<QString> local;     // ethernet

    // The port, or the host:port, as the status lines and the table show it.
    QString text() const;
};

struct FleetRow {
    // The row's number in the list, the header being row 1 (a row spread over several lines by a quoted
    // line break counts once); 0 for a row that came from a discovery.
    int row = 0;
    QString name;
    FleetLink link;
    // A configuration to write (absolute), and the edits ("GROUP/LABEL[POSITION]=VALUE") to make on it.
    std::optional<QString> file;
    QStringList edits;
    // A word on where the row came from (a gateway's name and MAC address), shown beside the link.
    QString origin;
};

// What the reader holds a list to.
struct FleetListRules {
    // The device names that modules.ini offers.
    QStringList device_names;
    // Whether each row must say what to write: a file, edits, or both (from the row, else the defaults).
    bool needs_configuration = false;
    // The file of rows without one of their own, and the edits made on every row before its own.
    std::optional<QString> default_file;
    QStringList default_edits;
    // Relative file names are taken from this folder (the list's own).
    QString base_dir;
    // Why an edit cannot be taken, or nothing when it can.
    std::function<std::optional<QString>(const QString& edit)> edit_fault;
};

// The first fault of a list: where it lies and what is wrong. Column is the header name, or "column N"
// where the header has none.
struct FleetListError {
    int row = 0;
    QString column;
    QString reason;

    QString text() const;
};

// The cells of a CSV text: records of fields, each with the number of the line where its record starts.
// Quoted fields may hold commas, line breaks and doubled quotes; unquoted fields are trimmed. Blank lines
// are skipped; a UTF-8 byte-order mark is dropped. Throws FleetListError for an unterminated quote or a
// quote inside an unquoted field.
struct CsvRecord {
    int line = 0;
    QStringList fields;
};
std::vector<CsvRecord> read_csv(const QByteArray& data);

// The rows of a list, every one checked against the rules; throws FleetListError for the first fault.
std::vector<FleetRow> read_fleet_list(const QByteArray& data, const FleetListRules& rules);

// Checks rows that were built otherwise (from a discovery) against the same rules, and fills in the
// defaults. Throws FleetListError.
void check_fleet_rows(std::vector<FleetRow>& rows, const FleetListRules& rules);

// The file name under which a fleet read saves a device, and under which a fleet diff looks for it: the
// device name, the serial number and the link, each made safe for any file system, with the extension.
QString fleet_file_name(const QString& device_name, const QString& serial, const FleetLink& link,
                        const QString& extension);

} // namespace mirelo::cli::fleet
