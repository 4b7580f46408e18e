/*
 * Adds two model-specific method commands to the general device operations. Resetting the user
 * configuration first asks the user. It then reads the calibration items from the device, saves
 * the whole module data to a timestamped file, sends the reset command and writes the calibration
 * items back. A refusal or a failed read, save or command stops before the reset. Writing window
 * calibration data swaps in the window's module data and writes only its calibration items.
 * run_method_command dispatches by exact name and hands every other name to the base class.
 */
#include "operations/module_functions_4471.h"

#include "app/errors.h"
#include "app/text_format.h"
#include "app/utils.h"
#include "operations/module_functions_messages.h"
#include "file/file.h"
#include "app/interaction.h"

#include <QDir>

namespace mirelo {

namespace {

// The reset command and the exact answer it expects. The two waits, in ms, go to SimpleCommand
// with them: one after the command is sent and one for the response.
constexpr const char RESET_CFG_CMD[] = "+CFG=1\r";
constexpr const char RESET_CFG_RESPONSE[] = "OK\r";
constexpr int RESET_CFG_CMD_WAIT_MS = 50;
constexpr int RESET_CFG_RESPONSE_WAIT_MS = 400;

constexpr const char CALIBRATION_FOLDER[] = "calibrationData";
constexpr const char CALIBRATION_SUFFIX[] = "-calibration";

constexpr const char QUESTION_RESET_USER_CONFIGURATION[] =
    "This will reset all data to their default values\nDo you want to continue?";
constexpr const char QUESTION_WRITE_CALIBRATION[] =
    "This will overwrite the calibration data\nDo you want to continue?";

constexpr const char METHOD_RESET_USER_CONFIGURATION[] = "reset_user_configuration";
constexpr const char METHOD_WRITE_WINDOW_CALIBRATION_DATA[] = "write_window_calibration_data";

// Both halves of the reset use this same filter, so the items written back are exactly the ones
// read before the reset.
OperationFilter calibration_filter() {
    return OperationFilter{QString::fromLatin1(MF_CALIBRATION_GROUP_FILTER),
                           QString::fromLatin1(MF_CALIBRATION_ITEM_FILTER)};
}

} // namespace

SimpleCommand ModuleFunctions4471::CMD_RESET_CFG() {
    return SimpleCommand(QString::fromLatin1(RESET_CFG_CMD), QStringList(), std::nullopt,
                         QString::fromLatin1(RESET_CFG_RESPONSE), RESET_CFG_CMD_WAIT_MS,
                         RESET_CFG_RESPONSE_WAIT_MS);
}

QString ModuleFunctions4471::get_calibration_filename() {
    const QString folder = get_writable_path(QString::fromLatin1(CALIBRATION_FOLDER));
    // The name is the timestamp text directly followed by the suffix, placed in the writable
    // calibration folder, so each back-up gets its own file.
    return QDir(folder).filePath(get_timestamp() + QString::fromLatin1(CALIBRATION_SUFFIX));
}

bool ModuleFunctions4471::reset_user_configuration(const std::shared_ptr<ModuleData>&) {
    if (!window().ask_yes_no_question(QString::fromLatin1(QUESTION_RESET_USER_CONFIGURATION))) {
        return false;
    }
    // Only the calibration items of the calibration groups are read; everything else leaves this data.
    const ReadResult read = read_module_data(calibration_filter());
    // The back-up is attempted even when the read did not complete; its result only counts in the
    // check below.
    const FileWriteResult backup = file->object_save(*module(), get_calibration_filename());
    // Nothing is reset unless the calibration data is safe in a file.
    if (!read.completed() || must_cancel() || !backup.success) {
        return false;
    }
    SimpleCommand reset_cfg = CMD_RESET_CFG();
    // execute_module_command gives an empty optional when the session or the command fails, so the
    // calibration data is written back only after the device answered the reset.
    if (!execute_module_command(reset_cfg)) {
        return false;
    }
    // The write's result is not checked: the reset has already happened, so true is returned and
    // the window reads the device again.
    write_module_data(false, calibration_filter());
    return true;
}

bool ModuleFunctions4471::write_window_calibration_data(const std::shared_ptr<ModuleData>& window_module) {
    if (!window().ask_yes_no_question(QString::fromLatin1(QUESTION_WRITE_CALIBRATION))) {
        return false;
    }
    // The window's own data, not a copy: the write callbacks commit what was written in the window's model.
    set_module(window_module);
    write_module_data(false, calibration_filter());
    // The window commits its widgets itself; nothing on the device needs reading again.
    return false;
}

QStringList ModuleFunctions4471::method_names() {
    return {QString::fromLatin1(METHOD_RESET_USER_CONFIGURATION),
            QString::fromLatin1(METHOD_WRITE_WINDOW_CALIBRATION_DATA)};
}

QStringList ModuleFunctions4471::method_commands() const {
    return method_names();
}

bool ModuleFunctions4471::run_method_command(const QString& name,
                                             const std::shared_ptr<ModuleData>& window_module) {
    // Names are matched exactly; anything else, including the base class's own method commands,
    // falls through to ModuleFunctions.
    if (name == QLatin1String(METHOD_RESET_USER_CONFIGURATION)) {
        return reset_user_configuration(window_module);
    }
    if (name == QLatin1String(METHOD_WRITE_WINDOW_CALIBRATION_DATA)) {
        return write_window_calibration_data(window_module);
    }
    return ModuleFunctions::run_method_command(name, window_module);
}

} // namespace mirelo
