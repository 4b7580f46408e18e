// The requests of the window built on the session runner: reading the device (identification, group
// reads, menus), writing it (group writes, clean-up, reset) and running a single menu command.
#include "operations/module_functions.h"

#include "app/logging.h"
#include "app/text_format.h"
#include "definitions/module.h"
#include "model/module_data_dump.h"
#include "operations/module_functions_messages.h"
#include "device/device.h"
#include "app/interaction.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace mirelo {

namespace {

QString text_of(const char* text) {
    return QString::fromUtf8(text);
}

// An absent filter means no group filter at all, not an empty filter text.
std::optional<QString> group_filter_of(const std::optional<OperationFilter>& filter) {
    return filter ? std::optional<QString>(filter->group_filter) : std::nullopt;
}

std::optional<QString> item_filter_of(const std::optional<OperationFilter>& filter) {
    return filter ? std::optional<QString>(filter->item_filter) : std::nullopt;
}

// The groups of the module as they stand now, so that the loop over them may remove some afterwards.
std::vector<Group*> group_list(ModuleData& data) {
    std::vector<Group*> groups;
    for (const auto& group : data.get_groups()) {
        groups.push_back(group.get());
    }
    return groups;
}

// Keeps the window painted while a text must stay readable.
void pause_readable(int ms) {
    // Only non-user events are processed, so the window repaints but clicks and keys wait until
    // the pause ends; the 10 ms sleep keeps the loop from spinning.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(10);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Reading the device

ReadResult ModuleFunctions::read_module_data(const std::optional<OperationFilter>& filter) {
    // The filters are copied out of the optional before the lambdas capture them by value, so the
    // steps hold their own copies.
    const std::optional<QString> group_filter = group_filter_of(filter);
    const std::optional<QString> item_filter = item_filter_of(filter);
    // Each Operation pairs a step with the result it keeps if the step never runs. Identification,
    // group read and menus run in that order, with the read clean-up as teardown.
    Operation<bool> identify(
        [this](ProgressBox& box, Device& device) { return get_module_metadata(box, device); }, false);
    Operation<GroupsRead> groups(
        [this, group_filter, item_filter](ProgressBox& box, Device& device) {
            return read_module_group_data(box, device, group_filter, item_filter);
        },
        GroupsRead{});
    Operation<std::vector<Menu*>> menus(
        [this](ProgressBox& box, Device& device) { return read_module_menu_data(box, device); }, {});
    Operation<bool> clean_up(
        [this](ProgressBox& box, Device& device) { return run_setup_read_off_cmds(box, device); }, false);

    SessionOutcome outcome = run_session({&identify, &groups, &menus}, {&clean_up});
    // Outcomes are refined only for a completed session. A cancel noticed after the steps wins
    // over failures, and a fatal read or any failed shown group turns Completed into
    // CompletedWithFailures.
    if (outcome == SessionOutcome::Completed) {
        const GroupsRead& read = groups.get_result();
        show_failures(read.failures, text_of(MF_OPERATION_READ));
        if (must_cancel_) {
            outcome = SessionOutcome::Cancelled;
        } else if (read.fatal || !read.failures.empty()) {
            outcome = SessionOutcome::CompletedWithFailures;
        }
    }
    // The data is marked as coming from the device, and the observer is told, only when ran_to_end
    // accepts the outcome; the dump is logged in every case.
    if (ran_to_end(outcome)) {
        data_origin_ = DataOrigin::Device;
        if (observer_) {
            observer_->read_completed(*this, *module_);
        }
    }
    log_pickle_data(module_.get(), text_of(MF_DUMP_READ_DEVICE));
    // Unfinished sessions return no groups, menus or module, so the caller has nothing partial to
    // show.
    if (!ran_to_end(outcome)) {
        return ReadResult{outcome, {}, {}, nullptr};
    }
    return ReadResult{outcome, groups.get_result().groups, menus.get_result(), module_};
}

GroupsRead ModuleFunctions::read_module_group_data(ProgressBox& box, Device& device,
                                                   const std::optional<QString>& group_filter,
                                                   const std::optional<QString>& item_filter) {
    const std::vector<Group*> groups = group_list(*module_);
    // One progress step per group, advanced before each group including skipped and removed ones,
    // so the bar reaches the group count.
    box.add_progress_bar(int(groups.size()));
    GroupsRead read;
    std::vector<Group*> removal;
    int progress = 0;
    for (Group* group : groups) {
        box.set_progress_bar(++progress);
        // A cancelled read ends the session unfinished, so that nobody takes the groups read so far for
        // the device's configuration; the read clean-up still runs as a teardown step.
        if (must_cancel_) {
            throw OperationAbortedError(QString());
        }
        // Groups that should not be read are collected here and removed from the module only after
        // the loop.
        if (!ModuleData::should_read(*group, &device, at_home, group_filter)) {
            removal.push_back(group);
            continue;
        }
        // A group that is not shown is still read: its items may leave attributes that shown ones use.
        const bool show = ModuleData::should_show_group(*group, &device, at_home);
        if (show) {
            const QString text = format(text_of(MF_READING_TAB), group->name);
            set_status_bar_text(text);
            logging::debug(QStringLiteral("{}"), text);
        } else {
            logging::debug(text_of(MF_LOG_SKIPPED_READING_TAB), group->name);
        }
        const GroupReadResult result = module_->run_group_read_cmds(*group, device, item_filter);
        // A fatal result returns before the removal loop, so groups marked for removal stay in the
        // module in that case.
        if (result.fatal) {
            show_alert(text_of(MF_NO_RESPONSE));
            read.fatal = true;
            return read;
        }
        if (!result.passed) {
            logging::info(text_of(MF_LOG_READ_GROUP_ERROR), group->name);
        }
        // Only shown groups enter the result and the failure list; a hidden group's failure is
        // logged but not reported to the user.
        if (show) {
            read.groups.push_back(group);
            if (!result.passed) {
                read.failures.push_back(FailureEntry{group->name, result.results});
            }
        }
    }
    logging::trace(text_of(MF_LOG_FINISHED_GROUPS));
    QStringList removed;
    for (Group* group : removal) {
        removed << group->name;
        module_->remove_group(*group);
    }
    logging::trace(text_of(MF_LOG_REMOVED_GROUPS), removed);
    return read;
}

// Menus are chosen by should_show_menu and at_home alone; the box and device are unused and only
// keep the step's signature.
std::vector<Menu*> ModuleFunctions::read_module_menu_data(ProgressBox&, Device&) {
    std::vector<Menu*> menus;
    for (const auto& menu : module_->get_menus()) {
        logging::trace(text_of(MF_LOG_FOUND_MENU), menu->label);
        if (ModuleData::should_show_menu(*menu, at_home)) {
            menus.push_back(menu.get());
        }
    }
    return menus;
}

bool ModuleFunctions::run_setup_read_off_cmds(ProgressBox&, Device& device) {
    return module_->run_setup_read_off_cmds(device).passed;
}

// ---------------------------------------------------------------------------------------------------------
// Writing the device

WriteResult ModuleFunctions::write_module_data(bool write_all, const std::optional<OperationFilter>& filter) {
    const std::optional<QString> group_filter = group_filter_of(filter);
    const std::optional<QString> item_filter = item_filter_of(filter);
    // Whether this session's group writes began: only then does `any_cmds` tell what this session sent.
    bool writes_began = false;
    // The step sets the flag as it starts, so a session that stops before the writes leaves it
    // false.
    Operation<GroupsWritten> writes(
        [this, write_all, group_filter, item_filter, &writes_began](ProgressBox& box, Device& device) {
            writes_began = true;
            return write_module_group_data(box, device, write_all, group_filter, item_filter);
        },
        GroupsWritten{});
    Operation<bool> clean_up(
        [this](ProgressBox& box, Device& device) { return run_setup_write_off_cmds(box, device); }, false);
    VerifyResult checked;
    bool checked_ran = false;
    // The step captures the write step and the check's results by reference; all of them live in
    // this function, which outlasts the session.
    Operation<bool> read_back(
        [this, &writes, &checked, &checked_ran, item_filter](ProgressBox& box, Device& device) {
            const GroupsWritten& sent = writes.get_result();
            // Nothing to compare after a write that sent nothing, stopped or was cancelled half-way.
            if (!writes.is_finished() || !sent.any_cmds || sent.fatal || must_cancel_) {
                return true;
            }
            // observer_ is not tested here because this step joins the teardown only when an
            // observer exists.
            checked = observer_->verify_written(*this, box, device, WrittenGroups{sent.written, item_filter});
            checked_ran = true;
            return checked.passed();
        },
        true);
    Operation<bool> reset([this](ProgressBox& box, Device& device) { return reset_after_write(box, device); },
                          false);

    // The read-back check comes after the write's clean-up and before the reset, which may bring back
    // values the device stored before.
    std::vector<OperationStep*> teardown{&clean_up};
    // The read-back runs only with an observer and the verify setting at YES, its default applying
    // when the setting is missing.
    if (observer_ &&
        settings.get_setting(QString::fromLatin1(DEVICE_VERIFY_AFTER_WRITE_KEY),
                             DEVICE_VERIFY_AFTER_WRITE_DEFAULT) == SettingValue(DeviceYesNo::YES)) {
        teardown.push_back(&read_back);
    }
    teardown.push_back(&reset);

    // No identification: a write uses the data of the last read or restore as it stands.
    WriteResult result;
    result.outcome = run_session({&writes}, teardown);
    const GroupsWritten& written = writes.get_result();
    // In a completed session, cancellation takes priority over failures, and failures over
    // NothingToDo; a failed reset or a mismatched read-back also counts as a failure.
    if (result.outcome == SessionOutcome::Completed) {
        show_failures(written.failures, text_of(MF_OPERATION_WRITE));
        for (const FailureReport& report : checked.mismatches) {
            window_.show_failure(report);
        }
        if (must_cancel_) {
            result.outcome = SessionOutcome::Cancelled;
        } else if (written.fatal || !written.failures.empty() || !reset.get_result() || !checked.passed()) {
            result.outcome = SessionOutcome::CompletedWithFailures;
        } else if (!written.any_cmds) {
            result.outcome = SessionOutcome::NothingToDo;
        }
    }
    // checked_ran is set only when the comparison actually ran, so a skipped read-back leaves
    // verify and verified as WriteResult initialises them.
    if (checked_ran) {
        result.verify = checked.passed() ? VerifyOutcome::Passed : VerifyOutcome::Failed;
        result.verified = checked.compared;
        if (result.outcome == SessionOutcome::Completed && checked.passed()) {
            // The verified text goes to the status bar only for a write that completed cleanly and
            // matched on read-back.
            set_status_bar_text(text_of(MF_WRITE_VERIFIED));
        }
    }
    // written needs at least one passing group and at least one command sent.
    result.written = written.success && written.any_cmds;
    // Also after a cancel or a lost link: whatever reached the device is worth a record.
    if (writes_began && any_cmds && observer_) {
        observer_->write_sent(*this, *module_);
    }
    return result;
}

GroupsWritten ModuleFunctions::write_module_group_data(ProgressBox& box, Device& device, bool write_all,
                                                       const std::optional<QString>& group_filter,
                                                       const std::optional<QString>& item_filter) {
    // any_cmds is a member that reset_after_write and write_module_data read later, so each write
    // session starts it from false here.
    any_cmds = false;
    bool success = false;
    bool fatal = false;
    Failures failures;
    std::vector<WrittenGroup> written;
    const std::vector<Group*> groups = group_list(*module_);
    box.add_progress_bar(int(groups.size()));
    int progress = 0;
    // A write of everything never writes the groups that are only shown at home.
    const bool write_at_home = at_home && !write_all;
    // A value the link cannot carry stops the write before its first command, not half-way.
    for (Group* group : groups) {
        // The same should_write test is repeated in the write loop, so the checked groups are
        // exactly the ones written.
        if (ModuleData::should_write(*group, &device, write_at_home, group_filter)) {
            ModuleData::check_link_texts(group->get_write_cmds(write_all, item_filter));
        }
    }
    for (Group* group : groups) {
        box.set_progress_bar(++progress);
        // A cancel between groups returns an empty result and drops the list of groups already
        // written. any_cmds keeps its value, so reset_after_write still sees that commands went
        // out.
        if (must_cancel_) {
            return GroupsWritten{};
        }
        if (!ModuleData::should_write(*group, &device, write_at_home, group_filter)) {
            continue;
        }
        set_status_bar_text(format(text_of(MF_WRITING_TAB), group->name));
        const GroupWriteResult result = module_->run_group_write_cmds(*group, device, write_all, item_filter);
        // A fatal result sets any_cmds and fatal and stops the loop; the group is not added to
        // written, so no read-back compares it.
        if (result.fatal) {
            show_alert(text_of(MF_NO_RESPONSE));
            any_cmds = true;
            fatal = true;
            break;
        }
        if (result.any_cmds) {
            any_cmds = true;
        }
        written.push_back(WrittenGroup{group, result.results});
        if (!result.passed) {
            logging::info(text_of(MF_LOG_WRITE_GROUP_ERROR), group->name);
            failures.push_back(FailureEntry{group->name, result.results});
        } else {
            // success becomes true as soon as one group passes, even when others fail.
            success = true;
        }
    }
    return GroupsWritten{success, any_cmds, failures, fatal, std::move(written)};
}

bool ModuleFunctions::run_setup_write_off_cmds(ProgressBox&, Device& device) {
    // A session that wrote nothing ends without the write clean-up's store (see finish_write_setup).
    return module_->finish_write_setup(device).passed;
}

bool ModuleFunctions::reset_after_write(ProgressBox& box, Device& device) {
    // With nothing sent, the no-changes text stays up for MF_NO_CHANGES_PAUSE_MS (600 ms) and the
    // step passes.
    if (!any_cmds) {
        box.set_text(text_of(MF_NO_CHANGES));
        pause_readable(MF_NO_CHANGES_PAUSE_MS);
        return true;
    }
    // A cancel after commands went out warns that the device may be indeterminate, sends no reset
    // and still passes.
    if (must_cancel_) {
        show_alert(text_of(MF_WRITE_INTERRUPTED));
        return true;
    }
    // The reset runs only when the setting equals YES; no default is passed here.
    if (settings.get_setting(QString::fromLatin1(DEVICE_RESET_AFTER_WRITE_KEY)) ==
        SettingValue(DeviceReset::YES)) {
        set_status_bar_text(text_of(MF_RESETTING));
        box.add_progress_bar(0);
        box.set_text(text_of(MF_RESETTING_WAIT));
        // A failed reset is the only way this step fails, which turns the write outcome into
        // CompletedWithFailures.
        if (!module_->run_reset_cmds(device).passed) {
            show_alert(text_of(MF_RESET_FAILED));
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// A single menu command

std::optional<QString> ModuleFunctions::execute_module_command(SimpleCommand& cmd) {
    // This default result stands when the command step never runs.
    ModuleCommandResult failed;
    Operation<ModuleCommandResult> command(
        [this, &cmd](ProgressBox& box, Device& device) { return run_module_command(box, device, cmd); },
        failed);
    // The write clean-up is the teardown because the command runs inside the write setup started
    // by run_module_command.
    Operation<bool> clean_up(
        [this](ProgressBox& box, Device& device) { return run_setup_write_off_cmds(box, device); }, false);
    // A failed session gives no answer, and so does a failed command after showing its failures;
    // an empty optional therefore means failure without telling which.
    if (!run_operations({&command}, {&clean_up})) {
        return std::nullopt;
    }
    const ModuleCommandResult& result = command.get_result();
    if (!result.passed) {
        show_failures(result.failures, text_of(MF_OPERATION_RUN));
        return std::nullopt;
    }
    return result.answer;
}

ModuleCommandResult ModuleFunctions::run_module_command(ProgressBox&, Device& device, SimpleCommand& cmd) {
    // Without a passing write setup the command is never sent; the returned result is built
    // without running it.
    if (!module_->run_setup_write_on_cmds(device).passed) {
        return ModuleCommandResult{true, false, QString(), {}};
    }
    const CommandResults results = module_->run_cmds(std::vector<SimpleCommand*>{&cmd}, device);
    ModuleCommandResult result;
    // Only the first command's first pass flag and response are used; with no results, result
    // keeps its defaults.
    if (!results.empty() && !results.front().passed.empty()) {
        result.passed = results.front().passed.front();
        result.answer = results.front().responses.front().value_or(QString());
    }
    // The failure entry is always added under the placeholder group name, but
    // execute_module_command shows it only when the command did not pass.
    result.failures.push_back(FailureEntry{text_of(MF_PLACEHOLDER_GROUP), results});
    return result;
}

} // namespace mirelo
