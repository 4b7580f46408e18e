// The file requests of ModuleFunctions: restoring module data from a saved configuration and saving it.
// They hold the access lock like a device session, so a file dialog and a device session never overlap.
#include "operations/module_functions.h"

#include "app/errors.h"
#include "app/logging.h"
#include "app/text_format.h"
#include "model/module_data_dump.h"
#include "operations/module_functions_messages.h"
#include "file/file.h"
#include "app/interaction.h"

namespace mirelo {

namespace {

QString text_of(const char* text) {
    return QString::fromUtf8(text);
}

// A box that shows a file request's result for its minimum time.
ProgressOptions result_box_options() {
    ProgressOptions options;
    options.maximum_time = MF_FILE_RESULT_MAXIMUM_TIME;
    return options;
}

} // namespace

ReadResult ModuleFunctions::read_file_data(bool is_file_old_format) {
    const std::unique_ptr<AccessRelease> held = hold_device();
    if (!held) {
        logging::info(text_of(MF_LOG_BUSY), QStringLiteral("read_file_data"));
        return ReadResult{SessionOutcome::Busy, {}, {}, nullptr};
    }
    // Up while the file dialog is open.
    std::unique_ptr<ProgressBox> box = window_.open_progress(text_of(MF_READING_FILE_WAIT), ProgressOptions{});
    ReadResult result;
    try {
        set_status_bar_text(text_of(MF_READING_FILE));
        ModuleRestoreResult restored =
            file->object_restore(is_file_old_format ? SavedFormat::Old : SavedFormat::Current);
        box->set_running(false);
        box = window_.open_progress(restored.message, result_box_options());
        if (restored.data) {
            module_ = std::shared_ptr<ModuleData>(std::move(restored.data));
            data_origin_ = DataOrigin::File;
            // The link state saved with the data belonged to the session that read it.
            module_->start_link_session();
            log_pickle_data(module_.get(), text_of(MF_DUMP_READ_FILE));
            // Without a device no group is left out for its link kind.
            for (const auto& group : module_->get_groups()) {
                if (ModuleData::should_show_group(*group, nullptr, at_home)) {
                    result.groups.push_back(group.get());
                }
            }
            logging::trace(text_of(MF_LOG_FINISHED_GROUPS));
            for (const auto& menu : module_->get_menus()) {
                logging::trace(text_of(MF_LOG_FOUND_MENU_FILE), menu->label);
                if (ModuleData::should_show_menu(*menu, at_home)) {
                    result.menus.push_back(menu.get());
                }
            }
            result.module = module_;
            result.outcome = SessionOutcome::Completed;
        }
    } catch (const std::exception& error) {
        logging::error(text_of(MF_LOG_READ_FILE_FAILED), error_message(error));
        result = ReadResult{};
    }
    set_status_bar_text(std::nullopt);
    box->set_running(false);
    return result;
}

bool ModuleFunctions::write_file_data() {
    const std::unique_ptr<AccessRelease> held = hold_device();
    if (!held) {
        logging::info(text_of(MF_LOG_BUSY), QStringLiteral("write_file_data"));
        return false;
    }
    std::unique_ptr<ProgressBox> box = window_.open_progress(text_of(MF_WRITING_FILE_WAIT), ProgressOptions{});
    // Whatever happens, the status bar and the box are cleared before a failure reaches the caller.
    struct Clear {
        ModuleFunctions& functions;
        std::unique_ptr<ProgressBox>& box;
        ~Clear() {
            functions.set_status_bar_text(std::nullopt);
            box->set_running(false);
        }
    } clear{*this, box};

    set_status_bar_text(text_of(MF_WRITING_FILE));
    // The saved data holds no pending edits: each changed widget's current values become its original
    // ones, as after a write to a device. When nothing is saved (the dialog cancelled, the file not
    // written) the edits are pending again: they are in no file and on no device, and the next
    // "Write changes" must still send them.
    std::vector<std::pair<WidgetItem*, ValueList>> pending;
    for (const auto& group : module_->get_groups()) {
        const std::vector<SimpleCommand*> cmds = group->get_write_cmds(false);
        for (const auto& item : group->config_items) {
            if (item->is_changed) {
                for (const auto& widget : item->widgets) {
                    pending.emplace_back(widget.get(), *widget->value_original);
                }
            }
        }
        for (SimpleCommand* cmd : cmds) {
            if (cmd != nullptr) {
                cmd->run_write_callbacks(true);
                cmd->run_read_callbacks(true);
            }
        }
    }
    const FileWriteResult written = file->object_save(*module_);
    if (!written.success) {
        for (auto& [widget, original] : pending) {
            *widget->value_original = std::move(original);
        }
    }
    box->set_running(false);
    box = window_.open_progress(written.message, result_box_options());
    return written.success;
}

} // namespace mirelo
