#include "mainwindow.h"

#include "app/build_config.h"
#include "app/errors.h"
#include "app/logging.h"
#include "app/messages.h"
#include "app/text_format.h"
#include "app/unhandled_error.h"
#include "app/utils.h"
#include "definitions/module.h"
#include "device/link_log.h"
#include "edit_history.h"
#include "first_start_hint.h"
#include "help/helpmenu.h"
#include "help/support_actions.h"
#include "korringui/mainwindow.h"
#include "model/module_data.h"
#include "model/module_data_dump.h"
#include "operations/module_functions.h"
#include "operations/module_functions_registry.h"
#include "safety/compare_messages.h"
#include "safety/compare_window.h"
#include "safety/safety_observer.h"
#include "safety/safety_preferences.h"
#include "safety/safety_window_messages.h"
#include "safety/window_safety.h"
#include "settings/settings_keys.h"
#include "setup/menu.h"
#include "setup/setup.h"
#include "statusbar.h"
#include "tab_walk.h"
#include "tabbar/tabbar.h"
#include "tabbar/tabbar_widgetitem.h"
#include "utils.h"
#include "utils/log_window.h"
#include "utils/message_boxes.h"
#include "utils/screen_fit.h"
#include "window_messages.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace mirelo {

namespace {

QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

// The size of a first start, before any was saved: room for the tool bar and a page, but never more than
// the screen's free area less room for the frame, so that the whole window shows on a small laptop screen
// or at a large scale factor.
QSize first_size(const QScreen* screen) {
    const QSize wanted(MAIN_FIRST_WIDTH, MAIN_FIRST_HEIGHT);
    if (screen == nullptr) {
        return wanted;
    }
    return wanted.boundedTo(window_room(screen).expandedTo(QSize(APP_MIN_WIDTH, APP_MIN_HEIGHT)));
}

// A folder that is named but missing is passed on: its first read fails with the file it could not
// find, which says more than a missing folder.
bool has_module_dir(const QString& module_dir) {
    return !module_dir.isEmpty();
}

// How bad an ending is, worst first: the ending of a request made of parts is that of its worst part.
int severity(SessionOutcome outcome) {
    switch (outcome) {
    case SessionOutcome::Failed:
        return 0;
    case SessionOutcome::Cancelled:
        return 1;
    case SessionOutcome::CompletedWithFailures:
        return 2;
    default:
        return 3;
    }
}

SessionOutcome worse(SessionOutcome first, SessionOutcome second) {
    return severity(second) < severity(first) ? second : first;
}

} // namespace

void WindowInteraction::show_alert(const QString& text) {
    fault_shown_ = true;
    WidgetInteraction::show_alert(text);
}

bool WindowInteraction::ask_yes_no_question(const QString& text) {
    const bool yes = WidgetInteraction::ask_yes_no_question(text);
    declined_ = declined_ || !yes;
    return yes;
}

void WindowInteraction::show_failure(const FailureReport& report) {
    // A report without rows shows nothing.
    fault_shown_ = fault_shown_ || !report.rows.isEmpty();
    WidgetInteraction::show_failure(report);
}

std::optional<QString> WindowInteraction::choose_open_file(const QString& title, const QString& folder,
                                                           const QString& filter) {
    if (next_open_file_) {
        return std::exchange(next_open_file_, std::nullopt);
    }
    std::optional<QString> chosen = WidgetInteraction::choose_open_file(title, folder, filter);
    declined_ = declined_ || !chosen;
    return chosen;
}

std::optional<QString> WindowInteraction::choose_save_file(const QString& title, const QString& folder,
                                                           const QString& filter) {
    std::optional<QString> chosen = WidgetInteraction::choose_save_file(title, folder, filter);
    declined_ = declined_ || !chosen;
    return chosen;
}

void WindowInteraction::begin_request() {
    declined_ = false;
    fault_shown_ = false;
    next_open_file_.reset();
}

