// The device operations of the main window: device sessions (open the link from the settings, run steps
// with a progress box and Cancel, always clean up, close), the identification that starts every read, the
// read, write and menu-command requests, and the failure report. The front ends call it; it reaches the user
// only through Interaction and the device only through the command engine of ModuleData.
#pragma once

#include "device/link_log.h"
#include "ipconnect/ip_console.h"
#include "model/module_data.h"
#include "model/module_data_result.h"
#include "operations/session_observer.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mirelo {

class Device;
class File;
class Interaction;
class Module;
class ProgressBox;
class Settings;
enum class DeviceIpMode;

// One step of a device session, without its result type, so that a session can hold steps of any kind.
class OperationStep {
public:
    virtual ~OperationStep();
    virtual void run(ProgressBox& box, Device& device) = 0;
    // Whether the step ran to its end.
    bool is_finished() const { return finished; }

protected:
    bool finished = false;
};

// A step with its result: `result` starts as `default_result` and is replaced only when the callable
// returns, so a step that raised or never ran reports its default. Arguments of the step are bound into
// the callable when it is built.
template <typename Result> class Operation : public OperationStep {
public:
    using Callable = std::function<Result(ProgressBox&, Device&)>;

    Operation(Callable callable, Result default_value)
        : operation(std::move(callable)), default_result(default_value), result(std::move(default_value)) {}

    void run(ProgressBox& box, Device& device) override {
        result = operation(box, device);
        finished = true;
    }
    const Result& get_result() const { return result; }

    Callable operation;
    Result default_result;
    Result result;
};

// The failed commands of one group: what the failure report shows in one box.
struct FailureEntry {
    QString group_name;
    CommandResults results;
};
using Failures = std::vector<FailureEntry>;

// The optional filter of a read or write: comma-separated flag keywords for groups and for items.
struct OperationFilter {
    QString group_filter;
    QString item_filter;
};

// What the group reads of a session hand back.
struct GroupsRead {
    std::vector<Group*> groups;
    Failures failures;
    // A group's read set-up went unanswered; the reads stopped there (the user was told).
    bool fatal = false;
};

// What the group writes of a session hand back.
struct GroupsWritten {
    bool success = false;
    bool any_cmds = false;
    Failures failures;
    // A group's write set-up went unanswered; the writes stopped there (the user was told).
    bool fatal = false;
    // Every group whose write commands ran, with their results, in the order written.
    std::vector<WrittenGroup> written;
};

// What a single menu command hands back.
struct ModuleCommandResult {
    bool fatal = false;
    bool passed = false;
    QString answer;
    Failures failures;
};

// How a request of the window ended: what the window (and the command-line front end) acts on, rather
// than on what the user was shown.
enum class SessionOutcome {
    // Another device session or file operation held the device: nothing was done or shown, and whatever
    // the window shows stays as it is.
    Busy,
    // The session ran to its end and found nothing to send (a write with no changes).
    NothingToDo,
    // The session did not run to its end: the link could not be opened or failed, the device did not
    // answer or was not recognised, a value could not be sent, a file could not be read. The user was told.
    Failed,
    // The user cancelled; what had begun was cleaned up. A read hands back nothing to show.
    Cancelled,
    // The session ran to its end, but some items failed or a step reported a fault (the failure report or
    // an alert was shown); everything else was done.
    CompletedWithFailures,
    // The session ran to its end and everything in it passed.
    Completed,
};

// Whether the session of that outcome ran to its end (with or without failures of single items).
inline bool ran_to_end(SessionOutcome outcome) {
    return outcome == SessionOutcome::Completed || outcome == SessionOutcome::CompletedWithFailures;
}

// What a device read or a file restore hands to the window: how it ended, and the groups and menus to
// show, which are empty unless it ran to its end. The pointers refer into `module`, which the result
// holds, so they stay valid for as long as the result lives, whatever the operations read afterwards.
// The window rebuilds its tabs when completed(), leaves them alone when Busy, and empties them otherwise.
struct ReadResult {
    SessionOutcome outcome = SessionOutcome::Failed;
    std::vector<Group*> groups;
    std::vector<Menu*> menus;
    std::shared_ptr<ModuleData> module;

