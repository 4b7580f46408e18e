/*
 * Runs the device-facing commands on the operations object the context hands out: read saves a
 * completed read to the output file, show lists the widgets of a restored configuration, write
 * applies edits to a restored configuration and then either reviews it or writes it, and tool runs
 * one Tools menu entry found in a fresh read. Each returns an exit status, and usage problems
 * leave as a thrown CommandExit. The write path keeps an order: edits are parsed before anything
 * is restored, applied after the restore, and the serial-number check comes only once a dry run is
 * ruled out.
 */
#include "device_commands.h"
#include "cli_output.h"

#include "safety_output.h"
#include "saved_configurations.h"
#include "widget_edits.h"

#include "app/errors.h"
#include "app/text_format.h"
#include "file/file.h"
#include "operations/module_functions.h"
#include "operations/module_functions_messages.h"
#include "operations/module_functions_registry.h"
#include "safety/write_review.h"
#include "settings/settings.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

namespace mirelo::cli {

namespace {

// The question of the serial-number check before a write.
constexpr const char SN_DIFFERENT_QUESTION[] =
    "Serial number of device is different\nDo you want to continue?";

// Exit status of a session that did not complete, after the messages it showed.
int failed() {
    return EXIT_FAILED;
}

// The serial number the device reports now, read as the window reads it; "invalid_sn" when it cannot be.
QString device_sn(ModuleFunctions& functions) {
    // Starts at the invalid marker, so a module with no serial-number command, a command that gets
    // no answer, and an answer that yields no serial number all give the same value.
    QString serial = QString::fromLatin1(INVALID_SN);
    std::vector<SimpleCommand>& commands = functions.module()->get_sn_commands();
    if (commands.empty()) {
        return serial;
    }
    // Only the first serial-number command is sent, and it is sent as a copy.
    SimpleCommand command = commands.front();
    const std::optional<QString> answer = functions.execute_module_command(command);
    if (answer && command.response) {
        serial = ModuleData::serial_from_answer(*command.response, *answer).value_or(serial);
    }
    return serial;
}

// An absent text becomes JSON null rather than an empty string, so an empty value and no value
// stay distinct.
QJsonValue json_text(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace

// Walks every menu in order and records the label of every entry whose first widget is a tool-menu
// entry, even after a match, so the error message can list them all. Tools with no widgets or
// another first widget are skipped. Only the first matching label is returned, so a later
// duplicate is listed but never chosen, and null comes back when none matches.
ToolItem* tool_entry(const std::vector<Menu*>& menus, const QString& label, QStringList& labels) {
    ToolItem* found = nullptr;
    for (Menu* menu : menus) {
        for (const auto& tool : menu->tool_items) {
            if (tool->widgets.empty() ||
                tool->widgets.front()->widget != QLatin1String(WIDGET_TYPE_TOOLMENUENTRY)) {
                continue;
            }
            labels << tool->widgets.front()->label;
            if (tool->widgets.front()->label == label && !found) {
                found = tool.get();
            }
        }
    }
    return found;
}

// The check runs only when the setting is exactly Yes. A device that cannot report its serial
// number yields the invalid marker, which matches only when the held value is that same marker.
bool serial_number_accepted(ModuleFunctions& functions, Interaction& user) {
    const bool check =
        functions.settings.get_setting(QString::fromLatin1(DEVICE_CHECK_SN_BEFORE_WRITE_KEY)) ==
        SettingValue(DeviceYesNo::YES);
    if (!check) {
        return true;
    }
    const QString held = functions.module()->device_sn;
    if (device_sn(functions) == held) {
        return true;
    }
    return user.ask_yes_no_question(QString::fromLatin1(SN_DIFFERENT_QUESTION));
}

int run_read(CliContext& context) {
    ModuleFunctions& functions = context.functions();
    const ReadResult read = functions.read_module_data();
    // A cancelled read hands back nothing, and nothing of it is saved.
    if (!read.completed()) {
        return failed();
    }
    // The output file name is handed to the console just for the save and cleared right after,
    // whether or not the save succeeded.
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
    // The first operand names the saved configuration loaded into the module before its widgets
    // are listed.
    restore_configuration(context, context.args.operands.at(0));
    const std::vector<WidgetRow> rows = widget_rows(*context.functions().module());
    if (context.args.json) {
        QJsonArray array;
        for (const WidgetRow& row : rows) {
            QJsonObject object;
            object.insert(QStringLiteral("group"), row.group);
            object.insert(QStringLiteral("label"), row.label);
            object.insert(QStringLiteral("position"), row.position);
            // value and device_value may each be absent and then appear as null.
            object.insert(QStringLiteral("value"), json_text(row.value));
            object.insert(QStringLiteral("device_value"), json_text(row.device_value));
            array.append(object);
        }
        print_json(QJsonDocument(array));
        return EXIT_DONE;
    }
    for (const WidgetRow& row : rows) {
        // Text output is tab separated, leaves out device_value, and prints (none) where no value
        // is held.
        print_out(format(QStringLiteral("{}\t{}\t{}\t{}"), row.group, row.label, row.position,
                         row.value ? *row.value : QStringLiteral("(none)")));
    }
    return EXIT_DONE;
}

int run_write(CliContext& context) {
    // Every --set spec is parsed before the configuration is restored, so a malformed edit stops
    // the command as a usage error before any restore.
    std::vector<WidgetEdit> edits;
    try {
        for (const QString& spec : context.args.edits) {
            edits.push_back(parse_edit(spec));
        }
    } catch (const ValueError& error) {
        throw CommandExit{EXIT_USAGE, error.message()};
    }
    restore_configuration(context, context.args.operands.at(0));
    ModuleFunctions& functions = context.functions();
    try {
        // Edits that do not fit the restored widgets are usage errors too, carrying the error's
        // message.
        apply_edits(*functions.module(), edits);
    } catch (const ValueError& error) {
        throw CommandExit{EXIT_USAGE, error.message()};
    }
    // A dry run reviews what would be sent, honouring --all, and returns success without the
    // serial-number check or any write.
    if (context.args.dry_run) {
        const std::vector<ReviewRow> rows = review_write(functions, context.args.write_all);
        if (context.args.json) {
            QJsonArray array;
            for (const ReviewRow& row : rows) {
                array.append(review_json(row));
            }
            print_json(QJsonDocument(array));
        } else {
            for (const ReviewRow& row : rows) {
                print_out(review_line(row));
            }
        }
        context.console.message(dry_run_summary(rows));
        return EXIT_DONE;
    }
    // A declined serial-number question ends the command as a failure with nothing written.
    if (!serial_number_accepted(functions, context.console)) {
        return EXIT_FAILED;
    }
    const WriteResult written = functions.write_module_data(context.args.write_all);
    // The read-back line appears only when verification passed and --quiet is off;
    // written.verified is the count of elements read back.
    if (written.verify == VerifyOutcome::Passed && !context.args.quiet) {
        context.console.message(format(QStringLiteral("{} ({} element(s) read back)"),
                                       QString::fromLatin1(MF_WRITE_VERIFIED), written.verified));
    }
    // Only a completed write or one with nothing to do counts as success; every other outcome
    // falls through to EXIT_FAILED.
    switch (written.outcome) {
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
    // The tool list comes from the menus of a fresh read, so the device is read before the label
    // is looked up.
    ReadResult read = functions.read_module_data();
    if (!read.completed()) {
        return failed();
    }
    QStringList labels;
    ToolItem* entry = tool_entry(read.menus, label, labels);
    if (!entry) {
        throw CommandExit{EXIT_USAGE, format(QStringLiteral("the device has no tool {}; it has {}"),
                                             quoted(label), quoted_list(labels))};
    }
    // An entry that changes the device beyond its settings asks first; only --yes answers Yes.
    if (entry->confirm && !context.console.ask_yes_no_question(*entry->confirm)) {
        return EXIT_FAILED;
    }
    // A command may be a serial command, a method command or both; a serial one's trimmed answer
    // is printed before any method runs, and no answer or a cancel fails the tool.
    SimpleCommand* command = &entry->cmd;
    if (command->is_serial_command) {
        const std::optional<QString> answer = functions.execute_module_command(*command);
        if (!answer || context.console.cancelled()) {
            return EXIT_FAILED;
        }
        print_out(answer->trimmed());
    }
    if (command->is_method_command) {
        // The method gets the console as its window, plus the operations' own directory, settings,
        // versions, link console, log window and observer.
        ModuleFunctionsArguments arguments;
        arguments.window = &context.console;
        arguments.module_dir = functions.module_dir;
        arguments.settings = &functions.settings;
        arguments.tool_version = functions.tool_version;
        arguments.tool_hash = functions.tool_hash;
        arguments.link_console = functions.link_console();
        arguments.log_window = functions.log_window.data();
        arguments.observer = functions.session_observer();
        try {
            // When the method returns true the device is read again, and a read that does not
            // complete fails the tool; a MireloError from the method becomes a failed exit with
            // its message.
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
    // Success needs no alerts on the console over the whole run as well as no refused questions.
    return context.console.alerts() == 0 && !refused ? EXIT_DONE : EXIT_FAILED;
}

} // namespace mirelo::cli
