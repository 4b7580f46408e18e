/*
 * Implements the `backups` and `diff` commands. `backups` lists the entries of the configured
 * back-up folder, optionally for one device, as JSON or as tab-separated lines. `diff` loads each
 * operand into the context's module operations, in turn: the device is read, and any other operand
 * is restored from a file or back-up. It then compares the two loaded modules. The exit status of
 * `diff` tells equal from different.
 */
#include "safety_commands.h"
#include "cli_output.h"
#include "safety_output.h"
#include "saved_configurations.h"

#include "app/text_format.h"
#include "operations/module_functions.h"
#include "safety/backup_store.h"
#include "safety/config_diff.h"
#include "safety/safety_messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace mirelo::cli {

namespace {

// The word that names the device, read now, in place of a configuration.
const QString DEVICE_OPERAND = QStringLiteral("device");

// An absent text becomes JSON null rather than an empty string.
QJsonValue json_text(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// The configuration an operand of diff names; every failure ends the command with status 2, as 1 means
// that the two differ.
std::shared_ptr<ModuleData> configuration(CliContext& context, const QString& operand) {
    ModuleFunctions& functions = context.functions();
    try {
        // Any operand other than the word "device" goes to restore_configuration, which loads a
        // saved file or back-up and throws CommandExit when it cannot.
        if (operand == DEVICE_OPERAND) {
            if (!functions.read_module_data().completed()) {
                throw CommandExit{EXIT_USAGE, QStringLiteral("the device could not be read")};
            }
        } else {
            restore_configuration(context, operand);
        }
    } catch (const CommandExit& exit) {
        // Only the status is replaced; the original message is kept.
        throw CommandExit{EXIT_USAGE, exit.message};
    }
    return functions.module();
}

} // namespace

int run_backups(CliContext& context) {
    const BackupSettings settings = backup_settings(context.settings());
    const BackupStore store(settings.folder, settings.keep);
    // With no operand every device's back-ups are listed; the first operand limits the list to
    // that device.
    const std::optional<QString> device =
        context.args.operands.isEmpty() ? std::nullopt : std::optional<QString>(context.args.operands.at(0));
    const std::vector<BackupEntry> entries = store.list(device);
    if (context.args.json) {
        QJsonArray array;
        for (const BackupEntry& entry : entries) {
            QJsonObject object;
            object.insert(QStringLiteral("id"), entry.id);
            object.insert(QStringLiteral("device"), entry.device);
            // JSON gives the time in ISO format, while the text lines use the back-up list format.
            object.insert(QStringLiteral("time"), entry.time.toString(Qt::ISODate));
            object.insert(QStringLiteral("serial"), json_text(entry.serial));
            object.insert(QStringLiteral("kind"), backup_kind_text(entry.kind));
            object.insert(QStringLiteral("path"), entry.path);
            array.append(object);
        }
        print_json(QJsonDocument(array));
        return EXIT_DONE;
    }
    // The count goes to the console's messages, so standard output holds only the entry lines,
    // five tab-separated columns with the path given in JSON only.
    if (!context.args.quiet) {
        context.console.message(
            format(QStringLiteral("Back-ups in {}: {}"), store.folder(), int(entries.size())));
    }
    for (const BackupEntry& entry : entries) {
        print_out(format(QStringLiteral("{}\t{}\t{}\t{}\t{}"), entry.id, entry.device,
                         entry.time.toString(QString::fromUtf8(BACKUP_LIST_TIME_FORMAT)),
                         entry.serial.value_or(QString::fromUtf8(REVIEW_NOT_READ)),
                         backup_kind_text(entry.kind)));
    }
    return EXIT_DONE;
}

int run_diff(CliContext& context) {
    // The operand order is kept: the first operand is "a" (the first value of each row) and the
    // second is "b".
    const std::shared_ptr<ModuleData> first = configuration(context, context.args.operands.at(0));
    const std::shared_ptr<ModuleData> second = configuration(context, context.args.operands.at(1));
    const std::vector<DiffRow> rows = diff_configurations(*first, *second);
    if (context.args.json) {
        QJsonArray array;
        for (const DiffRow& row : rows) {
            array.append(diff_json(row));
        }
        print_json(QJsonDocument(array));
    } else {
        for (const DiffRow& row : rows) {
            print_out(diff_line(row));
        }
    }
    // Like diff's usual convention: no rows gives EXIT_DONE, and any difference gives EXIT_FAILED.
    return rows.empty() ? EXIT_DONE : EXIT_FAILED;
}

} // namespace mirelo::cli
