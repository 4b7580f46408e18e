/*
 * Runs one device's row of a fleet run. run_fleet_row builds a RowSession on the calling worker
 * thread; the session creates the row's settings, a RowInteraction that stands in for the user,
 * and a ModuleFunctions. It then does the read, write, tool or diff the options ask for and turns
 * the outcome into a RowResult. FleetBoard is the state shared by the workers and the display
 * thread: every change to a row's view goes through its mutex and bumps version_. The board also
 * holds a pointer to each running session's ModuleFunctions so a cancel can reach it. A session
 * attaches in its constructor and detaches in its destructor, and the result reaches the board
 * only after that.
 */
#include "fleet_session.h"

#include "device_commands.h"
#include "safety_output.h"
#include "widget_edits.h"

#include "app/errors.h"
#include "app/interaction.h"
#include "app/logging.h"
#include "app/text_format.h"
#include "file/file.h"
#include "model/module_data.h"
#include "operations/module_functions.h"
#include "operations/module_functions_messages.h"
#include "operations/module_functions_registry.h"
#include "safety/safety_observer.h"
#include "settings/settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutexLocker>

namespace mirelo::cli::fleet {

// ---------------------------------------------------------------------------------------------------------
// The board

FleetBoard::FleetBoard(std::size_t rows) : rows_(rows), attached_(rows, nullptr) {}

// A copy taken under the lock, so the display thread gets a consistent picture while the workers
// go on changing rows.
std::vector<RowView> FleetBoard::views() const {
    QMutexLocker lock(&mutex_);
    return rows_;
}

// Only the state changes here. Like every other change on the board, it bumps version_ under the
// same lock.
void FleetBoard::start(std::size_t row) {
    QMutexLocker lock(&mutex_);
    rows_[row].state = RowState::Running;
    ++version_;
}

// The same stage reported again changes nothing and leaves version_ alone. The status bar and the
// box may both send the same text.
void FleetBoard::set_stage(std::size_t row, const QString& stage) {
    QMutexLocker lock(&mutex_);
    if (rows_[row].stage != stage) {
        rows_[row].stage = stage;
        ++version_;
    }
}

// Set and counted as a change every time, even when the values are the same as before.
void FleetBoard::set_progress(std::size_t row, int value, int maximum) {
    QMutexLocker lock(&mutex_);
    rows_[row].progress = value;
    rows_[row].progress_max = maximum;
    ++version_;
}

// The view's state is taken from the result's own state, so the two always agree.
void FleetBoard::finish(std::size_t row, const RowResult& result) {
    QMutexLocker lock(&mutex_);
    rows_[row].state = result.state;
    rows_[row].result = result;
    ++version_;
}

// A session attached after a cancel is cancelled at once, because cancel() reaches only the
// sessions attached when it ran. cancel() sets the flag and walks the list under this same mutex,
// so a session attached at the same moment is caught by one of the two.
void FleetBoard::attach(std::size_t row, ModuleFunctions* functions) {
    QMutexLocker lock(&mutex_);
    attached_[row] = functions;
    if (cancelled_.load()) {
        cancel_session(functions);
    }
}

// Called from the session's destructor before its ModuleFunctions is destroyed, so cancel() never
// reaches a destroyed session through this list.
void FleetBoard::detach(std::size_t row) {
    QMutexLocker lock(&mutex_);
    attached_[row] = nullptr;
}

// The flag is set first: work() takes no new rows, and a session that attaches later cancels
// itself. Then a cancel is queued to every session attached now.
void FleetBoard::cancel() {
    QMutexLocker lock(&mutex_);
    cancelled_.store(true);
    for (ModuleFunctions* functions : attached_) {
        if (functions != nullptr) {
            cancel_session(functions);
        }
    }
}

void FleetBoard::cancel_session(ModuleFunctions* functions) {
    // The operations live on their session's thread, which takes the call with the events it processes
    // while it waits for the device; the lock keeps them alive until the call is queued.
    QMetaObject::invokeMethod(functions, &ModuleFunctions::cancel_operation, Qt::QueuedConnection);
}

namespace {

// ---------------------------------------------------------------------------------------------------------
// The user of one session: it records what the operations tell it and answers their questions from the
// options, and shows the session's progress on the board.

class RowInteraction : public Interaction {
public:
    // yes comes from the options: every question gets that answer, and each No is counted in
    // refused.
    RowInteraction(FleetBoard& board, std::size_t row, bool yes) : board_(board), row_(row), yes_(yes) {}

