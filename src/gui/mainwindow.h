// The program's main window: it owns the settings, the device operations, the Device, Help and Tools
// menus, the tool bar, the status bar and the tab pages of the configuration. It turns the Device menu's
// requests into calls of the device operations and rebuilds the pages and the Tools menu from what a read
// or a restore returns; it does no I/O itself.
#pragma once

#include "app/timer_resolution.h"
#include "operations/module_functions_registry.h"
#include "safety/config_diff.h"
#include "settings/settings.h"
#include "setup/setup_deviceport.h"
#include "widget_interaction.h"
#include "window_messages.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPushButton;
class QScrollArea;

namespace mirelo {

class DynamicTabBar;
class EditHistory;
class FirstStartHint;
class Group;
class HelpMenu;
class LinkLog;
class LogWindow;
class Menu;
class ModuleData;
class ModuleFunctions;
class SetupMenu;
class SimpleCommand;
class StatusBar;
class SupportActions;
class WidgetItem;
class WindowSafety;
enum class SessionOutcome;

// What a test or a benchmark may choose in place of the program's own: the version text (a "DEV" text
// adds the development items to the tool bar), where the settings live and how serial ports are found.
struct WindowOptions {
    QString version;
    std::optional<SettingsStore> store;
    std::optional<PortEnumeration> ports;
    // Record the traffic trace into this file from the start.
    std::optional<QString> trace_file;
};

// The window's side of Interaction. It also notes what the user turned down and what faults the user was
// told of since a request began, so that a request whose call hands back only "nothing" (a file request, a
// tool's method) can tell a cancel from a failure when it says how it ended.
class WindowInteraction : public WidgetInteraction {
public:
    using WidgetInteraction::WidgetInteraction;

    void show_alert(const QString& text) override;
    bool ask_yes_no_question(const QString& text) override;
    void show_failure(const FailureReport& report) override;
    std::optional<QString> choose_open_file(const QString& title, const QString& folder,
                                            const QString& filter) override;
    std::optional<QString> choose_save_file(const QString& title, const QString& folder,
                                            const QString& filter) override;

    // Forgets what was noted: a request begins.
    void begin_request();
    // The next question for a file to open is answered with this file, without a dialog: a back-up
    // chosen from the list is restored as a file the user picked.
    void answer_next_open_file(const QString& path) { next_open_file_ = path; }
    // Whether the user answered a question No or cancelled a file choice since the request began.
    bool user_declined() const { return declined_; }
    // Whether a warning or a failure report was shown since the request began.
    bool fault_shown() const { return fault_shown_; }

private:
    bool declined_ = false;
    bool fault_shown_ = false;
    std::optional<QString> next_open_file_;
};

class Window : public QMainWindow, public SettingsWindow {
    Q_OBJECT
public:
    // `clear`: forget the stored settings; `module_dir`: where the definition files are (empty or missing:
    // the window says so and closes itself); `is_dev`: started from a development environment.
    Window(bool clear, const QString& module_dir, bool is_dev, QWidget* parent = nullptr,
           const WindowOptions& options = {});
    ~Window() override;

    std::unique_ptr<ModuleFunctions> get_module_functions(const QString& module_dir, const QString& ext = QString());
    std::unique_ptr<Settings> get_settings(bool clear, const std::optional<SettingsStore>& store);

    // ---- Requests of the Device menu and the tool bar ----
    void settings_changed(const QString& key);
    void port_changed(const QStringList& lost, const QStringList& gained);
    void device_read_request();
    void device_write_changes_request();
    void device_write_all_request();
    void device_find_request();
    void file_read_request();
    void file_read_old_request();
    void file_write_request();
    // "Restore from back-up...": a back-up chosen from the list, restored as "&Read from file" restores.
    void backup_restore_request();
    // The preferences of back-ups, the review and the read-back check.
    void safety_preferences_request();
    void device_module_data_request();
    void create_log_window();
    // "Compare with file...": the shown configuration against a saved file or a back-up.
    void compare_with_file_request();
    // Takes a compared file's values of the rows into the shown configuration and its pages as edits;
    // returns the rows taken. One step for the user (and for undoing it).
    std::vector<DiffRow> take_compared_values(const std::vector<DiffRow>& rows);
    // The slot of every Tools menu entry.
    void run_dynamic_menu_item(bool checked, int index);
    // Reads the device's serial number now; "invalid_sn" when it cannot be read.
    QString device_sn_request();
    // Logs the text at warning level and shows it in a modal warning box titled "Warning".
    void show_alert(const QString& text);

    // ---- What the window shows ----
    SetupMenu* setup_menu() const { return setup_menu_; }
    QAction* compare_action() const { return compare_action_; }
    HelpMenu* help_menu() const { return help_menu_; }
    QMenu* dynamic_menu() const { return dynamic_menu_; }
    StatusBar* statusbar() const { return statusbar_; }
    DynamicTabBar* tabs() const { return tabs_; }
    // What the empty page area says before there are pages; hidden once there are.
    FirstStartHint* first_start_hint() const { return first_start_hint_; }
    QToolBar* tool_bar() const { return tool_bar_; }
    ModuleFunctions* module_functions() const { return module_functions_.get(); }
    Settings& settings() const { return *settings_; }
    bool have_read() const { return have_read_; }
    bool at_home() const { return at_home_; }
    LogWindow* log_window() const { return log_window_; }
    // The traffic of every device session: the log window shows it, the trace records it.
    LinkLog& traffic() const { return *traffic_; }
    SupportActions* support_actions() const { return support_; }
    // The undo history of the page edits, with the Edit menu.
    EditHistory& edit_history() const { return *edit_history_; }
    Interaction& interaction() { return interaction_; }
    WindowSafety& safety() const { return *safety_; }
    QAction* backup_restore_action() const { return backup_restore_action_; }
    QAction* safety_preferences_action() const { return safety_preferences_action_; }