class Window::BusyScope {
public:
    explicit BusyScope(Window& window) : window_(window) {
        if (window_.busy_depth_++ == 0) {
            window_.set_requests_enabled(false);
        }
    }
    ~BusyScope() {
        if (--window_.busy_depth_ == 0) {
            window_.set_requests_enabled(true);
        }
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    Window& window_;
};

template <typename Body> void Window::request(const char* name, Body&& body) {
    logging::trace(MAIN_ENTER, name);
    guarded(std::forward<Body>(body));
    logging::trace(MAIN_EXIT, name);
}

template <typename Body> void Window::report_outcome(StatusRequest request, Body&& body) {
    interaction_.begin_request();
    safety_->begin_request();
    // None: the body let a part of it say how it ended.
    std::optional<SessionOutcome> outcome;
    try {
        outcome = body();
    } catch (...) {
        statusbar_->show_outcome(request, SessionOutcome::Failed, safety_->notes());
        throw;
    }
    if (outcome) {
        statusbar_->show_outcome(request, *outcome, safety_->notes());
    }
}

Window::Window(bool clear, const QString& module_dir, bool is_dev, QWidget* parent, const WindowOptions& options)
    : QMainWindow(parent),
      interaction_(this, [this](const std::optional<QString>& message) {
          if (statusbar_ == nullptr) {
              return;
          }
          if (message) {
              // A session's progress: how the last request ended is history.
              statusbar_->clear_outcome();
              statusbar_->showMessage(*message);
          } else {
              statusbar_->clearMessage();
          }
      }),
      is_dev_(is_dev),
      ports_(options.ports),
      traffic_(new LinkLog(this)) {
    settings_ = get_settings(clear, options.store);
    safety_ = std::make_unique<WindowSafety>(*settings_);
    module_dir_ = module_dir;
    module_functions_ = get_module_functions(module_dir_);
    add_static_menus();
    statusbar_ = new StatusBar(*settings_, this);
    setStatusBar(statusbar_);
    // Shown once the window is: a message set before that would share the bar with the items.
    QTimer::singleShot(0, statusbar_, [bar = statusbar_] { bar->showMessage(text(STATUS_READY), STATUS_READY_MSECS); });
    at_home_ = module_functions_ ? module_functions_->at_home : check_at_home();
    add_tool_bar(options.version.isEmpty() ? QString::fromUtf8(build::VERSION_TEXT) : options.version);
    add_tabbar();
    add_connections();
    add_tab_keys(this, [this]() -> QTabWidget* { return tabs_; });
    have_read_ = false;
    if (options.trace_file) {
        support_->start_recording(*options.trace_file);
    }
}

Window::~Window() {
    // The pages refer to the module data through their value lists; they go before it.
    delete centralWidget();
}

std::unique_ptr<Settings> Window::get_settings(bool clear, const std::optional<SettingsStore>& store) {
    resize(first_size(screen()));
    auto settings = std::make_unique<Settings>(this, application_init_settings(), clear,
                                               store.value_or(SettingsStore::native()));
    settings->load_settings();
    return settings;
}

std::unique_ptr<ModuleFunctions> Window::get_module_functions(const QString& module_dir, const QString& ext) {
    if (!has_module_dir(module_dir)) {
        show_alert(text(MAIN_NO_MODULE_DIR));
        QTimer::singleShot(MAIN_NO_MODULE_DIR_CLOSE_MSECS, this, &QWidget::close);
        return nullptr;
    }
    return create_module_functions(ext, module_arguments(module_dir));
}

ModuleFunctionsArguments Window::module_arguments(const QString& module_dir) {
    ModuleFunctionsArguments arguments;
    arguments.window = &interaction_;
    arguments.module_dir = module_dir;
    arguments.settings = settings_.get();
    // The hash file is read once, for the first operations object; later ones take its texts.
    arguments.tool_version =
        module_functions_ ? module_functions_->tool_version : QString::fromUtf8(build::VERSION_TEXT);
    arguments.tool_hash = module_functions_ ? module_functions_->tool_hash : get_git_hash();
    arguments.log_window = traffic_;
    // One safety net for every operations object of the window, as mirelo-cli installs it.
    arguments.observer = safety_->observer();
    return arguments;
}

QStringList Window::available_devices() {
    if (!module_functions_) {
        return {};
    }
    // A missing or broken modules.ini ends start-up through the unhandled-error handler.
    return module_functions_->create_module()->get_available_devices();
}

void Window::add_static_menus() {
    if (ports_) {
        setup_menu_ = new SetupMenu(*settings_, available_devices(), this, *ports_);
    } else {
        setup_menu_ = new SetupMenu(*settings_, available_devices(), this);
    }
    menuBar()->addMenu(setup_menu_);
    compare_action_ = create_action(
        setup_menu_, text(COMPARE_ACTION_TEXT), [this](bool) { compare_with_file_request(); },
        QKeySequence(text(KEY_COMPARE), QKeySequence::PortableText), QString(), text(COMPARE_ACTION_TIP));
    add_safety_menu_entries();
    edit_history_ = new EditHistory(this);
    menuBar()->addMenu(edit_history_->edit_menu());
    help_menu_ = new HelpMenu(this);
    support_ = new SupportActions(this, interaction_, *traffic_, *settings_, [this]() -> const ModuleData* {
        return have_read_ && module_functions_ ? module_functions_->module().get() : nullptr;
    });
    support_->set_functions(module_functions_.get());
    help_menu_->addSeparator();
    help_menu_->addActions({support_->record_traffic_action(), support_->save_bundle_action()});
    menuBar()->addMenu(help_menu_);
}

void Window::add_safety_menu_entries() {
    // In the Device menu, so that a busy window disables them with the other entries.
    backup_restore_action_ = create_action(
        setup_menu_, QString::fromUtf8(SAFETY_RESTORE_TEXT), [this](bool) { backup_restore_request(); },
        QKeySequence(), QString::fromUtf8(SAFETY_RESTORE_ICON), QString::fromUtf8(SAFETY_RESTORE_TIP));
    safety_preferences_action_ = create_action(
        setup_menu_, QString::fromUtf8(SAFETY_PREFERENCES_TEXT),
        [this](bool) { safety_preferences_request(); }, QKeySequence(),
        QString::fromUtf8(SAFETY_PREFERENCES_ICON), QString::fromUtf8(SAFETY_PREFERENCES_TIP));
    backup_restore_action_->setShortcut(QKeySequence(text(KEY_BACKUP_RESTORE), QKeySequence::PortableText));
    safety_preferences_action_->setShortcut(
        QKeySequence(text(KEY_SAFETY_PREFERENCES), QKeySequence::PortableText));
    // Above the separator before Quit, which stays the last entry.
    const QList<QAction*> entries = setup_menu_->actions();
    QAction* quit_separator = entries.at(entries.indexOf(setup_menu_->get_quit()) - 1);
    setup_menu_->insertSeparator(quit_separator);
    setup_menu_->insertActions(quit_separator,
                               {backup_restore_action_, compare_action_, safety_preferences_action_});
}

void Window::add_button_key(QPushButton* button, const char* key) {
    // A key of the window rather than of the button: it works also when the button sits in the tool bar's
    // overflow menu of a narrow window.
    auto* shortcut = new QShortcut(QKeySequence(text(key), QKeySequence::PortableText), this);
    connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
}

void Window::add_tool_bar(const QString& version) {
    tool_bar_ = addToolBar(text(MAIN_TOOL_BAR_TITLE));
    tool_bar_->setObjectName(text(MAIN_TOOL_BAR_NAME));
    add_actions(tool_bar_, {setup_menu_->get_device_read(), setup_menu_->get_device_write_changes(),
                            setup_menu_->get_device_write_all(), nullptr, setup_menu_->get_device_find(),
                            setup_menu_->get_device_setup(), nullptr, setup_menu_->get_file_read(),
                            setup_menu_->get_file_write(), nullptr, setup_menu_->get_file_read_old()});
    describe_tool_buttons(tool_bar_);
    if (version.contains(QLatin1String(APP_DEV_MARKER))) {
        tool_bar_->addSeparator();
        auto* label = new QLabel(text(MAIN_DEV_LABEL));
        label->setStyleSheet(text(MAIN_DEV_LABEL_STYLE_SHEET));
        tool_bar_->addWidget(label);
        if (is_dev_) {
            auto* button = new QPushButton(text(MAIN_SHOW_MODULE_DATA));
            connect(button, &QPushButton::clicked, this, [this] { device_module_data_request(); });
            add_button_key(button, KEY_SHOW_MODULE_DATA);
            tool_bar_->addWidget(button);
        }
    }
    if (at_home_) {
        auto* button = new QPushButton(text(MAIN_SHOW_COMMUNICATION));
        connect(button, &QPushButton::clicked, this, [this] { guarded([&] { create_log_window(); }); });
        add_button_key(button, KEY_SHOW_COMMUNICATION);
        tool_bar_->addWidget(button);
    }
}

void Window::add_tabbar() {
    tabs_ = new DynamicTabBar(this);
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    // Shown until there are pages; a newcomer learns there what to do first.
    first_start_hint_ = new FirstStartHint(*setup_menu_);
    layout->addWidget(first_start_hint_);
    layout->addWidget(tabs_);
    auto* area = new QScrollArea;
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidgetResizable(true);
    area->setWidget(holder);
    setCentralWidget(area);
}

void Window::add_connections() {
    connect(&setup_menu_->get_setup(), &Setup::settings_updated, this, &Window::settings_changed);
    connect(setup_menu_, &SetupMenu::device_ports_have_changed, this, &Window::port_changed);
    connect(setup_menu_, &SetupMenu::device_read_requested, this, [this] { device_read_request(); });
    connect(setup_menu_, &SetupMenu::device_write_changes_requested, this,
            [this] { device_write_changes_request(); });
    connect(setup_menu_, &SetupMenu::device_write_all_requested, this, [this] { device_write_all_request(); });
    connect(setup_menu_, &SetupMenu::device_find_requested, this, [this] { device_find_request(); });
    connect(setup_menu_, &SetupMenu::file_read_requested, this, [this] { file_read_request(); });
    connect(setup_menu_, &SetupMenu::file_read_old_requested, this, [this] { file_read_old_request(); });
    connect(setup_menu_, &SetupMenu::file_write_requested, this, [this] { file_write_request(); });
    connect(setup_menu_, &SetupMenu::quit_requested, this, &QWidget::close);
}

bool Window::operations_busy() {
    // Everything runs on this thread, so a busy device means a session further up this thread's stack,
    // re-entered through the events its progress box processes. Waiting would never end; the request
    // leaves the pages as they are instead.
    return !module_functions_ || module_functions_->is_busy();
}

bool Window::refuse_when_busy(const char* name) {
    // The device lock is released before the pages are built, and building them lets events through: the
    // window's own mark covers both, so that no second read replaces the data the pages are built from.
    if (busy_depth_ == 0 && !operations_busy()) {
        return false;
    }
    logging::info(MAIN_BUSY, name);
    return true;
}

void Window::set_requests_enabled(bool enabled) {
    // The tool bar holds the same action objects as the Device menu.
    for (QAction* action : setup_menu_->actions()) {
        action->setEnabled(enabled);
    }
    if (dynamic_menu_ != nullptr) {
        dynamic_menu_->menuAction()->setEnabled(enabled);
    }
    edit_history_->set_enabled(enabled);
}

void Window::settings_changed(const QString& key) {
    guarded([&] {
        logging::info(MAIN_SETTINGS_UPDATED, key);
        statusbar_->update_statusbar();
    });
}

void Window::port_changed(const QStringList& lost, const QStringList& gained) {
    guarded([&] {
        if (!lost.isEmpty()) {
            show_alert(format(MAIN_PORTS_LOST_ALERT, lost.join(QLatin1Char(','))));
            logging::info(MAIN_PORTS_LOST_LOG, lost);
        }
        if (!gained.isEmpty()) {
            show_alert(format(MAIN_PORTS_GAINED_ALERT, gained.join(QLatin1Char(','))));
            logging::info(MAIN_PORTS_GAINED_LOG, gained);
        }
    });
}

void Window::show_alert(const QString& message) {
    logging::warning(message);
    show_warning_box(this, message);
}

void Window::device_read_request() {
    request("device_read_request", [&] {
        if (refuse_when_busy("device_read_request")) {
            return;
        }
        if (!may_discard_unwritten("device_read_request")) {
            statusbar_->show_outcome(StatusRequest::Read, SessionOutcome::Cancelled);
            return;
        }
        const BusyScope busy(*this);
        read_device();
    });
}

void Window::read_device() {
    report_outcome(StatusRequest::Read, [&] {
        // Holds the module data that the groups and menus belong to until the pages are built.
        const ReadResult read = module_functions_->read_module_data();
        if (read.outcome == SessionOutcome::Busy) {
            logging::info(MAIN_BUSY, "device_read_request");
            return read.outcome;
        }
        have_read_ = read.completed();
        add_groups_and_menus(read.groups, read.menus);
        return read.outcome;
    });
}

bool Window::has_unwritten_edits() {
    if (!have_read_ || !pages_module_) {
        return false;
    }
    // The pages show an edit yellow until it is written to a device or a file.
    if (!tabs_->state().items_changed().empty()) {
        return true;
    }
    // An edit reaches the model at once; what the next "Write changes" would send is what is unwritten.
    for (const auto& group : pages_module_->get_groups()) {
        for (const SimpleCommand* cmd : group->get_write_cmds(false)) {
            if (cmd != nullptr) {
                return true;
            }
        }
    }
    return false;
}

bool Window::may_discard_unwritten(const char* name) {
    if (!has_unwritten_edits() ||
        settings_->get_setting(WINDOW_ASK_DISCARD_KEY, SettingValue(WINDOW_ASK_DISCARD_DEFAULT)) ==
            SettingValue(DeviceYesNo::NO)) {
        return true;
    }
    if (ask_discard_question(this, text(MAIN_DISCARD_UNWRITTEN))) {
        return true;
    }
    logging::info(MAIN_DISCARD_DECLINED, name);
    return false;
}

void Window::add_groups_and_menus(const std::vector<Group*>& groups, const std::vector<Menu*>& menus) {
    // The steps lead back to values of pages that are going.
    edit_history_->clear();
    add_tabbar();
    pages_module_ = module_functions_->module();
    if (!have_read_ || groups.empty()) {
        return;
    }
    for (Group* group : groups) {
        add_tab(*group, groups);
    }
    edit_history_->watch(*tabs_);
    add_dynamic_menus(menus);
    first_start_hint_->setVisible(tabs_->count() == 0);
}

void Window::add_tab(Group& group, const std::vector<Group*>& groups) {
    add_group_page(*tabs_, group, groups);
}

void Window::add_dynamic_menus(const std::vector<Menu*>& menus) {
    logging::trace(MAIN_STARTED_MENUS);
    QList<QAction*> entries;
    menu_actions.clear();
    menu_questions_.clear();
    int index = 0;
    for (Menu* menu : menus) {
        logging::trace(MAIN_ADDING_MENU, menu->label);
        entries << nullptr;
        for (const auto& tool : menu->tool_items) {
            WidgetItem* widget = tool->widgets.empty() ? nullptr : tool->widgets.front().get();
            if (widget != nullptr && widget->widget == QLatin1String(WIDGET_TYPE_TOOLMENUENTRY)) {
                logging::trace(MAIN_ADDED_MENU_ENTRY, widget->label, index);
                // Owned by the Tools menu once it is filled, below.
                entries << create_action(
                    this, widget->label, [this, index](bool checked) { run_dynamic_menu_item(checked, index); },
                    QKeySequence(), text(MAIN_TOOL_ICON), widget->help.value_or(QString()));
                menu_actions[index] = {widget, &tool->cmd};
                if (tool->confirm) {
                    menu_questions_[index] = *tool->confirm;
                }
            } else {
                logging::trace(MAIN_SKIPPED_MENU_ENTRY, widget ? widget->label : QString());
            }
            ++index;
        }
    }
    menus_module_ = module_functions_->module();
    const bool any_action = std::any_of(entries.begin(), entries.end(), [](QAction* a) { return a != nullptr; });
    if (any_action) {
        if (dynamic_menu_ != nullptr) {
            // The old entries belong to the menu and are deleted with its clearing, also the one whose
            // trigger led here (a tool that reads again): Qt no longer touches an entry once its handlers
            // ran, and keeps the running handler until it returns. The data they pointed into may go now.
            dynamic_menu_->clear();
            dynamic_menu_->menuAction()->setVisible(true);
        } else {
            dynamic_menu_ = new QMenu(text(MAIN_TOOLS_MENU_TITLE), this);
            dynamic_menu_->menuAction()->setEnabled(busy_depth_ == 0);
            // Before Help, where menu bars keep their tools.
            menuBar()->insertMenu(help_menu_->menuAction(), dynamic_menu_);
        }
        for (QAction* entry : entries) {
            if (entry != nullptr) {
                entry->setParent(dynamic_menu_);
            }
        }
        add_actions(dynamic_menu_, entries);
    } else if (dynamic_menu_ != nullptr) {
        dynamic_menu_->menuAction()->setVisible(false);
    }
    logging::trace(MAIN_FINISHED_MENUS);
}

void Window::run_dynamic_menu_item(bool checked, int index) {
    logging::trace(MAIN_RUN_MENU_ITEM, checked, index);
    const auto entry = menu_actions.find(index);
    if (entry == menu_actions.end()) {
        logging::error(MAIN_INCORRECT_MENU_INDEX, index);
        return;
    }
    if (refuse_when_busy("run_dynamic_menu_item")) {
        return;
    }
    const BusyScope busy(*this);
    WidgetItem* widget = entry->second.first;
    SimpleCommand* cmd = entry->second.second;
    logging::trace(MAIN_MENU_ITEM, widget->label, cmd->cmd);
    // An entry that changes the device beyond its settings asks first; No (the default) sends nothing.
    const auto question = menu_questions_.find(index);
    const bool asks = question != menu_questions_.end();
    if (asks && !ask_yes_no_question(this, question->second)) {
        logging::info(MAIN_MENU_ITEM_DECLINED, widget->label);
        return;
    }
    // The entry's command lives in the module data of the menu; a read started by the command may replace
    // the menu, so the data is held until the command is done.
    const std::shared_ptr<ModuleData> keep = menus_module_;
    std::optional<QString> answer;
    report_outcome(StatusRequest::Tool, [&]() -> std::optional<SessionOutcome> {
        std::optional<SessionOutcome> outcome = SessionOutcome::Completed;
        if (cmd->is_serial_command) {
            answer = run_dynamic_menu_serial_command(*cmd);
            if (!answer) {
                outcome =
                    module_functions_->must_cancel() ? SessionOutcome::Cancelled : SessionOutcome::Failed;
            }
        }
        if (cmd->is_method_command) {
            const std::optional<SessionOutcome> method = run_dynamic_menu_method_command(*cmd);
            outcome = method ? worse(*outcome, *method) : method;
        }
        return outcome;
    });
    // What an entry that asks first changed (factory values, say) is not what the pages show: they are
    // read again once the device took the command, as a method command does when it asks for it.
    if (asks && answer && !cmd->is_method_command) {
        request("device_read_request", [&] { read_device(); });
    }
}

std::optional<QString> Window::run_dynamic_menu_serial_command(SimpleCommand& cmd) {
    logging::trace(MAIN_ENTER, "run_dynamic_menu_serial_command");
    std::optional<QString> answer;
    if (!operations_busy()) {
        answer = module_functions_->execute_module_command(cmd);
    } else {
        logging::info(MAIN_BUSY, "run_dynamic_menu_serial_command");
    }
    logging::trace(MAIN_EXIT, "run_dynamic_menu_serial_command");
    return answer;
}

std::optional<SessionOutcome> Window::run_dynamic_menu_method_command(SimpleCommand& cmd) {
    logging::trace(MAIN_ENTER, "run_dynamic_menu_method_command");
    std::optional<SessionOutcome> outcome = SessionOutcome::Failed;
    try {
        // A method tells only whether the device needs reading again: whether it was turned down or ran
        // into a fault shows in what it asked and told the user.
        interaction_.begin_request();
        if (run_module_method_command(cmd.cmd, module_arguments(module_dir_), module_functions_->module())) {
            // Part of this request: the window is busy with it already.
            request("device_read_request", [&] { read_device(); });
            outcome = std::nullopt;
        } else if (interaction_.user_declined()) {
            outcome = SessionOutcome::Cancelled;
        } else if (interaction_.fault_shown()) {
            outcome = SessionOutcome::Failed;
        } else {
            outcome = SessionOutcome::Completed;
        }
        commit_widget_changes();
    } catch (const std::exception& error) {
        // Outside the maker's network a failing method ends quietly; at home it is reported in full.
        if (at_home_) {
            throw;
        }
        logging::debug(MAIN_METHOD_FAILED, cmd.cmd, error_message(error));
    }
    logging::trace(MAIN_EXIT, "run_dynamic_menu_method_command");
    return outcome;
}

QString Window::device_sn_request() {
    logging::trace(MAIN_ENTER, "device_sn_request");
    QString serial_number = text(INVALID_SN);
    std::vector<SimpleCommand>& commands = module_functions_->module()->get_sn_commands();
    if (!commands.empty()) {
        const std::optional<QString> answer = run_dynamic_menu_serial_command(commands.front());
        if (answer && commands.front().response) {
            if (const auto found = ModuleData::serial_from_answer(*commands.front().response, *answer)) {
                serial_number = *found;
            }
        }
    }
    logging::trace(MAIN_EXIT, "device_sn_request");
    return serial_number;
}

bool Window::nothing_to_write() {
    if (have_read_) {
        return false;
    }
    logging::debug(MAIN_NOTHING_TO_WRITE);
    ProgressOptions options;
    options.maximum_time = MAIN_NOTHING_TO_WRITE_TIME;
    // Dropping the box stops it at once; it stays up for its minimum time.
    interaction_.open_progress(text(MAIN_NOTHING_TO_WRITE), options)->set_running(false);
    return true;
}

void Window::device_write_request(bool write_all) {
    request("device_write_request", [&] {
        if (refuse_when_busy("device_write_request")) {
            return;
        }
        report_outcome(StatusRequest::Write, [&] {
            if (nothing_to_write()) {
                return SessionOutcome::NothingToDo;
            }
            const BusyScope busy(*this);
            // The user sees what will be sent before anything is, the serial-number check included.
            if (!safety_->confirm_write(this, *module_functions_, write_all)) {
                return SessionOutcome::Cancelled;
            }
            if (settings_->get_setting(DEVICE_CHECK_SN_BEFORE_WRITE_KEY) == SettingValue(DeviceYesNo::YES)) {
                const QString device_sn = device_sn_request();
                if (device_sn != module_functions_->module()->device_sn &&
                    !ask_yes_no_question(this, text(MAIN_SN_DIFFERENT))) {
                    return SessionOutcome::Cancelled;
                }
            }
            const WriteResult result = module_functions_->write_module_data(write_all);
            if (result.written) {
                commit_widget_changes();
            }
            safety_->note_write(result);
            return result.outcome;
        });
    });
}

void Window::device_write_changes_request() {
    request("device_write_changes_request", [&] { device_write_request(false); });
}

void Window::device_write_all_request() {
    request("device_write_all_request", [&] { device_write_request(true); });
}

void Window::commit_widget_changes() {
    for (DynamicTabPage* page : tabs_->pages()) {
        for (WidgetBaseItem* item : page->findChildren<WidgetBaseItem*>()) {
            try {
                item->commit_changes();
            } catch (const std::exception& error) {
                logging::debug(MAIN_COMMIT_FAILED, error_message(error));
            }
        }
    }
    // What was written is the new unchanged state; a step back from it would be an edit of its own.
    edit_history_->clear();
}

void Window::file_read_request() {
    request("file_read_request", [&] { file_read_request_common(false); });
}

void Window::file_read_old_request() {
    request("file_read_old_request", [&] { file_read_request_common(true); });
}

void Window::file_read_request_common(bool is_file_old_format) {
    request("file_read_request_common", [&] {
        if (refuse_when_busy("file_read_request_common")) {
            return;
        }
        report_outcome(StatusRequest::ReadFile, [&] {
            if (!may_discard_unwritten("file_read_request_common")) {
                return SessionOutcome::Cancelled;
            }
            const BusyScope busy(*this);
            return restore_file(is_file_old_format);
        });
    });
}

SessionOutcome Window::restore_file(bool is_file_old_format) {
    // Holds the restored module data until the pages are built.
    const ReadResult restored = module_functions_->read_file_data(is_file_old_format);
    if (restored.completed()) {
        have_read_ = true;
        add_groups_and_menus(restored.groups, restored.menus);
        return restored.outcome;
    }
    if (restored.outcome == SessionOutcome::Busy) {
        return restored.outcome;
    }
    // A restore that brought nothing back tells no more; the user's cancel in the file dialog is known here.
    return interaction_.user_declined() ? SessionOutcome::Cancelled : SessionOutcome::Failed;
}

void Window::backup_restore_request() {
    request("backup_restore_request", [&] {
        if (refuse_when_busy("backup_restore_request")) {
            return;
        }
        report_outcome(StatusRequest::Restore, [&] {
            if (!may_discard_unwritten("backup_restore_request")) {
                return SessionOutcome::Cancelled;
            }
            const BusyScope busy(*this);
            const std::optional<BackupEntry> chosen = safety_->choose_backup(this);
            if (!chosen) {
                return SessionOutcome::Cancelled;
            }
            // The very path a file request takes, with the file already chosen.
            interaction_.answer_next_open_file(chosen->path);
            return restore_file(false);
        });
    });
}

void Window::safety_preferences_request() {
    request("safety_preferences_request", [&] {
        SafetyPreferences* dialog = safety_->show_preferences(this);
        connect(dialog, &SafetyPreferences::settings_updated, this, &Window::settings_changed,
                Qt::UniqueConnection);
    });
}

void Window::file_write_request() {
    request("file_write_request", [&] {
        if (refuse_when_busy("file_write_request")) {
            return;
        }
        report_outcome(StatusRequest::WriteFile, [&] {
            if (nothing_to_write()) {
                return SessionOutcome::NothingToDo;
            }
            const BusyScope busy(*this);
            if (module_functions_->write_file_data()) {
                commit_widget_changes();
                return SessionOutcome::Completed;
            }
            return interaction_.user_declined() ? SessionOutcome::Cancelled : SessionOutcome::Failed;
        });
    });
}

void Window::device_find_request() {
    request("device_find_request", [&] {
        if (!refuse_when_busy("device_find_request")) {
            korringui::open_discover_window(*settings_, this);
        }
    });
}

void Window::compare_with_file_request() {
    request("compare_with_file_request", [&] {
        if (refuse_when_busy("compare_with_file_request")) {
            return;
        }
        if (!have_read_ || !pages_module_) {
            show_warning_box(this, text(COMPARE_NOTHING_SHOWN));
            return;
        }
        const BusyScope busy(*this);
        compare_with_file(this, interaction_, *settings_, *pages_module_,
                          [this](const std::vector<DiffRow>& rows) { return take_compared_values(rows); });
    });
}

std::vector<DiffRow> Window::take_compared_values(const std::vector<DiffRow>& rows) {
    // One step of the edit history: one Undo gives every taken element its value back.
    std::vector<DiffRow> taken;
    edit_history_->as_one_step(text(EDIT_TEXT_FILE_VALUES),
                               [&] { taken = take_file_values(*pages_module_, *tabs_, rows); });
    return taken;
}

void Window::device_module_data_request() {
    request("device_module_data_request", [&] {
        if (module_functions_) {
            log_pickle_data(module_functions_->module().get(), text(MAIN_MODULE_DATA_HEADER), true);
        }
    });
}

void Window::create_log_window() {
    request("create_log_window", [&] {
        // One log window: a second window would leave the first one frozen at the lines it had.
        if (!log_window_owner_) {
            log_window_owner_ = std::make_unique<LogWindow>(nullptr, traffic_);
            log_window_ = log_window_owner_.get();
        }
        log_window_->show();
        log_window_->raise();
        log_window_->activateWindow();
    });
}

QByteArray Window::current_geometry() const {
    return saveGeometry();
}

QByteArray Window::current_state() const {
    return saveState();
}

void Window::restore_geometry(const QByteArray& geometry) {
    restoreGeometry(geometry);
}

void Window::restore_state(const QByteArray& state) {
    restoreState(state);
}

void Window::closeEvent(QCloseEvent* event) {
    // A question that cannot be asked keeps nobody from closing.
    bool may_close = true;
    guarded([&] { may_close = may_discard_unwritten("closeEvent"); });
    if (!may_close) {
        event->ignore();
        return;
    }
    guarded([&] { settings_->save_settings(); });
    // The log window has no parent; it closes with the program's main window.
    if (log_window_owner_) {
        log_window_owner_->close();
    }
    event->accept();
}

} // namespace mirelo