    bool completed() const { return ran_to_end(outcome); }
};

// Whether a write was read back and what the device held then.
enum class VerifyOutcome {
    // Not asked for, no observer to do it, or nothing to read back (nothing sent, cancelled, the link lost).
    NotRun,
    // Every element written holds the value sent.
    Passed,
    // Some element holds another value; the mismatches were reported and the write counts as failed.
    Failed,
};

// What a device write hands to the window: how it ended, and whether something was written, that is at
// least one group's commands all passed and at least one write command was sent. The window commits its
// widgets only when `written`.
struct WriteResult {
    SessionOutcome outcome = SessionOutcome::Failed;
    bool written = false;
    VerifyOutcome verify = VerifyOutcome::NotRun;
    // The elements read back and compared.
    int verified = 0;
};

// Where the current module data came from: the values it holds as read from a device, or from a file
// (whose values say nothing of what a device holds), or nowhere yet.
enum class DataOrigin { None, Device, File };

// The program's connection mode for the role the device plays ("TCP Server" -> "tcpc", ...).
QString connection_mode_for(DeviceIpMode device_role);

class ModuleFunctions : public QObject {
    Q_OBJECT
public:
    // Stores the arguments, runs the at-home check, builds the file store and the first (empty) module.
    // `window` receives every box and status-bar text; it and `settings` must outlive this object.
    // `log_window` may be null.
    ModuleFunctions(Interaction& window, const QString& module_dir, Settings& settings,
                    const QString& tool_version, const QString& tool_hash, LinkLog* log_window = nullptr,
                    QObject* parent = nullptr);
    ~ModuleFunctions() override;

    // A new, empty module for `module_dir` with the tool version and build identifier.
    std::shared_ptr<Module> create_module() const;
    // Shows the text in the status bar until replaced; without text, clears it.
    void set_status_bar_text(const std::optional<QString>& text = std::nullopt);
    // Logs the text at warning level and shows it in a modal warning box.
    void show_alert(const QString& text);
    // One failure-report box per entry, in order.
    void show_failures(const Failures& failures, const QString& operation = QStringLiteral("access"));
    // Where the connection layer of the network links opened from now on writes its diagnostic lines
    // (the program's log unless set): a front end whose user asks to see them sends them elsewhere too.
    void set_link_console(IpConsole console) { link_console_ = std::move(console); }
    const IpConsole& link_console() const { return link_console_; }
    // What runs around the sessions from now on: back-ups after reads and writes, the read-back check of
    // writes. Null: nothing.
    void set_session_observer(std::shared_ptr<SessionObserver> observer) { observer_ = std::move(observer); }
    const std::shared_ptr<SessionObserver>& session_observer() const { return observer_; }

    // The device of the settings, open; null after a failure to open that was shown to the user. Other
    // failures (a host without a valid port, a name that cannot be resolved, ...) pass out.
    std::unique_ptr<Device> open_device();

    // Identification; each step reports to the user itself and returns whether it succeeded.
    bool find_module_files();
    bool find_module_variant(Device& device, bool reset_first = false);
    bool read_module_files();
    // The first operation of every read: a new module, its basic definition, the device variant, the full
    // definition. Throws OperationAbortedError when a step failed or the user cancelled.
    bool get_module_metadata(ProgressBox& box, Device& device);

    // A device session: the operations in order, then (if the device is still held) the teardown, then the
    // device is closed. True only when every operation ran to its end. A request that finds another session
    // running returns false at once. A failure no message covers passes out after the session was closed,
    // its progress box stopped and the lock released.
    bool run_operations(const std::vector<OperationStep*>& operations,
                        const std::vector<OperationStep*>& teardown = {});
    // The same session, telling how it ended: Busy; Completed when every operation ran to its end (whether
    // they found failures, or saw a late cancel, is for the request to say); Cancelled when a cancel ended
    // it early; Failed otherwise.
    SessionOutcome run_session(const std::vector<OperationStep*>& operations,
                               const std::vector<OperationStep*>& teardown = {});

