/*
 * Turns a command-line operand into a configuration. configuration_file resolves the operand to a
 * path: an existing file wins over a back-up id, which is looked up in the back-up store the
 * settings name. restore_configuration then reads that path through the context's operations, with
 * the console's file name set only for the duration of the read.
 */
#include "saved_configurations.h"

#include "app/text_format.h"
#include "file/file.h"
#include "safety/backup_store.h"

#include <QFileInfo>

namespace mirelo::cli {

QString configuration_file(CliContext& context, const QString& operand) {
    if (QFileInfo(operand).isFile()) {
        return operand;
    }
    const BackupSettings settings = backup_settings(context.settings());
    const std::vector<BackupEntry> found = BackupStore(settings.folder, settings.keep).find(operand);
    // Exactly one match gives its path. Several matches, the same id under more than one device,
    // end in a usage error that lists each of them as DEVICE/ID.
    if (found.size() == 1) {
        return found.front().path;
    }
    if (found.empty()) {
        throw CommandExit{EXIT_USAGE, format(QStringLiteral("no such file or back-up {}"), quoted(operand))};
    }
    QStringList devices;
    for (const BackupEntry& entry : found) {
        devices << entry.device + QLatin1Char('/') + entry.id;
    }
    throw CommandExit{EXIT_USAGE, format(QStringLiteral("back-up {} is not one: give one of {}"),
                                         quoted(operand), quoted_list(devices))};
}

ReadResult restore_configuration(CliContext& context, const QString& operand) {
    const QString path = configuration_file(context, operand);
    const bool old_format = QFileInfo(path).suffix() == QLatin1String(FILE_EXTENSION_OLD);
    context.console.set_file_name(path);
    const ReadResult result = context.functions().read_file_data(old_format);
    context.console.set_file_name(std::nullopt);
    if (!result.completed()) {
        throw CommandExit{EXIT_FAILED, QString()};
    }
    return result;
}

} // namespace mirelo::cli
