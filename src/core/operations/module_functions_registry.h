// The device-operations classes by name: "ModuleFunctions" followed by a suffix, the empty suffix for the
// general class and a model number for the class of that model. The main window builds its operations
// object here, and a new one of a model's class for each method command of the Tools menu.
#pragma once

#include "ipconnect/ip_console.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace mirelo {

class Interaction;
class LinkLog;
class ModuleData;
class ModuleFunctions;
class SessionObserver;
class Settings;

// The constructor arguments every device-operations class takes.
struct ModuleFunctionsArguments {
    Interaction* window = nullptr;
    QString module_dir;
    Settings* settings = nullptr;
    QString tool_version;
    QString tool_hash;
    LinkLog* log_window = nullptr;
    // Where the connection layer's diagnostic lines go; empty: standard output.
    IpConsole link_console;
    // What runs around the sessions of the new object (back-ups, read-back check); null: nothing.
    std::shared_ptr<SessionObserver> observer;
};

// The registered suffixes, the empty one first.
QStringList module_functions_suffixes();
// A new object of the class "ModuleFunctions" + suffix; null when no class has that suffix.
std::unique_ptr<ModuleFunctions> create_module_functions(const QString& suffix,
                                                         const ModuleFunctionsArguments& arguments);
// Every method command the registered classes offer, as "<suffix>.<method>".
QStringList method_command_names();
// Runs a method command "<suffix>.<method>" (a line end after it is dropped) on a new object of that class with the window's module data.
// Throws ValueError for a text of another form and AttributeError for a class or method that does not exist.
bool run_module_method_command(const QString& command, const ModuleFunctionsArguments& arguments,
                               const std::shared_ptr<ModuleData>& window_module);

} // namespace mirelo