    // SettingsWindow: the geometry and state the settings keep.
    QByteArray current_geometry() const override;
    QByteArray current_state() const override;
    void restore_geometry(const QByteArray& geometry) override;
    void restore_state(const QByteArray& state) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Runs a request's body between its "Enter <name>" and "Exit <name>" trace lines; an error escaping
    // the body goes to the unhandled-error handler and the window stays usable.
    template <typename Body> void request(const char* name, Body&& body);
    // Whether a device session or file operation holds the device; a request then leaves everything as it is.
    bool operations_busy();
    // Whether the window is busy with a request: a session, or the pages it builds afterwards. A request
    // that arrives meanwhile (through the events that progress boxes and page building let through) is
    // logged as ignored and true is returned.
    bool refuse_when_busy(const char* name);
    // Marks the window busy for as long as it lives: the Device menu's and the tool bar's actions and the
    // Tools menu are disabled, so that a person sees the program at work instead of clicks that do nothing.
    class BusyScope;
    void set_requests_enabled(bool enabled);
    // The read of the device and the rebuild of the pages, for a request that checked and marked the
    // window's busy state itself; the status bar then says how the read ended.
    void read_device();
    // Runs a request's body, which hands back how the request ended, and says that in the status bar; an
    // error escaping the body counts as a failure and passes on.
    template <typename Body> void report_outcome(StatusRequest request, Body&& body);
    // Whether a page holds edits that were not written to the device (or saved), which a read, a restore
    // or closing would throw away.
    bool has_unwritten_edits();
    // True when nothing unwritten would be lost, or the user agreed to lose it (unless the setting turns the
    // question off); false when the user chose to keep the edits.
    bool may_discard_unwritten(const char* name);
    void add_static_menus();
    void add_tool_bar(const QString& version);
    // Gives a tool-bar button a key of the window that clicks it.
    void add_button_key(QPushButton* button, const char* key);
    void add_connections();
    void add_tabbar();
    void add_groups_and_menus(const std::vector<Group*>& groups, const std::vector<Menu*>& menus);
    void add_tab(Group& group, const std::vector<Group*>& groups);
    void add_dynamic_menus(const std::vector<Menu*>& menus);
    void device_write_request(bool write_all);
    void file_read_request_common(bool is_file_old_format);
    // The restore of a file the user picks (or the window chose) and the rebuild of the pages.
    SessionOutcome restore_file(bool is_file_old_format);
    void add_safety_menu_entries();
    // Shows "No data; nothing to write..." when nothing was read or restored; true then.
    bool nothing_to_write();
    std::optional<QString> run_dynamic_menu_serial_command(SimpleCommand& cmd);
    // How the method ended; none when it read the device again, whose own ending the status bar then tells.
    std::optional<SessionOutcome> run_dynamic_menu_method_command(SimpleCommand& cmd);
    void commit_widget_changes();
    QStringList available_devices();
    // What the device operations are built with: this window's interaction, settings and log window.
    ModuleFunctionsArguments module_arguments(const QString& module_dir);

    // The serial link's 4 ms read time-out and the engine's 8 ms polling need a 1 ms system timer (asked
    // of Windows; the other systems have it already), held for as long as the window lives.
    FineTimerResolution fine_timer_;
    WindowInteraction interaction_;
    std::unique_ptr<Settings> settings_;
    // Back-ups, the review and the read-back check: made before the operations, which run with its observer.
    std::unique_ptr<WindowSafety> safety_;
    QAction* backup_restore_action_ = nullptr;
    QAction* safety_preferences_action_ = nullptr;
    QString module_dir_;
    bool is_dev_ = false;
    std::optional<PortEnumeration> ports_;
    std::unique_ptr<ModuleFunctions> module_functions_;
    SetupMenu* setup_menu_ = nullptr;
    // "Compare with file...", at the end of the Device menu (disabled with its other entries while busy).
    QAction* compare_action_ = nullptr;
    HelpMenu* help_menu_ = nullptr;
    QMenu* dynamic_menu_ = nullptr;
    // Tools menu index -> the entry's widget and command, both in `menus_module_`.
    std::map<int, std::pair<WidgetItem*, SimpleCommand*>> menu_actions;
    // Tools menu index -> the question an entry asks before it runs, for the entries that have one.
    std::map<int, QString> menu_questions_;
    StatusBar* statusbar_ = nullptr;
    QToolBar* tool_bar_ = nullptr;
    DynamicTabBar* tabs_ = nullptr;
    FirstStartHint* first_start_hint_ = nullptr;
    bool at_home_ = false;
    bool have_read_ = false;
    LinkLog* traffic_ = nullptr;
    SupportActions* support_ = nullptr;
    EditHistory* edit_history_ = nullptr;
    // Nesting depth of BusyScope: a request runs, or the pages of its result are being built.
    int busy_depth_ = 0;
    // The one log window, made on first use; it has no parent, so it is owned here.
    std::unique_ptr<LogWindow> log_window_owner_;
    LogWindow* log_window_ = nullptr;
    // The module data that the pages and the Tools menu show. The operations replace their module on every
    // read and restore; these keep what is shown alive until it is replaced on screen.
    std::shared_ptr<ModuleData> pages_module_;
    std::shared_ptr<ModuleData> menus_module_;
};

} // namespace mirelo
