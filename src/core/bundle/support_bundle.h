// The support bundle: one zip file that lets someone at a desk see a fault from the field: the traffic of
// the last device session, the log file, the exception log, the definition files of the device, the
// configuration shown and a short text about the program, its platform and the device settings. Both
// front ends make it here; the simulator's replay reads the trace back out of it. No secret goes in: the
// gateway login shows as "<secret>".
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace mirelo {

class ModuleData;
class ModuleFunctions;
class Settings;

// Names of the entries.
inline constexpr char BUNDLE_TRACE_ENTRY[] = "trace.txt";
inline constexpr char BUNDLE_LOG_ENTRY[] = "mirelo.log";
inline constexpr char BUNDLE_EXCEPTION_LOG_ENTRY[] = "mirelo-exception.log";
inline constexpr char BUNDLE_CONFIGURATION_ENTRY[] = "configuration.mrc";
inline constexpr char BUNDLE_ABOUT_ENTRY[] = "about.txt";
inline constexpr char BUNDLE_DEFINITIONS_FOLDER[] = "definitions/";
// How a secret setting shows in the bundle.
inline constexpr char BUNDLE_SECRET[] = "<secret>";
// The save dialog of the windowed program.
inline constexpr char BUNDLE_SAVE_TITLE[] = "Save Support Bundle";
inline constexpr char BUNDLE_FILTER[] = "Support Bundles (*.zip)";
inline constexpr char BUNDLE_EXTENSION[] = ".zip";
inline constexpr char BUNDLE_SAVED[] = "Support bundle saved to {}";
inline constexpr char BUNDLE_NOT_SAVED[] = "Could not save the support bundle {}: {}";
// The most bytes of a trace entry that a bundle reader takes.
inline constexpr qint64 BUNDLE_TRACE_LIMIT = 256LL * 1024 * 1024;

// What goes into a bundle. Files are named by path and read when the bundle is written; a path that is
// empty or names no readable file leaves its entry out.
struct SupportBundle {
    QByteArray trace;
    QString log_file;
    QString exception_log;
    QStringList definition_files;
    QByteArray configuration; // a saved file's bytes; empty: no configuration shown
    QString about;
};

// The facts of the about text.
struct BundleFacts {
    QString version;
    QString hash;
    // Setting key and its value as text, secrets already replaced.
    std::vector<std::pair<QString, QString>> settings;
    QDateTime time;
};

// The device settings of `settings` as the about text shows them: every device key, then the gateway
// login as "<secret>".
std::vector<std::pair<QString, QString>> bundle_settings(Settings& settings);
// "mirelo 1.0.7", build, platform, Qt version, settings, time: one item a line.
QString bundle_about_text(const BundleFacts& facts);

// The definition files of a device: its conf file, its base file and the files its groups and menus
// name, as paths in `module_dir`, each once. Empty for a name modules.ini does not list; a definition that
// cannot be read gives the files found so far.
QStringList definition_files(const QString& module_dir, const QString& device_name);

// Everything a bundle of the device operations holds: `trace` (the last session's lines), the log file
// and exception log of this program, the device of the settings, `shown` as a saved file (none when
// null), the about text.
SupportBundle collect_support_bundle(ModuleFunctions& functions, const QByteArray& trace,
                                     const ModuleData* shown);

// Where a program that ends after its sessions (the headless front end) leaves the traffic of its last
// session for a bundle made later: a file in the program's data folder, replaced by every such run.
QString last_session_trace_path();
// Keeps the text there; nothing happens when it cannot be written (a bundle then has an older trace).
void save_last_session_trace(const QByteArray& trace);
// The text kept there; empty when there is none.
QByteArray last_session_trace();

// Writes the bundle as a zip file at `path` (replacing a file there). The reason when it could not.
std::optional<QString> write_support_bundle(const QString& path, const SupportBundle& bundle);

// The trace entry of a bundle. Throws ValueError with the reason when the file is no zip file or holds
// no trace.
QByteArray read_bundle_trace(const QString& path);

} // namespace mirelo