    // ---- Requests of the window ----
    ReadResult read_module_data(const std::optional<OperationFilter>& filter = std::nullopt);
    WriteResult write_module_data(bool write_all, const std::optional<OperationFilter>& filter = std::nullopt);
    // Restores module data from a file the user picks; `completed` tells whether data came back.
    ReadResult read_file_data(bool is_file_old_format = false);
    // Saves the module data, pending edits committed, to a file the user picks; whether it was written.
    bool write_file_data();
    // The answer of a single command when it passed; nothing otherwise.
    std::optional<QString> execute_module_command(SimpleCommand& cmd);

    // ---- Operation bodies, called by the session runner ----
    GroupsRead read_module_group_data(ProgressBox& box, Device& device,
                                      const std::optional<QString>& group_filter = std::nullopt,
                                      const std::optional<QString>& item_filter = std::nullopt);
    std::vector<Menu*> read_module_menu_data(ProgressBox& box, Device& device);
    bool run_setup_read_off_cmds(ProgressBox& box, Device& device);
    GroupsWritten write_module_group_data(ProgressBox& box, Device& device, bool write_all,
                                          const std::optional<QString>& group_filter = std::nullopt,
                                          const std::optional<QString>& item_filter = std::nullopt);
    bool run_setup_write_off_cmds(ProgressBox& box, Device& device);
    // False only when the reset it ran did not pass (the user was told).
    bool reset_after_write(ProgressBox& box, Device& device);
    ModuleCommandResult run_module_command(ProgressBox& box, Device& device, SimpleCommand& cmd);

    // ---- Method commands of model-specific classes ----
    // The names this class answers to; none for the base class.
    virtual QStringList method_commands() const;
    // Runs the method command `name` with the window's module data; throws AttributeError for a name this
    // class does not have.
    virtual bool run_method_command(const QString& name, const std::shared_ptr<ModuleData>& window_module);

public Q_SLOTS:
    void cancel_operation();

public:
    // The user: every box, question, file choice and status-bar text goes there.
    Interaction& window() const { return window_; }
    // The current module data: replaced by every read and every file restore; shared with the window,
    // which keeps it while its pages show it.
    const std::shared_ptr<ModuleData>& module() const { return module_; }
    // Takes other data as the current module data (the same object, not a copy).
    void set_module(std::shared_ptr<ModuleData> data) { module_ = std::move(data); }
    // Whether the user cancelled the session that runs (or ran last).
    bool must_cancel() const { return must_cancel_; }
    // Where the current module data came from: a read that ran to its end, or a file restored.
    DataOrigin data_origin() const { return data_origin_; }
    // Whether a device session or file operation holds the device now.
    bool is_busy() const;

    // Releases the device lock taken with tryLock, at the latest when the scope ends.
    class AccessRelease {
    public:
        explicit AccessRelease(QMutex& mutex) : mutex_(mutex) {}
        ~AccessRelease() { now(); }
        AccessRelease(const AccessRelease&) = delete;
        AccessRelease& operator=(const AccessRelease&) = delete;
        void now() {
            if (held_) {
                held_ = false;
                mutex_.unlock();
            }
        }

    private:
        QMutex& mutex_;
        bool held_ = true;
    };

    // Holds the device as a session does, until the returned lock is released or dropped; none when it
    // is held already. Requests made meanwhile end as Busy.
    std::unique_ptr<AccessRelease> hold_device();

    QPointer<LinkLog> log_window;
    Settings& settings;
    QString module_dir;
    QString tool_version;
    QString tool_hash;
    bool at_home = false;
    std::unique_ptr<File> file;
    bool any_cmds = false;

private:
    Interaction& window_;
    // Held for the whole of a device session or file operation; never waited for on the GUI thread.
    mutable QMutex access_mutex_;
    std::shared_ptr<ModuleData> module_;
    bool must_cancel_ = false;
    IpConsole link_console_ = log_console();
    std::shared_ptr<SessionObserver> observer_;
    DataOrigin data_origin_ = DataOrigin::None;

    // The module as a definition reader; throws AttributeError when the data did not come from definitions.
    Module& definition();
    // Ends the session's use of the link after a link failure: shows the failure, closes the device.
    void link_failed(const QString& text, std::unique_ptr<Device>& device, std::exception_ptr& remembered);
    // Lets the window paint while the engine waits on the device.
    void attach_keep_alive();
    void detach_keep_alive();
};

} // namespace mirelo
