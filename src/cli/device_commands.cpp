#include "device_commands.h"
#include "cli_output.h"

#include "widget_edits.h"

#include "app/errors.h"
#include "app/text_format.h"
#include "operations/module_functions.h"
#include "operations/module_functions_messages.h"
#include "operations/module_functions_registry.h"
#include "file/file.h"
#include "settings/settings.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace mirelo::cli {

namespace {

// The question of the serial-number check before a write.
constexpr const char SN_DIFFERENT_QUESTION[] =
    "Serial number of device is different\nDo you want to continue?";

// Restores the file named on the command line, in the old format for ".mrl".
ReadResult restore(CliContext& context, const QString& path) {
    if (!QFileInfo(path).isFile()) {
        throw CommandExit{EXIT_USAGE, format(QStringLiteral("no such file {}"), quoted(path))};
    }
    const bool old_format = QFileInfo(path).suffix() == QLatin1String(FILE_EXTENSION_OLD);
    context.console.set_file_name(path);
    const ReadResult result = context.functions().read_file_data(old_format);
    context.console.set_file_name(std::nullopt);
    if (!result.completed()) {
        throw CommandExit{EXIT_FAILED, QString()};
    }
    return result;
}

// Exit status of a session that did not complete, after the messages it showed.
int failed() {
    return EXIT_FAILED;
}

// The serial number the device reports now, read as the window reads it; "invalid_sn" when it cannot be.
QString device_sn(ModuleFunctions& functions) {
    QString serial = QString::fromLatin1(INVALID_SN);
    std::vector<SimpleCommand>& commands = functions.module()->get_sn_commands();
    if (commands.empty()) {
        return serial;
    }
    SimpleCommand command = commands.front();
    const std::optional<QString> answer = functions.execute_module_command(command);
    if (answer && command.response) {
        serial = ModuleData::serial_from_answer(*command.response, *answer).value_or(serial);
    }
    return serial;
}

// Whether the write may go on after the serial-number check the settings ask for.
bool serial_number_accepted(CliContext& context) {
    ModuleFunctions& functions = context.functions();
    const bool check =
        context.settings().get_setting(QString::fromLatin1(DEVICE_CHECK_SN_BEFORE_WRITE_KEY)) ==
        SettingValue(DeviceYesNo::YES);
    if (!check) {
        return true;
    }
    const QString held = functions.module()->device_sn;
    if (device_sn(functions) == held) {
        return true;
    }
    return context.console.ask_yes_no_question(QString::fromLatin1(SN_DIFFERENT_QUESTION));
}

QJsonValue json_text(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

const WidgetItem* tool_entry(const std::vector<Menu*>& menus, const QString& label, SimpleCommand** command,
                             QStringList& labels) {
    for (Menu* menu : menus) {
        for (const auto& tool : menu->tool_items) {
            if (tool->widgets.empty() ||
                tool->widgets.front()->widget != QLatin1String(WIDGET_TYPE_TOOLMENUENTRY)) {
                continue;
            }
            const WidgetItem* widget = tool->widgets.front().get();
            labels << widget->label;
            if (widget->label == label && !*command) {
                *command = &tool->cmd;
                return widget;
            }
        }
    }
    return nullptr;
}

} // namespace

int run_read(CliContext& context) {
    ModuleFunctions& functions = context.functions();
    const ReadResult read = functions.read_module_data();
    // A cancelled read hands back nothing, and nothing of it is saved.
    if (!read.completed()) {
        return failed();
    }
    context.console.set_file_name(*context.args.output);
    const bool saved = functions.write_file_data();
    context.console.set_file_name(std::nullopt);
    if (!saved) {
        return EXIT_FAILED;
    }
    // The file holds what was read; items the device refused were reported above.
    return read.outcome == SessionOutcome::Completed ? EXIT_DONE : EXIT_FAILED;
}

int run_show(CliContext& context) {
    restore(context, context.args.operands.at(0));
    const std::vector<WidgetRow> rows = widget_rows(*context.functions().module());
    if (context.args.json) {
        QJsonArray array;
        for (const WidgetRow& row : rows) {
            QJsonObject object;
            object.insert(QStringLiteral("group"), row.group);
            object.insert(QStringLiteral("label"), row.label);
            object.insert(QStringLiteral("position"), row.position);
            object.insert(QStringLiteral("value"), json_text(row.value));
            object.insert(QStringLiteral("device_value"), json_text(row.device_value));
            array.append(object);
        }
        print_json(QJsonDocument(array));
        return EXIT_DONE;
    }
    for (const WidgetRow& row : rows) {
        print_out(format(QStringLiteral("{}\t{}\t{}\t{}"), row.group, row.label, row.position,
                         row.value ? *row.value : QStringLiteral("(none)")));
    }
    return EXIT_DONE;
}

int run_write(CliContext& context) {
    std::vector<WidgetEdit> edits;
    try {
        for (const QString& spec : context.args.edits) {
            edits.push_back(parse_edit(spec));
        }
    } catch (const ValueError& error) {
        throw CommandExit{EXIT_USAGE, error.message()};
    }
    restore(context, context.args.operands.at(0));
    ModuleFunctions& functions = context.functions();
    try {
        apply_edits(*functions.module(), edits);
    } catch (const ValueError& error) {
        throw CommandExit{EXIT_USAGE, error.message()};
    }
    if (!serial_number_accepted(context)) {
        return EXIT_FAILED;
    }
    switch (functions.write_module_data(context.args.write_all).outcome) {
    case SessionOutcome::Completed:
        return EXIT_DONE;
    case SessionOutcome::NothingToDo:
        if (context.args.quiet) {
            // The progress box that says so is not shown with --quiet.
            context.console.message(QString::fromLatin1(MF_NO_CHANGES));
        }
        return EXIT_DONE;
    case SessionOutcome::Busy:
    case SessionOutcome::Failed:
    case SessionOutcome::Cancelled:
    case SessionOutcome::CompletedWithFailures:
        break;
    }
    return EXIT_FAILED;
}

int run_tool(CliContext& context) {
    ModuleFunctions& functions = context.functions();
    const QString label = context.args.operands.at(0);
    ReadResult read = functions.read_module_data();
    if (!read.completed()) {
        return failed();
    }
    SimpleCommand* command = nullptr;
    QStringList labels;
    const WidgetItem* entry = tool_entry(read.menus, label, &command, labels);
    if (!entry) {
        throw CommandExit{EXIT_USAGE, format(QStringLiteral("the device has no tool {}; it has {}"),
                                             quoted(label), quoted_list(labels))};
    }
    if (command->is_serial_command) {
        const std::optional<QString> answer = functions.execute_module_command(*command);
        if (!answer || context.console.cancelled()) {
            return EXIT_FAILED;
        }
        print_out(answer->trimmed());
    }
    if (command->is_method_command) {
        ModuleFunctionsArguments arguments;
        arguments.window = &context.console;
        arguments.module_dir = functions.module_dir;
        arguments.settings = &functions.settings;
        arguments.tool_version = functions.tool_version;
        arguments.tool_hash = functions.tool_hash;
        arguments.link_console = functions.link_console();
        arguments.log_window = functions.log_window.data();
        try {
            if (run_module_method_command(command->cmd, arguments, functions.module())) {
                read = functions.read_module_data();
                if (!read.completed()) {
                    return EXIT_FAILED;
                }
            }
        } catch (const MireloError& error) {
            throw CommandExit{EXIT_FAILED, error.message()};
        }
    }
    // A question answered No stopped the tool before it did its work.
    const bool refused = context.console.refused_questions() > 0;
    return context.console.alerts() == 0 && !refused ? EXIT_DONE : EXIT_FAILED;
}

} // namespace mirelo::cli