    // Alerts are kept in order; failure_text and failures_text report the first one, and run_tool
    // reports the first one its command raised.
    void show_alert(const QString& text) override { alerts << text; }
    bool ask_yes_no_question(const QString& text) override {
        questions << text;
        if (!yes_) {
            ++refused;
        }
        return yes_;
    }
    // The progress options are ignored. The box holds a reference to this interaction and writes
    // its text and bar to this row's board entry, so it must not outlive the interaction.
    std::unique_ptr<ProgressBox> open_progress(const QString& text, const ProgressOptions&) override {
        // A new box has no bar until it is given one.
        board_.set_progress(row_, 0, 0);
        auto box = std::make_unique<Box>(*this);
        box->set_text(text);
        return box;
    }
    void show_failure(const FailureReport& report) override { failures.push_back(report); }
    // Both file choosers answer with file_name, which the session sets just before each file step,
    // and nullopt while it was never set.
    std::optional<QString> choose_open_file(const QString&, const QString&, const QString&) override {
        return file_name;
    }
    std::optional<QString> choose_save_file(const QString&, const QString&, const QString&) override {
        return file_name;
    }
    // A status bar text takes the stage over from the box's text; clearing it, with nullopt or an
    // empty text, shows the box's text again.
    void set_status_bar_text(const std::optional<QString>& text) override {
        status_ = text.value_or(QString());
        board_.set_stage(row_, status_.isEmpty() ? box_text_ : status_);
    }

    QStringList alerts;
    QStringList questions;
    // Questions answered No; it can grow only when yes_ is false.
    int refused = 0;
    std::vector<FailureReport> failures;
    std::optional<QString> file_name;

private:
    class Box : public ProgressBox {
    public:
        explicit Box(RowInteraction& owner) : owner_(owner) {}
        void set_text(const QString& text) override {
            owner_.box_text_ = text;
            if (owner_.status_.isEmpty()) {
                owner_.board_.set_stage(owner_.row_, text);
            }
        }
        void add_progress_bar(int progress_max) override {
            maximum_ = progress_max;
            owner_.board_.set_progress(owner_.row_, 0, maximum_);
        }
        void set_progress_bar(int progress) override {
            owner_.board_.set_progress(owner_.row_, progress, maximum_);
        }
        // The flag is only recorded and reported back; it starts as true.
        void set_running(bool must_run) override { running_ = must_run; }
        bool is_running() const override { return running_; }

    private:
        RowInteraction& owner_;
        int maximum_ = 0;
        bool running_ = true;
    };

