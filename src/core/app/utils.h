// Start-up helpers of the program that need no windows: the build identifier, writable folders, time
// stamps, the at-home check and the developer flag. The application object and the device operations
// use them; they are kept free of widgets so the command-line front end and the tests can use them too.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace mirelo {

// The build identifier: the text of the file "git-hash" in the current working directory.
QString get_git_hash();
// The identifier held by the bytes of such a file: strict UTF-8, else strict UTF-16 little-endian, every
// character outside ASCII dropped (a byte-order mark with them), surrounding white space trimmed. Nothing
// when the bytes are neither.
std::optional<QString> decode_git_hash(const QByteArray& bytes);

// A writable folder, created with its parents when missing: the user's documents folder when `document`
// is true, otherwise the per-user local data folder of this application, with `suffix` as sub-folder.
QString get_writable_path(const std::optional<QString>& suffix = std::nullopt, bool document = false);

// The folder of the definition files shipped with a program whose executable lies in `program_dir`:
// "modules" beside the executable where that folder exists (a build tree, or a one-folder installation),
// else `program_dir` followed by `relative` (by default the build's path from the installed programs to
// the installed definitions, such as /usr/bin -> /usr/share/mirelo/modules). The result is not checked.
QString installed_module_dir(const QString& program_dir);
QString installed_module_dir(const QString& program_dir, const QString& relative);

// The local time as 14 digits, year first ("20240131235959").
QString get_timestamp();

// Whether the program runs on the maker's own network: the build's host name resolves, in time, to the
// build's address. Without a configured host the answer is false at once and nothing is looked up.
bool check_at_home();

// Resolves a host name to its IPv4 addresses (dotted texts); on failure returns nothing and sets `error`.
using HostResolver = std::function<std::optional<QStringList>(const QString& host, QString& error)>;
// The system resolver (getaddrinfo, IPv4 only; on Windows through Qt's blocking look-up).
std::optional<QStringList> resolve_ipv4(const QString& host, QString& error);
// The check with its settings given: the look-up runs on a worker that is abandoned after `timeout_ms`.
bool check_at_home(const QString& host, const QString& address, int timeout_ms,
                   const HostResolver& resolver = resolve_ipv4);

// The names of the parent processes of this one, nearest first (empty where not known).
QStringList parent_process_names();
// Whether one of those names belongs to a development environment (debugger or IDE).
bool is_dev_process_chain(const QStringList& parent_names);
// The developer flag: true only when started from a development environment; false on any doubt.
bool detect_is_dev();

// Lets the interrupt signal (Ctrl+C) end the process at once, with no clean-up.
void let_interrupt_end_process();

} // namespace mirelo
