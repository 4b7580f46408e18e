// What every command of the headless front end works with: the parsed arguments, the console user, the
// settings of this run (link options applied to a private copy, so they are never stored) and the device
// operations built on them.
#pragma once

#include "cli_arguments.h"
#include "console_interaction.h"

#include "ipconnect/ip_console.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace mirelo {
class ModuleFunctions;
class SafetyObserver;
class Settings;
} // namespace mirelo

namespace mirelo::cli {

// The front end's own version and build identifier, handed to everything that records them.
struct ToolIdentity {
    QString version;
    QString hash;
};

class CliContext {
public:
    CliContext(const CliArguments& arguments, const QString& module_dir, const ToolIdentity& identity,
               ConsoleInteraction& console);
    ~CliContext();
    CliContext(const CliContext&) = delete;
    CliContext& operator=(const CliContext&) = delete;

    // The settings and the operations object, built on first use. With link options the settings are a
    // copy of the store that lives for this run only.
    ModuleFunctions& functions();
    Settings& settings();
    // The back-ups and read-back check of this run's sessions, installed on every operations object.
    const std::shared_ptr<SafetyObserver>& safety();

    const CliArguments& args;
    QString module_dir;
    ToolIdentity identity;
    ConsoleInteraction& console;

private:
    std::unique_ptr<QTemporaryDir> scratch_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<ModuleFunctions> functions_;
    std::shared_ptr<SafetyObserver> safety_;
};

// Where the connection layer's lines go in this front end: the log, and standard error with --verbose.
IpConsole link_console_of(const CliArguments& args);

// A failure of a command that ends it with the given status after its message was printed.
struct CommandExit {
    int status = EXIT_FAILED;
    QString message;
};

} // namespace mirelo::cli