    FleetBoard& board_;
    std::size_t row_;
    bool yes_;
    QString status_;
    QString box_text_;
};

// Of a text with several lines, only the first one, trimmed.
QString first_line(const QString& text) {
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Why a step that did not complete failed: the first thing the session told its user, or the cancel.
QString failure_text(const RowInteraction& user, const ModuleFunctions& functions, const QString& otherwise) {
    // Checked first: a cancelled session reports "cancelled" even when it also showed alerts.
    if (functions.must_cancel()) {
        return QStringLiteral("cancelled");
    }
    if (!user.alerts.isEmpty()) {
        return first_line(user.alerts.first());
    }
    return otherwise;
}

// What the failure reports of a session that ran to its end say, in a few words.
QString failures_text(const RowInteraction& user) {
    // Counts the failed rows of all reports and names each group once, in first-seen order.
    // Reports of 2 and 3 rows in group A and 1 in B give "6 item(s) failed in A, B". With no
    // failed rows, the first alert is used, and failing that a fixed text.
    int rows = 0;
    QStringList groups;
    for (const FailureReport& report : user.failures) {
        rows += int(report.rows.size());
        if (!groups.contains(report.group_name)) {
            groups << report.group_name;
        }
    }
    if (rows > 0) {
        return format(QStringLiteral("{} item(s) failed in {}"), rows, groups.join(QStringLiteral(", ")));
    }
    if (!user.alerts.isEmpty()) {
        return first_line(user.alerts.first());
    }
    return QStringLiteral("some items failed");
}

// What a read-back check that found other values says: how many elements, and the first of them.
QString verify_text(const RowInteraction& user) {
    // Only reports of the verify operation count. The first failed row gives the detail, with
    // "(none)" where the written or read-back value is missing. Without such rows, the count is 0
    // and the detail empty.
    int rows = 0;
    QString first;
    for (const FailureReport& report : user.failures) {
        if (report.operation != QLatin1String(MF_OPERATION_VERIFY)) {
            continue;
        }
        for (const FailureRow& row : report.rows) {
            // True for the very first row only, across all reports.
            if (rows++ == 0) {
                first = format(QStringLiteral("{}: {} sent {}, device holds {}"), report.group_name,
                               quoted(row.command.trimmed()),
                               row.written ? quoted(*row.written) : QStringLiteral("(none)"),
                               row.read_back ? quoted(*row.read_back) : QStringLiteral("(none)"));
            }
        }
    }
    return format(QStringLiteral("verify: {} element(s) differ from what was written; {}"), rows, first);
}

// Only the state and message are set; callers add the serial number or file where they know them.
RowResult failed(const QString& message) {
    RowResult result;
    result.state = RowState::Failed;
    result.message = message;
    return result;
}

// NothingToDo counts as completed, and callers that want a message for it add one. Cancelled
// always says "cancelled". Busy and Failed take their message from the cancel, the first alert, or
// a fixed text, in that order.
RowResult ended(SessionOutcome outcome, const RowInteraction& user, const ModuleFunctions& functions) {
    RowResult result;
    switch (outcome) {
    case SessionOutcome::Completed:
    case SessionOutcome::NothingToDo:
        result.state = RowState::Completed;
        break;
    case SessionOutcome::CompletedWithFailures:
        result.state = RowState::CompletedWithFailures;
        result.message = failures_text(user);
        break;
    case SessionOutcome::Cancelled:
        result = failed(QStringLiteral("cancelled"));
        break;
    case SessionOutcome::Busy:
    case SessionOutcome::Failed:
        result = failed(failure_text(user, functions, QStringLiteral("the session did not complete")));
        break;
    }
    return result;
}

// An empty serial number in the data means it is not known.
std::optional<QString> known_serial(const ModuleData& data) {
    if (data.device_sn.isEmpty()) {
        return std::nullopt;
    }
    return data.device_sn;
}

// Everything one session owns, made and destroyed on its thread.
class RowSession {
public:
    // Member order matters. user_ and settings_ are declared before functions_, which takes
    // references to both, so they are built first and destroyed last. backup_ and backup_warning_,
    // which the observer's callbacks write through this, are also declared before functions_ and
    // outlive it. The board gets the session only once functions_ is fully set up.
    RowSession(const FleetRow& row, std::size_t index, const FleetOptions& options, FleetBoard& board)
        : row_(row), index_(index), options_(options), board_(board), user_(board, index, options.yes),
          settings_(session_settings(options.snapshot, options.overrides, row)),
          functions_(user_, options.module_dir, *settings_, options.identity.version, options.identity.hash) {
        functions_.set_link_console(options.link_console);
        // The back-ups and the read-back check of a single device's sessions. Each session has its own
        // observer; the back-up store lets sessions that share a device folder save one after another.
        functions_.set_session_observer(
            std::make_shared<SafetyObserver>([this](const QString& text) { backup_warning_ = text; },
                                             [this](const BackupResult& saved) { backup_ = saved.path; }));
        board_.attach(index_, &functions_);
    }
    // The destructor body runs before the members are destroyed, so the board drops its pointer
    // while functions_ still exists.
    ~RowSession() { board_.detach(index_); }
    RowSession(const RowSession&) = delete;
    RowSession& operator=(const RowSession&) = delete;

    // The back-up path is attached whatever the outcome. A warning is appended after the action's
    // message, with "; " between the two.
    RowResult run() {
        RowResult result = run_action();
        result.backup = backup_;
        // A back-up that could not be saved never stops a session; the row says so.
        if (!backup_warning_.isEmpty()) {
            result.message = result.message.isEmpty()
                                 ? backup_warning_
                                 : result.message + QStringLiteral("; ") + backup_warning_;
        }
        return result;
    }

private:
    // The return after the switch is reached only for an action value outside the enum.
    RowResult run_action() {
        switch (options_.action) {
        case FleetAction::Read:
            return read();
        case FleetAction::Write:
            return write();
        case FleetAction::Tool:
            return tool();
        case FleetAction::Diff:
            return diff();
        }
        return failed(QStringLiteral("unknown action"));
    }

    // A session that starts after the run was cancelled would begin afresh (every session clears the
    // cancel of the one before), so a row stops between its sessions too.
    bool cancelled() const { return board_.cancelled(); }

    // Read saves to this path and diff looks for it there, so both pass the same serial number; a
    // device whose serial number is not known uses INVALID_SN in both.
    QString own_file(const QString& serial) const {
        return QDir(options_.folder)
            .filePath(fleet_file_name(row_.name, serial, row_.link,
                                      QLatin1Char('.') + QString::fromLatin1(FILE_EXTENSION)));
    }

    // A read that did not complete ends the row with its outcome. Otherwise, the save dialogue is
    // answered with the row's own path. A failed save fails the row but keeps the serial number
    // that was read.
    RowResult read() {
        const ReadResult read = functions_.read_module_data();
        if (!read.completed()) {
            return ended(read.outcome, user_, functions_);
        }
        RowResult result = ended(read.outcome, user_, functions_);
        result.serial = known_serial(*functions_.module());
        const QString path = own_file(result.serial.value_or(QString::fromLatin1(INVALID_SN)));
        user_.file_name = path;
        if (!functions_.write_file_data()) {
            RowResult not_saved = failed(format(QStringLiteral("could not save {}"), quoted(path)));
            not_saved.serial = result.serial;
            return not_saved;
        }
        result.file = path;
        return result;
    }

    // The configuration to write: the row's file restored, or the device read; then the row's edits.
    std::optional<RowResult> prepare_write() {
        // Returns nothing when the data is ready to write, or the result that ends the row. With a
        // file, the open dialogue is answered with it, and the older extension selects the old
        // format. Without a file, only a read that completed in full goes on.
        if (row_.file) {
            user_.file_name = *row_.file;
            const bool old_format = QFileInfo(*row_.file).suffix() == QLatin1String(FILE_EXTENSION_OLD);
            if (!functions_.read_file_data(old_format).completed()) {
                return failed(format(QStringLiteral("could not restore {}"), quoted(*row_.file)));
            }
        } else {
            const ReadResult read = functions_.read_module_data();
            if (read.outcome != SessionOutcome::Completed) {
                // Edits on a read with failed items would write values the device never gave.
                RowResult result = ended(read.outcome, user_, functions_);
                if (result.state == RowState::CompletedWithFailures) {
                    result.state = RowState::Failed;
                }
                return result;
            }
        }
        // Every edit is parsed before any is applied, so a malformed edit fails the row with the
        // data untouched. Errors that apply_edits raises fail the row the same way.
        std::vector<WidgetEdit> edits;
        try {
            for (const QString& edit : row_.edits) {
                edits.push_back(parse_edit(edit));
            }
            apply_edits(*functions_.module(), edits);
        } catch (const ValueError& error) {
            return failed(error.message());
        }
        return std::nullopt;
    }

    // The steps run in order: prepare, then either the dry-run review or the real write. For the
    // real write, the data's serial number is taken before the serial check can ask its questions,
    // and a cancel is looked at before and after that check.
    RowResult write() {
        if (std::optional<RowResult> stopped = prepare_write()) {
            stopped->file = row_.file;
            return *stopped;
        }
        if (options_.dry_run) {
            // What the write would send, as `write --dry-run` lists it: the same review of the same data.
            RowResult result;
            result.state = RowState::Completed;
            result.file = row_.file;
            result.review = review_write(functions_, options_.write_all);
            result.message = dry_run_summary(result.review);
            // A row without a file was read: its device's serial number is known.
            if (!row_.file) {
                result.serial = known_serial(*functions_.module());
            }
            return result;
        }
        // The data's own serial number: the file's device, or the device just read.
        const std::optional<QString> data_serial = known_serial(*functions_.module());
        if (cancelled()) {
            return failed(QStringLiteral("cancelled"));
        }
        // Read from this row's own settings, which were built from the snapshot, the overrides and
        // the row.
        const bool check_sn = settings_->get_setting(QString::fromLatin1(DEVICE_CHECK_SN_BEFORE_WRITE_KEY)) ==
                              SettingValue(DeviceYesNo::YES);
        const bool accepted = serial_number_accepted(functions_, user_);
        if (cancelled()) {
            return failed(QStringLiteral("cancelled"));
        }
        if (!accepted) {
            // value(0) gives an empty text when no question was recorded.
            RowResult refused = failed(format(QStringLiteral("refused: {} (answer Yes with --yes)"),
                                              first_line(user_.questions.value(0))));
            refused.file = row_.file;
            return refused;
        }
        const WriteResult written = functions_.write_module_data(options_.write_all);
        RowResult result = ended(written.outcome, user_, functions_);
        // ended() already made NothingToDo completed; the message says why nothing was written.
        if (written.outcome == SessionOutcome::NothingToDo) {
            result.message = QStringLiteral("no changes found; nothing written");
        }
        if (written.verify == VerifyOutcome::Failed) {
            // The device holds something else than was sent: the write did not do its work.
            result.state = RowState::Failed;
            result.message = verify_text(user_);
        }
        // The device's serial number is known where it was read, or where the check found it equal to the
        // data's.
        if (!row_.file || (check_sn && user_.questions.isEmpty())) {
            result.serial = data_serial;
        }
        result.file = row_.file;
        return result;
    }

    // The device is read first so that its menus are known; run_tool looks the entry up in them.
    RowResult tool() {
        const ReadResult read = functions_.read_module_data();
        if (!read.completed()) {
            return ended(read.outcome, user_, functions_);
        }
        const std::optional<QString> serial = known_serial(*functions_.module());
        if (cancelled()) {
            return failed(QStringLiteral("cancelled"));
        }
        RowResult result = run_tool(read.menus);
        result.serial = serial;
        return result;
    }

    RowResult run_tool(const std::vector<Menu*>& menus) {
        QStringList labels;
        // labels gets the entries on offer and is used only in the message when the label is not
        // found.
        ToolItem* entry = tool_entry(menus, options_.tool_label, labels);
        if (!entry) {
            return failed(format(QStringLiteral("the device has no tool {}; it has {}"),
                                 quoted(options_.tool_label), quoted_list(labels)));
        }
        // An entry that changes the device beyond its settings asks first, as for a single device.
        if (entry->confirm && !user_.ask_yes_no_question(*entry->confirm)) {
            return failed(
                format(QStringLiteral("refused: {} (answer Yes with --yes)"), first_line(*entry->confirm)));
        }
        SimpleCommand* command = &entry->cmd;
        RowResult result;
        result.state = RowState::Completed;
        // Only alerts raised from here on fail the row; those of the earlier read are left out.
        const int alerts_before = int(user_.alerts.size());
        // An entry can be both a serial and a method command. Both parts then run, the serial part
        // first, and its trimmed answer is kept as a detail.
        if (command->is_serial_command) {
            const std::optional<QString> answer = functions_.execute_module_command(*command);
            if (!answer) {
                return failed(failure_text(user_, functions_, QStringLiteral("the tool command failed")));
            }
            result.details << answer->trimmed();
        }
        if (command->is_method_command) {
            // The method runs with this session's user, settings, console and observer, so its
            // questions, files and back-ups go the same way as the session's own.
            ModuleFunctionsArguments arguments;
            arguments.window = &user_;
            arguments.module_dir = functions_.module_dir;
            arguments.settings = &functions_.settings;
            arguments.tool_version = functions_.tool_version;
            arguments.tool_hash = functions_.tool_hash;
            arguments.link_console = functions_.link_console();
            arguments.observer = functions_.session_observer();
            // After a method that succeeded, and unless the run was cancelled, the device is read
            // again; a read that does not complete ends the row.
            if (run_module_method_command(command->cmd, arguments, functions_.module()) && !cancelled()) {
                const ReadResult again = functions_.read_module_data();
                if (!again.completed()) {
                    return ended(again.outcome, user_, functions_);
                }
            }
        }
        // A No to a question asked inside the method fails the row with the last question asked.
        // This is checked before the new alerts.
        if (user_.refused > 0) {
            return failed(format(QStringLiteral("refused: {} (answer Yes with --yes)"),
                                 first_line(user_.questions.last())));
        }
        if (user_.alerts.size() > alerts_before) {
            return failed(first_line(user_.alerts.at(alerts_before)));
        }
        return result;
    }

    // device keeps the data read from the device; after the file is restored, functions_.module()
    // is compared against it. A missing file or a failed restore fails the row but keeps the
    // serial number.
    RowResult diff() {
        const ReadResult read = functions_.read_module_data();
        if (!read.completed()) {
            return ended(read.outcome, user_, functions_);
        }
        const std::shared_ptr<ModuleData> device = functions_.module();
        const std::optional<QString> serial = known_serial(*device);
        const QString path = own_file(serial.value_or(QString::fromLatin1(INVALID_SN)));
        RowResult result;
        result.serial = serial;
        if (!QFileInfo(path).isFile()) {
            result = failed(format(QStringLiteral("no file {} in {}"), quoted(QFileInfo(path).fileName()),
                                   quoted(options_.folder)));
            result.serial = serial;
            return result;
        }
        user_.file_name = path;
        if (!functions_.read_file_data().completed()) {
            result = failed(format(QStringLiteral("could not restore {}"), quoted(path)));
            result.serial = serial;
            return result;
        }
        result.file = path;
        result.differences = diff_configurations(*device, *functions_.module());
        // With no differences, the state follows the read, so items that failed to read still mark
        // the row. Any difference marks it completed with failures and gives the count.
        if (result.differences.empty()) {
            result.state = read.outcome == SessionOutcome::Completed ? RowState::Completed
                                                                     : RowState::CompletedWithFailures;
            result.message = read.outcome == SessionOutcome::Completed ? QString() : failures_text(user_);
            return result;
        }
        result.state = RowState::CompletedWithFailures;
        result.message =
            format(QStringLiteral("{} element(s) differ from the file"), int(result.differences.size()));
        return result;
    }

    const FleetRow& row_;
    std::size_t index_;
    const FleetOptions& options_;
    FleetBoard& board_;
    RowInteraction user_;
    // Built for each row, so no two sessions share a settings object.
    std::unique_ptr<Settings> settings_;
    // The last back-up saved, and why the last that could not be was not.
    std::optional<QString> backup_;
    QString backup_warning_;
    ModuleFunctions functions_;
};

} // namespace

// An error from building or running the session becomes a failed row, so one device cannot stop
// its worker. The time covers the session's construction and destruction too. The board gets the
// result only after the session was destroyed, and so detached.
RowResult run_fleet_row(const FleetRow& row, std::size_t index, const FleetOptions& options,
                        FleetBoard& board) {
    QElapsedTimer timer;
    timer.start();
    // Marked running before the session is built, so the row leaves the waiting state even if
    // construction fails.
    board.start(index);
    // The sessions' lines interleave in the log; these two bracket each device's.
    logging::info(QStringLiteral("fleet: {} on {}: started"), row.name, row.link.text());
    RowResult result;
    try {
        RowSession session(row, index, options, board);
        result = session.run();
    } catch (const MireloError& error) {
        result = failed(error.message());
    } catch (const std::exception& error) {
        result = failed(QString::fromLocal8Bit(error.what()));
    }
    result.msecs = timer.elapsed();
    logging::info(QStringLiteral("fleet: {} on {}: {}"), row.name, row.link.text(),
                  result.message.isEmpty() ? QStringLiteral("done") : result.message);
    board.finish(index, result);
    return result;
}

} // namespace mirelo::cli::fleet
