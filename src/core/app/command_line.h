// The program's command line: its options, the development-build defaults, the check of the modules
// directory, and the log set-up the options ask for with the first lines of every session log.
// The application object reads it at start; the tests drive it with plain lists of texts.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace mirelo {

// The parsed command line.
struct Arguments {
    std::optional<QString> logfile;
    QString loglevel;
    bool clear_settings = false;
    QString module_dir;
    // "dark" or "light": the windows take the Fusion style with that palette; empty: the desktop's look.
    QString palette;
};

// A command line that ends the program before anything starts (version, help, rejected option): the
// exit status and the texts for standard output and standard error.
struct CommandLineExit {
    int status = 0;
    QString out;
    QString err;
};

using CommandLineResult = std::variant<Arguments, CommandLineExit>;

// The check behind --module-dir: returns the path of a readable directory, else throws ValueError with
// "{0} is not a valid path" (not a directory) or "{0} is not a readable dir".
QString readable_dir(const QString& path);

// The arguments after the program name as they are to be parsed: a development build (a version text
// holding "DEV") started without any argument logs at TRACE into "mirelo.log" in `home`.
QStringList with_dev_defaults(const QStringList& arguments, const QString& version, const QString& home);

// Parses the arguments after the program name. `default_module_dir` is taken when --module-dir is absent.
CommandLineResult parse_command_line(const QString& program, const QStringList& arguments,
                                     const QString& default_module_dir, const QString& version);

// The number of a level name as given on the command line (any case); throws ValueError
// "Invalid log level: %s" with the name as typed for one that is not a level.
int log_level_from_name(const QString& name);

// Sets the log up as the arguments ask: level, line format, PICKLE-only filter and destination (the
// log file, emptied, or nothing). Throws for an invalid level and for a log file that cannot be created.
void setup_logging(const Arguments& args);

// The first lines of a session log: start time, the program as invoked, each argument actually given,
// the version of the Qt run time.
void write_start_lines(const QString& program, const QStringList& arguments);

} // namespace mirelo
