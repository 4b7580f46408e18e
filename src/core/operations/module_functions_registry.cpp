/*
 * Maps each class suffix to a factory and to the method commands that class offers, in one table
 * built on first use. Lookups scan the table in order and compare suffixes exactly. A method
 * command is split into suffix and method, and a fresh object of that class is built from the
 * given arguments. The method then runs on that object against the window's module data.
 */
#include "operations/module_functions_registry.h"

#include "app/errors.h"
#include "app/text_format.h"
#include "model/module_data_command.h"
#include "operations/module_functions.h"
#include "operations/module_functions_4471.h"
#include "operations/module_functions_messages.h"

#include <functional>
#include <utility>
#include <vector>

namespace mirelo {

namespace {

using Factory = std::function<std::unique_ptr<ModuleFunctions>(const ModuleFunctionsArguments&)>;

// Each factory checks both required pointers before dereferencing them. It then wires the link
// console (only when it is not empty) and the observer, which may be null, into the new object.
template <typename Class> Factory factory_of() {
    return [](const ModuleFunctionsArguments& a) {
        if (a.window == nullptr || a.settings == nullptr) {
            throw AttributeError(QStringLiteral("device operations need a window and settings"));
        }
        auto functions = std::make_unique<Class>(*a.window, a.module_dir, *a.settings, a.tool_version,
                                                 a.tool_hash, a.log_window);
        if (a.link_console) {
            functions->set_link_console(a.link_console);
        }
        functions->set_session_observer(a.observer);
        return functions;
    };
}

struct Registered {
    QString suffix;
    Factory factory;
    // The method commands the class offers to the Tools menu.
    QStringList methods;
};

// A fixed table: the classes are known when the program is built.
const std::vector<Registered>& registry() {
    // The empty suffix is the general class, which offers no method commands. Since lookups return
    // the first match, a later entry repeating a suffix would never be reached.
    static const std::vector<Registered> table{
        {QString(), factory_of<ModuleFunctions>(), {}},
        {QStringLiteral("4471"), factory_of<ModuleFunctions4471>(), ModuleFunctions4471::method_names()},
    };
    return table;
}

} // namespace

QStringList module_functions_suffixes() {
    QStringList suffixes;
    for (const auto& entry : registry()) {
        suffixes << entry.suffix;
    }
    return suffixes;
}

std::unique_ptr<ModuleFunctions> create_module_functions(const QString& suffix,
                                                         const ModuleFunctionsArguments& arguments) {
    for (const auto& entry : registry()) {
        if (entry.suffix == suffix) {
            return entry.factory(arguments);
        }
    }
    return nullptr;
}

QStringList method_command_names() {
    QStringList names;
    for (const auto& entry : registry()) {
        for (const QString& method : entry.methods) {
            // Example: suffix "4471" and method "reset_user_configuration" give
            // "4471.reset_user_configuration".
            names << entry.suffix + QLatin1Char('.') + method;
        }
    }
    return names;
}

bool run_module_method_command(const QString& command, const ModuleFunctionsArguments& arguments,
                               const std::shared_ptr<ModuleData>& window_module) {
    // A text with no dot or with more than one, such as "4471.a.b", does not split into exactly
    // two parts and is rejected.
    const QStringList parts = method_command_name(command).split(QLatin1Char('.'));
    if (parts.size() != 2) {
        throw ValueError(format(QStringLiteral("not a method command: {}"), quoted(command)));
    }
    // An empty first part, as in ".x", selects the general class, whose run_method_command then
    // decides.
    std::unique_ptr<ModuleFunctions> functions = create_module_functions(parts[0], arguments);
    if (!functions) {
        throw AttributeError(format(QString::fromLatin1(MF_UNKNOWN_CLASS),
                                    QString::fromLatin1(MF_CLASS_NAME_PREFIX) + parts[0]));
    }
    // A method the class does not know is left to that class's run_method_command.
    return functions->run_method_command(parts[1], window_module);
}

} // namespace mirelo
