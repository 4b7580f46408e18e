// The main window against the device simulator: start-up, the requests of the Device menu and the tool bar,
// the pages and the Tools menu a read builds, writes with and without the serial-number check, tool
// commands, and what a failed or a busy read leaves on screen. Clicks and keys are real.
#include "window_rig.h"

#include "app/errors.h"
#include "app/unhandled_error.h"
#include "device/link_log.h"
#include "file/file.h"
#include "help/helpmenu.h"
#include "operations/module_functions.h"
#include "safety/compare_window.h"
#include "setup/menu.h"
#include "setup/setup.h"
#include "setup/setup_deviceinterface.h"
#include "statusbar.h"
#include "tabbar/tabbar.h"
#include "tabbar/tabbar_bititems.h"
#include "tabbar/tabbar_capitems.h"
#include "tabbar/tabbar_clickitems.h"
#include "tabbar/tabbar_textitems.h"
#include "utils/log_window.h"

#include <QButtonGroup>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTableWidget>

using namespace mirelo;
using namespace mirelo::test;

namespace {

// Collects the tab texts in index order, so comparing the result checks the order as well as which
// tabs exist; an empty widget gives an empty list.
QStringList tab_titles(const QTabWidget* tabs) {
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) {
        titles << tabs->tabText(i);
    }
    return titles;
}

// Works on a menu bar as well as a menu, since both list their entries as actions. A separator
// becomes "-", so expected lists show where separators fall; texts keep their '&' mnemonics.
QStringList menu_texts(const QWidget* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

// A widget placed on the tool bar is read through the label or push button that shows it, because
// the user sees that widget's text. Separators become "-", and a plain action gives its own text.
// The checks go in that order: separator, label, button, then action.
QStringList toolbar_texts(const QToolBar* bar) {
    QStringList texts;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator()) {
            texts << QStringLiteral("-");
        } else if (QWidget* widget = bar->widgetForAction(action); auto* label = qobject_cast<QLabel*>(widget)) {
            texts << label->text();
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            texts << button->text();
        } else {
            texts << action->text();
        }
    }
    return texts;
}

// The tool bar every window shows, in order, with separators as "-". The development rows append
// their items after the last entry.
const QStringList DEVICE_TOOLBAR = {"&Read device", "&Write changes to device", "&Write all to device", "-",
                                    "&Find devices", "&Set up device", "-", "&Read from file", "&Write to file",
                                    "-", "&Read from old file format"};

// A copy of the shipped definitions with `replacements` made in one file, for definitions the shipped
// devices do not have.
QString modules_with(const QString& file, const QList<QPair<QString, QString>>& replacements) {
    // The counter gives each call its own directory, so data rows of one run never share or
    // overwrite another row's copy.
    static int counter = 0;
    const QString dir = scratch_dir() + QStringLiteral("/modules-%1").arg(++counter);
    QDir().mkpath(dir);
    const QDir source(source_path(QStringLiteral("modules")));
    // Only the .ini files of the shipped directory are copied; anything else there is left out of
    // the copy.
    for (const QString& name : source.entryList({QStringLiteral("*.ini")}, QDir::Files)) {
        QFile in(source.filePath(name));
        // Any file that cannot be read or written makes the whole copy return an empty string,
        // which each caller rejects with QVERIFY.
        if (!in.open(QIODevice::ReadOnly)) {
            return {};
        }
        QString content = QString::fromUtf8(in.readAll());
        if (name == file) {
            for (const auto& [from, to] : replacements) {
                // Each text to replace must be in the file. If the shipped definitions no longer
                // hold it, the empty result fails the test rather than letting it run against
                // unchanged definitions.
                if (!content.contains(from)) {
                    return {};
                }
                // QString::replace changes every occurrence of `from`, not only the first.
                content.replace(from, to);
            }
        }
        QFile out(dir + QLatin1Char('/') + name);
        if (!out.open(QIODevice::WriteOnly)) {
            return {};
        }
        out.write(content.toUtf8());
    }
    return dir;
}

// The entry of the 4471's transmitter name on its first page.
QLineEdit* transmitter_name(Window& window) {
    // Only the first page is searched, and the first text item whose label starts with the name
    // wins. The result is null when no such item exists, and some callers dereference it without a
    // check.
    for (TextItem* item : window.tabs()->widget(0)->findChildren<TextItem*>()) {
        auto* label = item->findChild<QLabel*>();
        if (label && label->text().startsWith(QStringLiteral("Transmitter name"))) {
            return item->findChild<QLineEdit*>();
        }
    }
    return nullptr;
}

// Types a new transmitter name, as the user does: the page then holds an edit that was not written.
void type_transmitter_name(Window& window, const QString& name) {
    // A failing QVERIFY here returns from this helper only; the calling test goes on with its next
    // step.
    QLineEdit* edit = transmitter_name(window);
    QVERIFY(edit);
    // Selecting all first makes the typed text replace the current name instead of adding to it.
    edit->selectAll();
    QTest::keyClicks(edit, name);
    // Return commits the edit; only after that does the tab bar report the changed state checked
    // next.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(window.tabs()->state().state(), TabBarState::State::changed);
}

QAction* tools_entry(Window& window, const QString& text) {
    // Before any read there is no Tools menu, so the lookup gives null rather than dereferencing
    // it.
    if (window.dynamic_menu() == nullptr) {
        return nullptr;
    }
    for (QAction* action : window.dynamic_menu()->actions()) {
        // The text must match exactly, including any '&', and the first matching entry is
        // returned.
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// The text of the question shown before unwritten edits are dropped; the discard tests count how
// often it appears among the boxes.
const QString DISCARD_QUESTION = QStringLiteral("Discard the changes that were not written?");

// Finds the top-level tab by its exact title and returns the nested tab bar inside its page. It is
// null when no tab has that title or the page holds no nested bar.
DynamicTabBar* nested_tabs(QTabWidget* tabs, const QString& title) {
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == title) {
            return tabs->widget(i)->findChild<NewTabBar*>();
        }
    }
    return nullptr;
}

// The widget item of the pages whose label starts with `label`.
template <typename Item> Item* page_item(QTabWidget* tabs, const QString& label) {
    // findChildren searches recursively, so items on nested pages are found too. The first item
    // whose label starts with `label` is returned, so labels that share a prefix depend on the
    // order findChildren gives.
    for (Item* item : tabs->findChildren<Item*>()) {
        if (item->label->text().startsWith(label)) {
            return item;
        }
    }
    return nullptr;
}

// Sets element `position` of the widget labelled `label` as a read would have left it.
bool set_saved_value(ModuleData& data, const QString& label, int position, const QString& value) {
    // Walks groups, then their config items, then each item's widgets, and changes only the first
    // widget whose label matches exactly. Both the original and the current value are set, so the
    // data carries no edit. For example position 3 of "Stored messages" needs at least four
    // elements, otherwise the search goes on and may end with false.
    for (const auto& group : data.get_groups()) {
        for (const auto& item : group->config_items) {
            for (const auto& widget : item->widgets) {
                if (widget->label == label && position < int(widget->value_current->size())) {
                    (*widget->value_original)[std::size_t(position)] = value;
                    (*widget->value_current)[std::size_t(position)] = value;
                    return true;
                }
            }
        }
    }
    return false;
}

// The rows of the compare window as "tab|label|position|shown|file".
QStringList table_rows(const QTableWidget& table) {
    // Every cell must have an item, since each one is dereferenced without a check.
    QStringList rows;
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.columnCount(); ++c) {
            cells << table.item(r, c)->text();
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Runs `handle` on the compare window once it is up; it is modal, so the request waits until the handler
// closes it.
void on_compare_window(QObject* owner, std::function<void(CompareWindow&)> handle) {
    // The timer is polled every 10 ms because the request that opens the compare window blocks in
    // its modal loop; the timer still fires inside that loop. It is parented to `owner`, so it is
    // freed with the owner if the window never shows.
    auto* timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, handle] {
        auto* window = qobject_cast<CompareWindow*>(QApplication::activeModalWidget());
        // Until the compare window is the active modal widget and visible, each tick does nothing
        // and the polling goes on.
        if (window == nullptr || !window->isVisible()) {
            return;
        }
        // The timer is stopped before `handle` runs, because the handler's clicks let events
        // through and a second tick would otherwise run it again.
        timer->stop();
        timer->deleteLater();
        handle(*window);
    });
    timer->start();
}

} // namespace

// Each private slot is one test that QtTest runs in declaration order; a slot ending in _data
// supplies the rows for the slot of the same name without that suffix.
class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void start_up_shows_the_window();
    void development_items_on_the_tool_bar_data();
    void development_items_on_the_tool_bar();
    void without_modules_directory_the_window_closes();
    void settings_changes_reach_the_status_bar();
    void port_changes_are_alerted();
    void write_before_a_read_sends_nothing();
    void closing_saves_the_window_and_clear_settings_forgets();
    void first_start_fits_the_screen();
    void read_builds_tabs_and_nested_tabs_data();
    void read_builds_tabs_and_nested_tabs();
    void tools_menu_indices_count_across_menus();
    void failed_read_empties_the_tabs_and_busy_read_does_not();
    void serial_number_check_before_writing_data();
    void serial_number_check_before_writing();
    void tool_command_flagged_serial_and_method_runs_both();
    void edit_then_write_changes_sends_that_item_only();
    void restore_then_write_all_sends_the_files_values();
    void requests_during_page_building_are_refused();
    void tools_menu_entries_do_not_pile_up();
    void show_communication_keeps_one_log_window();
    void compare_with_file_takes_its_values_for_the_next_write();
    void tool_entry_with_a_question_asks_first_data();
    void tool_entry_with_a_question_asks_first();
    void unwritten_edits_are_not_dropped_silently_data();
    void unwritten_edits_are_not_dropped_silently();
    void status_bar_says_how_a_request_ended_data();
    void status_bar_says_how_a_request_ended();

private:
    // What reached the unhandled-error handler during a test: none may.
    UnhandledErrors errors_;
};

// init runs before each test and before each data row, so every row starts a fresh capture of
// unhandled errors.
void TestMainWindow::init() {
    errors_.start();
}

// Stopping the capture gives whatever reached the handler; any text fails the test and is shown as
// the failure message.
void TestMainWindow::cleanup() {
    const QString errors = errors_.stop();
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
}

// A plain start with the shipped definitions and no device, checked before any request is made.
void TestMainWindow::start_up_shows_the_window() {
    WindowRig rig;
    Window& w = *rig.window;
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Before a read the menu bar has no Tools menu; it appears once a read builds the pages.
    QCOMPARE(menu_texts(w.menuBar()), (QStringList{"&Device", "&Edit", "&Help"}));
    QCOMPARE(w.tool_bar()->objectName(), QStringLiteral("DeviceToolBar"));
    QCOMPARE(w.tool_bar()->windowTitle(), QStringLiteral("Device"));
    QCOMPARE(toolbar_texts(w.tool_bar()), DEVICE_TOOLBAR);
    QCOMPARE(w.statusbar()->currentMessage(), QStringLiteral("Ready"));
    // The tab pages sit inside a resizable scroll area that forms the central widget, so pages
    // taller than the window scroll.
    auto* area = qobject_cast<QScrollArea*>(w.centralWidget());
    QVERIFY(area);
    QVERIFY(area->widgetResizable());
    QVERIFY(area->isAncestorOf(w.tabs()));
    QCOMPARE(w.tabs()->count(), 0);
    // Nothing is read yet: no data, no Tools menu, while the operations object already exists.
    QVERIFY(!w.have_read());
    QVERIFY(w.dynamic_menu() == nullptr);
    QVERIFY(w.module_functions());
    // The first start stores the first device name.
    QCOMPARE(w.settings().get_setting(key(DEVICE_NAME_KEY)), SettingValue(PE20));
    QCOMPARE(w.statusbar()->deviceName->text(), QStringLiteral("name: ") + PE20);
    // A start without faults shows no message box.
    QVERIFY(rig.boxes.seen.isEmpty());
}

// As the rows expect, a version ending in "-DEV" adds the engineering-sample label, and the third
// column also adds the "Show Module Data" button. The release row adds nothing even with that
// column true.
void TestMainWindow::development_items_on_the_tool_bar_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("is_dev");
    QTest::addColumn<QStringList>("extra");
    QTest::newRow("release") << "1.0.7" << true << QStringList();
    QTest::newRow("DEV build, installed") << "1.0.7-DEV" << false
                                          << QStringList{"-", "  Engineering Sample  -  For Evaluation Only  "};
    QTest::newRow("DEV build, developer")
        << "1.0.7-DEV" << true
        << QStringList{"-", "  Engineering Sample  -  For Evaluation Only  ", "Show Module Data"};
}

void TestMainWindow::development_items_on_the_tool_bar() {
    QFETCH(QString, version);
    QFETCH(bool, is_dev);
    QFETCH(QStringList, extra);
    // The rig builds the window from the shipped definitions with the row's version and flag.
    WindowRig rig(source_path(QStringLiteral("modules")), version, is_dev);
    QCOMPARE(toolbar_texts(rig.window->tool_bar()), DEVICE_TOOLBAR + extra);
    if (!extra.isEmpty()) {
        // The first label found under the tool bar is taken; in the rows with extras it is the
        // engineering-sample label, whose style is compared exactly.
        auto* label = rig.window->tool_bar()->findChild<QLabel*>();
        QVERIFY(label);
        QCOMPARE(label->styleSheet(), QStringLiteral("QLabel { background-color: red; color: black; font-weight: bold; }"));
    }
    if (extra.contains(QStringLiteral("Show Module Data"))) {
        LogCapture log;
        // Clicking the first push button under the tool bar must enter the module-data request,
        // which the captured log shows.
        QTest::mouseClick(rig.window->tool_bar()->findChild<QPushButton*>(), Qt::LeftButton);
        QVERIFY(log.contains(QStringLiteral("Enter device_module_data_request")));
    }
}

void TestMainWindow::without_modules_directory_the_window_closes() {
    // An empty modules directory: the window warns once, then closes by itself within 10 s.
    WindowRig rig{QString()};
    QCOMPARE(rig.boxes.texts(), QStringList{QStringLiteral("Error: No module directory specified; can't continue")});
    QCOMPARE(rig.boxes.seen.first().title, QStringLiteral("Warning"));
    QVERIFY(rig.window->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.window->isVisible(), 10000);
    // The requests have nothing to act on and say so in no box.
    rig.window->device_read_request();
    // Still only the warning: a read on a window with no definitions adds no box.
    QCOMPARE(rig.boxes.seen.size(), 1);
}

void TestMainWindow::settings_changes_reach_the_status_bar() {
    WindowRig rig;
    LogCapture log;
    // Opening device set-up shows the set-up dialog; the status bar follows each change made in it
    // without the dialog being accepted.
    rig.click(rig.window->setup_menu()->get_device_setup());
    Setup& setup = rig.window->setup_menu()->get_setup();
    QVERIFY(setup.dialog()->isVisible());
    QRadioButton* ethernet = nullptr;
    // The interface row's buttons are searched by their shown text, so the radio button labelled
    // "Ethernet" is the one clicked.
    for (QAbstractButton* button : setup.interface_row()->buttons()->buttons()) {
        if (button->text() == QLatin1String("Ethernet")) {
            ethernet = qobject_cast<QRadioButton*>(button);
        }
    }
    QVERIFY(ethernet);
    QTest::mouseClick(ethernet, Qt::LeftButton);
    QCOMPARE(rig.window->statusbar()->deviceInterface->text(), QStringLiteral("interface: Ethernet"));
    QVERIFY(log.contains(QStringLiteral("Updated value of settings key device/interface")));
    // With Ethernet chosen the port item shows "None".
    QCOMPARE(rig.window->statusbar()->devicePort->text(), QStringLiteral("port: None"));
}

void TestMainWindow::port_changes_are_alerted() {
    WindowRig rig;
    // The rig reports these serial ports; each opening of device set-up compares them with the
    // ports seen before.
    rig.ports.standard = QStringList{QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB1")};
    LogCapture log;
    rig.click(rig.window->setup_menu()->get_device_setup());
    // QTRY waits, since the box about new ports may come after the click returns.
    QTRY_COMPARE(rig.boxes.seen.size(), 1);
    QCOMPARE(rig.boxes.texts(), QStringList{QStringLiteral("Found new serial port(s): ttyUSB0,ttyUSB1")});
    QVERIFY(log.contains(QStringLiteral("gained serial port(s): ['ttyUSB0', 'ttyUSB1']")));

    // The second opening sees ttyUSB0 gone: it alerts the loss and the status bar moves to the
    // port that is left.
    rig.ports.standard = QStringList{QStringLiteral("ttyUSB1")};
    rig.click(rig.window->setup_menu()->get_device_setup());
    QTRY_COMPARE(rig.boxes.seen.size(), 2);
    QCOMPARE(rig.boxes.texts().last(), QStringLiteral("Lost serial port(s): ttyUSB0"));
    QVERIFY(log.contains(QStringLiteral("lost serial port(s): ['ttyUSB0']")));
    QCOMPARE(rig.window->statusbar()->devicePort->text(), QStringLiteral("port: ttyUSB1"));
}

void TestMainWindow::write_before_a_read_sends_nothing() {
    // The simulator records the commands it receives, so an empty list later proves nothing was
    // sent.
    SimulatorProcess simulator(QStringLiteral("write-before-read.log"), simulator_arguments("4471"));
    WindowRig rig;
    rig.use_simulator(T4471, simulator);
    LogCapture log;
    // Write changes with no data read: the request is entered, logs that there is nothing to
    // write, and leaves through the write request's exit.
    rig.click(rig.window->setup_menu()->get_device_write_changes());
    QVERIFY(log.contains(QStringLiteral("Enter device_write_changes_request")));
    QVERIFY(log.contains(QStringLiteral("No data; nothing to write...")));
    QVERIFY(log.contains(QStringLiteral("Exit device_write_request")));
    // The box with the text is up for its minimum time, then goes by itself.
    QPointer<QMessageBox> shown;
    // The notice is a timed message box owned by the window, found among its children by its text;
    // it has no buttons and is not among the boxes the rig answers.
    for (QMessageBox* box : rig.window->findChildren<QMessageBox*>()) {
        if (box->isVisible() && box->text() == QLatin1String("No data; nothing to write...")) {
            shown = box;
        }
    }
    QVERIFY(shown);
    QVERIFY(shown->buttons().isEmpty());
    // QPointer turns null if the box is deleted, so this waits until it is either gone or hidden.
    QTRY_VERIFY_WITH_TIMEOUT(shown.isNull() || !shown->isVisible(), 10000);
    // Write all and write to file meet the same empty data; after 300 ms the simulator must have
    // received nothing and no box was answered.
    rig.click(rig.window->setup_menu()->get_device_write_all());
    rig.click(rig.window->setup_menu()->get_file_write());
    QTest::qWait(300);
    QCOMPARE(simulator.commands(), QStringList());
    QVERIFY(rig.boxes.seen.isEmpty());
}

void TestMainWindow::closing_saves_the_window_and_clear_settings_forgets() {
    WindowRig rig;
    rig.window->resize(1200, 640);
    // A non-default baud setting, so the next window can show that settings survive a close.
    rig.window->settings().set_setting(key(DEVICE_BAUD_KEY), QStringLiteral("19200,8,E,1"));
    // Closing stores the window's geometry and state in the settings file.
    rig.window->close();
    {
        QSettings stored(rig.settings_path, QSettings::IniFormat);
        QVERIFY(stored.contains(QStringLiteral("window/geometry")));
        QVERIFY(stored.contains(QStringLiteral("window/state")));
    }
    // Same definitions and version, with settings kept: the new window takes the stored size and
    // baud.
    rig.make_window(source_path(QStringLiteral("modules")), QStringLiteral("1.0.7"), false, false);
    QCOMPARE(rig.window->size(), QSize(1200, 640));
    QCOMPARE(rig.window->statusbar()->deviceBaud->text(), QStringLiteral("baud: 19200,8,E,1"));
    rig.window->close();

    // With the last argument true the window starts from cleared settings: the baud falls back to
    // 9600,8,N,1 and no geometry is stored.
    rig.make_window(source_path(QStringLiteral("modules")), QStringLiteral("1.0.7"), false, true);
    QCOMPARE(rig.window->settings().get_setting(key(DEVICE_BAUD_KEY)), SettingValue(QStringLiteral("9600,8,N,1")));
    QVERIFY(!rig.window->settings().contains(QStringLiteral("window/geometry")));
}

void TestMainWindow::first_start_fits_the_screen() {
    // The offscreen screen (800 x 600) is smaller than the size of a first start: the window takes the
    // screen's free area less room for its frame, and a stored size still wins over it.
    WindowRig rig;
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    QCOMPARE(rig.window->screen()->availableGeometry().size(), QSize(800, 600));
    // The offscreen screen is 800 x 600, and the first-start size less the frame room comes out as
    // 740 x 540, 60 less in each direction.
    QCOMPARE(rig.window->size(), QSize(740, 540));
    rig.window->resize(1100, 650);
    rig.window->close();
    // A stored size of 1100 x 650 is taken as it is, though it is larger than the screen.
    rig.make_window(source_path(QStringLiteral("modules")), QStringLiteral("1.0.7"), false, false);
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    QCOMPARE(rig.window->size(), QSize(1100, 650));
}

void TestMainWindow::read_builds_tabs_and_nested_tabs_data() {
    QTest::addColumn<QString>("parent");      // what the stored messages' group names as its parent
    QTest::addColumn<QStringList>("dropped"); // the labels of the groups that get no page
    QTest::newRow("shipped definitions") << "Paging" << QStringList();
    // The group is logged and dropped; every other group is still shown.
    QTest::newRow("a group whose parent is missing") << "Pager" << QStringList{"Stored messages"};
}

void TestMainWindow::read_builds_tabs_and_nested_tabs() {
    QFETCH(QString, parent);
    QFETCH(QStringList, dropped);
    // For the shipped row the replacement changes nothing but still proves the line exists;
    // "Pager" names no group, so group07 finds no parent.
    const QString modules = modules_with(
        QStringLiteral("quarlen_pe20.ini"),
        {{QStringLiteral("group07_parent = Paging"), QStringLiteral("group07_parent = ") + parent}});
    QVERIFY(!modules.isEmpty());
    // The simulator records to read.log, and the window talks to it as a PE-20.
    SimulatorProcess simulator(QStringLiteral("read.log"), simulator_arguments("pe20"));
    WindowRig rig(modules);
    rig.use_simulator(PE20, simulator);
    // Trace level is needed for the "Adding tab" and parent lines read from the log below.
    LogCapture log(LOG_TRACE);
    rig.click(rig.window->setup_menu()->get_device_read());
    QVERIFY(rig.window->have_read());
    // No box may come up during the read; on failure their texts are printed.
    QVERIFY2(rig.boxes.seen.isEmpty(), qPrintable(rig.boxes.texts().join(QLatin1Char('\n'))));
    // One tab per group shown over the network; the paging group's children sit in its nested tab bar.
    const QStringList top = tab_titles(rig.window->tabs());
    QVERIFY2(top.contains(QStringLiteral("Paging")), qPrintable(top.join(QLatin1Char(','))));
    QVERIFY(!top.contains(QStringLiteral("Factory"))); // shown only at home
    DynamicTabBar* nested = nested_tabs(rig.window->tabs(), QStringLiteral("Paging"));
    QVERIFY(nested);
    // The shipped Paging group has three children; each dropped group removes one, so the "Pager"
    // row expects two.
    QCOMPARE(nested->count(), 3 - dropped.size());
    // A child placed in the nested bar must not also appear as a top-level tab.
    for (const QString& child : tab_titles(nested)) {
        QVERIFY(!top.contains(child));
        QVERIFY(log.contains(QStringLiteral("Found parent Paging for group ")));
    }
    // Every group handed to the pages has a page (on top or nested), or is logged as dropped.
    QStringList added;
    QStringList logged_dropped;
    // Each log line names the group after a fixed marker; the text after ":Adding tab " or ":No
    // parent found for group " is collected.
    for (const QString& line : log.messages()) {
        const QString adding = QStringLiteral(":Adding tab ");
        const QString no_parent = QStringLiteral(":No parent found for group ");
        if (line.contains(adding)) {
            added << line.mid(line.indexOf(adding) + adding.size());
        } else if (line.contains(no_parent)) {
            logged_dropped << line.mid(line.indexOf(no_parent) + no_parent.size());
        }
    }
    QStringList shown;
    // Page titles come from both bars, the top one and the nested one under Paging.
    for (DynamicTabBar* tabs : {rig.window->tabs(), nested}) {
        for (DynamicTabPage* page : tabs->pages()) {
            shown << page->group_box()->title();
        }
    }
    QCOMPARE(logged_dropped, dropped);
    QVERIFY(added.size() > 5);
    // Sorting both lists makes this a count of each title: every added group is either shown or
    // logged as dropped, once, and nothing else.
    QStringList accounted = shown + logged_dropped;
    accounted.sort();
    added.sort();
    QCOMPARE(accounted, added);
    QVERIFY(log.contains(QStringLiteral("Enter device_read_request")));
    QVERIFY(log.contains(QStringLiteral("Exit device_read_request")));
    // The Tools menu holds the entries of the menus shown, before Help.
    QMenu* tools = rig.window->dynamic_menu();
    QVERIFY(tools);
    // After a read the Tools menu sits between Edit and Help.
    QCOMPARE(menu_texts(rig.window->menuBar()), (QStringList{"&Device", "&Edit", "&Tools", "&Help"}));
    QVERIFY(!menu_texts(tools).isEmpty());
    QCOMPARE(menu_texts(tools).first(), QStringLiteral("-"));
}

void TestMainWindow::tools_menu_indices_count_across_menus() {
    // The transmitter's second tool is no menu entry: it still takes its index.
    const QString modules = modules_with(QStringLiteral("quarlen_4471.ini"),
                                         {{QStringLiteral("restart_widget = TOOLMENUENTRY"),
                                           QStringLiteral("restart_widget = NONE")}});
    QVERIFY(!modules.isEmpty());
    SimulatorProcess simulator(QStringLiteral("tools.log"), simulator_arguments("4471"));
    WindowRig rig(modules);
    rig.use_simulator(T4471, simulator);
    LogCapture log(LOG_TRACE);
    rig.click(rig.window->setup_menu()->get_device_read());
    QVERIFY(rig.window->have_read());
    // The indices go 0, 2, 3: the skipped tool still uses index 1, so indices count every tool and
    // not only the entries shown.
    QVERIFY(log.contains(QStringLiteral("added menu entry:Key the transmitter for 5 s at index:0")));
    QVERIFY(log.contains(QStringLiteral("skipped menu entry:Restart transmitter")));
    QVERIFY(log.contains(QStringLiteral("added menu entry:Reset user configuration at index:2")));
    QVERIFY(log.contains(QStringLiteral("added menu entry:Write calibration data at index:3")));
    QVERIFY(rig.window->dynamic_menu());
    // The menu starts with a separator and has another between the first tool and the others; the
    // skipped restart entry is absent.
    QCOMPARE(menu_texts(rig.window->dynamic_menu()),
             (QStringList{"-", "Key the transmitter for 5 s", "-", "Reset user configuration",
                          "Write calibration data"}));
    // Every entry other than a separator carries an icon.
    for (QAction* action : rig.window->dynamic_menu()->actions()) {
        QVERIFY(action->isSeparator() || !action->icon().isNull());
    }
    // Entry 0 of the list is a separator, so action 1 is the first tool; its tool tip is compared
    // exactly.
    QCOMPARE(rig.window->dynamic_menu()->actions().at(1)->toolTip(),
             QStringLiteral("Sends an unmodulated carrier for 5 s at the set power"));

    // Index 0 is sent to the device; an index that is not there is only logged.
    const int before = simulator.commands().size();
    // Triggering the first entry sends its command inside a config-mode session. commands_when
    // waits until the simulator has at least that many commands, and mid keeps only the new ones.
    rig.window->dynamic_menu()->actions().at(1)->trigger();
    const QStringList sent_now = simulator.commands_when(before + 3).mid(before);
    QCOMPARE(sent_now, sent({"+CFGMODE=1", "+TXKEY=5", "+CFGMODE=0"}));
    // Index 1 belongs to the skipped tool, which has no entry: the call only logs the bad index
    // and sends nothing.
    rig.window->run_dynamic_menu_item(false, 1);
    QVERIFY(log.contains(QStringLiteral("incorrect menu item index:1")));
}

void TestMainWindow::failed_read_empties_the_tabs_and_busy_read_does_not() {
    // The simulator is held by pointer so the test can stop it partway by resetting it.
    auto simulator = std::make_unique<SimulatorProcess>(simulator_arguments("4471"));
    WindowRig rig;
    rig.use_simulator(T4471, *simulator);
    rig.click(rig.window->setup_menu()->get_device_read());
    QVERIFY(rig.window->have_read());
    const int shown = rig.window->tabs()->count();
    QVERIFY(shown > 0);

    // Busy: another session holds the operations' lock; the read leaves the pages as they are.
    DynamicTabBar* before = rig.window->tabs();
    // Holding the device keeps the operations' lock taken, so the next read finds the device busy.
    auto held = rig.window->module_functions()->hold_device();
    QVERIFY(held);
    LogCapture log;
    rig.click(rig.window->setup_menu()->get_device_read());
    // The lock is released only after the busy read returned; the pages must be the same tab bar
    // object with the same count.
    held.reset();
    QCOMPARE(rig.window->tabs(), before);
    QCOMPARE(rig.window->tabs()->count(), shown);
    QVERIFY(rig.window->have_read());
    QVERIFY(rig.boxes.seen.isEmpty());

    // The device goes away: the read fails with the link's message and the pages go.
    simulator.reset();
    rig.click(rig.window->setup_menu()->get_device_read());
    QCOMPARE(rig.boxes.seen.size(), 1);
    // The box text starts with the prefix the link's failure gives, and the failed read then drops
    // the data and every page.
    QVERIFY2(rig.boxes.texts().first().startsWith(QStringLiteral("[02] Error: ")), qPrintable(rig.boxes.texts().first()));
    QVERIFY(!rig.window->have_read());
    QCOMPARE(rig.window->tabs()->count(), 0);
    // The Tools menu stays as it was.
    QVERIFY(rig.window->dynamic_menu());
    QVERIFY(rig.window->dynamic_menu()->menuAction()->isVisible());
}

void TestMainWindow::serial_number_check_before_writing_data() {
    QTest::addColumn<QString>("second_serial");
    QTest::addColumn<bool>("answer_yes");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("written");
    // Rows give the second device's serial, the answer to the question, whether the question is
    // expected and whether the data is written; the "same device" row expects no question.
    QTest::newRow("same device") << "00123456" << false << false << true;
    QTest::newRow("other device, No") << "00999999" << false << true << false;
    QTest::newRow("other device, Yes") << "00999999" << true << true << true;
}

void TestMainWindow::serial_number_check_before_writing() {
    QFETCH(QString, second_serial);
    QFETCH(bool, answer_yes);
    QFETCH(bool, asked);
    QFETCH(bool, written);
    WindowRig rig;
    {
        SimulatorProcess first(simulator_arguments("4471"));
        rig.use_simulator(T4471, first);
        rig.click(rig.window->setup_menu()->get_device_read());
        QVERIFY(rig.window->have_read());
    }
    // The configuration read from the first device goes to the second.
    SimulatorProcess second(QStringLiteral("sn.log"), simulator_arguments("4471", second_serial));
    rig.use_simulator(T4471, second);
    // The check is turned on only after the read, right before the write that uses it.
    rig.window->settings().set_setting(key(DEVICE_CHECK_SN_BEFORE_WRITE_KEY), DeviceYesNo::YES);
    rig.boxes.answer_yes = answer_yes;
    rig.click(rig.window->setup_menu()->get_device_write_all());

    const QString question = QStringLiteral("Serial number of device is different\nDo you want to continue?");
    QCOMPARE(rig.boxes.texts().contains(question), asked);
    // Seven commands are awaited when the write goes ahead and only the three of the serial-number
    // session when it does not.
    const QStringList commands = second.commands_when(written ? 7 : 3);
    // The serial number is read in a session of its own: the identification command alone, and no store.
    QCOMPARE(commands.mid(0, 3), sent({"+CFGMODE=1", "+ID?", "+CFGMODE=0"}));
    // Anything after those three commands is the write itself, so more than three commands means
    // the data was written.
    QCOMPARE(commands.size() > 3, written);
}

void TestMainWindow::tool_command_flagged_serial_and_method_runs_both() {
    // The calibration tool gets the serial flag in front of the method flag, so one trigger runs
    // both kinds of command.
    const QString modules = modules_with(
        QStringLiteral("quarlen_4471.ini"),
        {{QStringLiteral("tool02_flags = ISMETHODCOMMAND"),
          QStringLiteral("tool02_flags = ISSERIALCOMMAND,ISMETHODCOMMAND")}});
    QVERIFY(!modules.isEmpty());
    SimulatorProcess simulator(QStringLiteral("both.log"), simulator_arguments("4471"));
    WindowRig rig(modules);
    rig.use_simulator(T4471, simulator);
    rig.click(rig.window->setup_menu()->get_device_read());
    QVERIFY(rig.window->have_read());
    const int before = simulator.commands().size();
    // The capture starts after the read, so the log holds only what the tool entry does.
    LogCapture log(LOG_TRACE);

    QVERIFY(rig.window->dynamic_menu());
    // The calibration entry is expected to be the last one in the Tools menu.
    QAction* entry = rig.window->dynamic_menu()->actions().last();
    QCOMPARE(entry->text(), QStringLiteral("Write calibration data"));
    entry->trigger();
    // Sent to the device first (which does not know it), then run as the method, which asks first. The
    // method text ends like every command, so the device gets it whole and the next command on its own.
    const QStringList serial_sent = simulator.commands_when(before + 3).mid(before, 3);
    QCOMPARE(serial_sent, sent({"+CFGMODE=1", "4471.write_window_calibration_data", "+CFGMODE=0"}));
    // The device refuses the unknown command, and the box texts must hold this failure message
    // padded with exactly 80 spaces.
    QVERIFY(rig.boxes.texts().contains(QStringLiteral("Failed to run all items in tab noname") + QString(80, QLatin1Char(' '))));
    QCOMPARE(rig.boxes.texts().last(),
             QStringLiteral("This will overwrite the calibration data\nDo you want to continue?"));
    const QStringList lines = log.messages();
    // Gives the index of the first log line ending with `text`, or -1 if no line does.
    auto position = [&lines](const char* text) {
        for (int i = 0; i < lines.size(); ++i) {
            if (lines.at(i).endsWith(QLatin1String(text))) {
                return i;
            }
        }
        return -1;
    };
    const int serial = position("Enter run_dynamic_menu_serial_command");
    const int method = position("Enter run_dynamic_menu_method_command");
    // If the serial command never ran, the first five log lines are printed to show what did
    // happen.
    QVERIFY2(serial >= 0, qPrintable(lines.mid(0, 5).join(QLatin1Char('\n'))));
    // The method runs after the serial command and returns before the check ends; both logged
    // lines must come later than the serial entry.
    QVERIFY(method > serial);
    QVERIFY(position("Exit run_dynamic_menu_method_command") > method);
}

void TestMainWindow::edit_then_write_changes_sends_that_item_only() {
    SimulatorProcess simulator(QStringLiteral("edit.log"), simulator_arguments("4471"));
    WindowRig rig;
    rig.use_simulator(T4471, simulator);
    rig.click(rig.window->setup_menu()->get_device_read());
    QVERIFY(rig.window->have_read());
    QTabWidget* tabs = rig.window->tabs();
    // Tab titles are names a technician reads.
    QCOMPARE(tabs->tabText(0), QStringLiteral("Identity"));

    // The user types a new transmitter name on the first page.
    TextItem* name = nullptr;
    for (TextItem* item : tabs->widget(0)->findChildren<TextItem*>()) {
        if (item->findChild<QLabel*>() && item->findChild<QLabel*>()->text().startsWith(QStringLiteral("Transmitter name"))) {
            name = item;
        }
    }
    QVERIFY(name);
    QLineEdit* edit = name->findChild<QLineEdit*>();
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Hilltop"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(rig.window->tabs()->state().state(), TabBarState::State::changed);

    const int before = simulator.commands().size();
    rig.click(rig.window->setup_menu()->get_device_write_changes());
    // Six commands are awaited after `before`, the count of the expected list below.
    const QStringList written = simulator.commands_when(before + 6).mid(before);
    // The name's write command and nothing else of the pages; the set-up around it, which over a network
    // link includes the network settings' unlock and lock.
    QVERIFY2(written == sent({"+CFGMODE=1", "+NAME=Hilltop", "+NETCFG=1", "+NETCFG=0", "+SAVE", "+CFGMODE=0"}),
             qPrintable(written.join(QLatin1Char(' '))));
    // A write that succeeds clears the changed state of the pages.
    QCOMPARE(rig.window->tabs()->state().state(), TabBarState::State::unchanged);
    QVERIFY2(rig.boxes.seen.isEmpty(), qPrintable(rig.boxes.texts().join(QLatin1Char('\n'))));
}

void TestMainWindow::restore_then_write_all_sends_the_files_values() {
    const QString file = scratch_dir() + QStringLiteral("/saved.mrc");
    // Removing the file first means its existence afterwards proves this run wrote it.
    QFile::remove(file);
    WindowRig rig;
    {
        SimulatorProcess source(simulator_arguments("4471", QStringLiteral("00777777")));
        rig.use_simulator(T4471, source);
        rig.click(rig.window->setup_menu()->get_device_read());
        QVERIFY(rig.window->have_read());
        // The rig answers the next file dialog with this path, so write to file saves there
        // without user input.
        rig.boxes.file = file;
        rig.click(rig.window->setup_menu()->get_file_write());
        QVERIFY(QFile::exists(file));
    }
    // A fresh window restores the file and writes it all to another device, without reading it.
    rig.make_window(source_path(QStringLiteral("modules")), QStringLiteral("1.0.7"), false, false);
    SimulatorProcess target(QStringLiteral("restore.log"), simulator_arguments("4471", QStringLiteral("00888888")));
    rig.use_simulator(T4471, target);
    rig.click(rig.window->setup_menu()->get_file_read());
    QVERIFY(rig.window->have_read());
    QVERIFY(rig.window->tabs()->count() > 0);
    rig.click(rig.window->setup_menu()->get_device_write_all());
    // At least six commands are awaited, and the first must open config mode.
    const QStringList commands = target.commands_when(6);
    QVERIFY(commands.size() > 4);
    QCOMPARE(commands.first(), sent({"+CFGMODE=1"}).first());
    // No identification command goes out, so the write sends the file's data without reading the
    // target first.
    QVERIFY(!commands.contains(sent({"+ID?"}).first()));
    // The name the source device had is what the target receives.
    QVERIFY(std::any_of(commands.begin(), commands.end(),
                        [](const QString& c) { return c.startsWith(QStringLiteral("'+NAME=")); }));
}

void TestMainWindow::requests_during_page_building_are_refused() {
    const QString file = scratch_dir() + QStringLiteral("/building.mrc");
    QFile::remove(file);
    SimulatorProcess simulator(QStringLiteral("building.log"), simulator_arguments("4471"));
    WindowRig rig;
    rig.use_simulator(T4471, simulator);
    rig.click(rig.window->setup_menu()->get_device_read());
    QVERIFY(rig.window->have_read());
    const int shown = rig.window->tabs()->count();
    QVERIFY(shown > 1);
    rig.boxes.file = file;
    rig.click(rig.window->setup_menu()->get_file_write());
    QVERIFY(QFile::exists(file));
    // The file stays chosen: a restore that got through would pick it.
    const int boxes_before = rig.boxes.seen.size();
    // The set-up menu's actions are the requests that must all be disabled while pages are built.
    const QList<QAction*> requests = rig.window->setup_menu()->actions();

    // Each page built lets pending events through. In such a pause after a page of the next read, a click
    // on "Read device" and the requests of a read and a restore arrive.
    // The old tab bar is deleted later, so the new one never takes its place in memory.
    const DynamicTabBar* old_tabs = rig.window->tabs();
    bool paused = false;
    QVector<bool> enabled_in_pause;
    bool tools_enabled_in_pause = true;
    int commands_before = -1;
    int commands_after = -1;
    QTimer probe;
    probe.setInterval(0);
    // A zero-interval timer fires each time events are let through. It acts on the first pass that
    // shows a new tab bar with at least one page, which can only be the read under way.
    connect(&probe, &QTimer::timeout, this, [&] {
        if (paused || rig.window->tabs() == old_tabs || rig.window->tabs()->count() < 1) {
            return;
        }
        // The flag makes the probe act once, though it fires on every later pass as well.
        paused = true;
        for (QAction* action : requests) {
            enabled_in_pause << action->isEnabled();
        }
        // The Tools menu is switched off during the read like the other requests.
        tools_enabled_in_pause = rig.window->dynamic_menu()->menuAction()->isEnabled();
        commands_before = simulator.commands().size();
        // A click and two direct calls arrive during the pause; none may send a command or open a
        // dialog.
        rig.click(rig.window->setup_menu()->get_device_read());
        rig.window->device_read_request();
        rig.window->file_read_request();
        commands_after = simulator.commands().size();
    });
    probe.start();
    LogCapture log;
    rig.click(rig.window->setup_menu()->get_device_read());
    // The outer read has returned once the click does, so the probe has nothing left to see.
    probe.stop();

    QVERIFY2(paused, "no page-building pause seen");
    // Every request in the set-up menu must have been disabled during the pause.
    QCOMPARE(enabled_in_pause, QVector<bool>(requests.size(), false));
    QVERIFY(!tools_enabled_in_pause);
    // The refused requests sent nothing to the device during the pause.
    QCOMPARE(commands_after, commands_before);
    QVERIFY(log.contains(
        QStringLiteral("device_read_request: another device or file operation is running; request ignored")));
    QVERIFY(log.contains(QStringLiteral(
        "file_read_request_common: another device or file operation is running; request ignored")));
    QCOMPARE(rig.boxes.seen.size(), boxes_before); // no file dialog
    // The read that was under way ends as if nothing had come between; then the requests are open again.
    QVERIFY(rig.window->have_read());
    QCOMPARE(rig.window->tabs()->count(), shown);
    // After the read each request is enabled again, and any that is not is named in the failure.
    for (QAction* action : requests) {
        QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    }
    QVERIFY(rig.window->dynamic_menu()->menuAction()->isEnabled());
    // The restore now goes through: one more box, the file dialog answered with the saved file,
    // and its pages match the read's count.
    rig.click(rig.window->setup_menu()->get_file_read());
    QCOMPARE(rig.boxes.seen.size(), boxes_before + 1);
    QCOMPARE(rig.window->tabs()->count(), shown);
}

void TestMainWindow::tools_menu_entries_do_not_pile_up() {
    SimulatorProcess simulator(simulator_arguments("4471"));
    WindowRig rig;
    rig.use_simulator(T4471, simulator);
    // Counts every action under the window, including those of menus, so entries left over from an
    // earlier read would show up.
    auto window_actions = [&rig] {
        return rig.window->findChildren<QAction*>().size();
    };
    rig.click(rig.window->setup_menu()->get_device_read());
    QVERIFY(rig.window->have_read());
    QVERIFY(rig.window->dynamic_menu());
    const QStringList entries = menu_texts(rig.window->dynamic_menu());
    const int actions = window_actions();
    // Two more reads must rebuild the same Tools menu and leave the action count unchanged.
    for (int read = 0; read < 2; ++read) {
        rig.click(rig.window->setup_menu()->get_device_read());
        QVERIFY(rig.window->have_read());
        QCOMPARE(menu_texts(rig.window->dynamic_menu()), entries);
        QCOMPARE(window_actions(), actions);
    }
    // A tool whose method reads the device again rebuilds the menu from inside one of its own entries.
    rig.boxes.answer_yes = true;
    // The reset entry is looked up by its text; the last match wins.
    QAction* reset = nullptr;
    for (QAction* action : rig.window->dynamic_menu()->actions()) {
        if (action->text() == QLatin1String("Reset user configuration")) {
            reset = action;
        }
    }
    QVERIFY(reset);
    LogCapture log(LOG_TRACE);
    // Yes is answered to the question, then the entry's method reads the device again from inside
    // the entry.
    reset->trigger();
    QVERIFY(rig.boxes.texts().contains(
        QStringLiteral("This will reset all data to their default values\nDo you want to continue?")));
    QVERIFY(log.contains(QStringLiteral("Enter device_read_request")));
    // That read from within the tool must not be refused as another operation in progress.
    QVERIFY(!log.contains(
        QStringLiteral("device_read_request: another device or file operation is running; request ignored")));
    QVERIFY(rig.window->have_read());
    QCOMPARE(menu_texts(rig.window->dynamic_menu()), entries);
    QCOMPARE(window_actions(), actions);
}

void TestMainWindow::show_communication_keeps_one_log_window() {
    WindowRig rig;
    // Counts the log windows among the application's top-level widgets.
    auto log_windows = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            count += qobject_cast<LogWindow*>(widget) != nullptr ? 1 : 0;
        }
        return count;
    };
    const int before = log_windows();
    QVERIFY(rig.window->log_window() == nullptr);
    // The first request makes the log window and shows it.
    rig.window->create_log_window();
    QPointer<LogWindow> first = rig.window->log_window();
    QVERIFY(first);
    QVERIFY(first->isVisible());
    // The user closes it, then asks for it twice more.
    first->close();
    QVERIFY(!first->isVisible());
    // Two more requests reuse the hidden window: the same object, shown again, and only one more
    // top-level window than before.
    rig.window->create_log_window();
    rig.window->create_log_window();
    QCOMPARE(rig.window->log_window(), first.data());
    QVERIFY(first->isVisible());
    QCOMPARE(log_windows(), before + 1);
    // The links of the next sessions write into it.
    QVERIFY(rig.window->module_functions()->log_window);
    // The operations object points at the window's link log, so later sessions write into this
    // window.
    QCOMPARE(rig.window->module_functions()->log_window.data(), first->link_log());
    rig.window->module_functions()->log_window->append(QStringLiteral("TX '+ID?\\r'"));
    // QTRY waits, since the appended text may reach the text area only after events run.
    QTRY_COMPARE(first->text_area()->toPlainText(), QStringLiteral("TX '+ID?\\r'"));
    // It goes with the main window.
    rig.window.reset();
    // The log window goes when the main window is destroyed, so the guarded pointer turns null.
    QVERIFY(first.isNull());
}

void TestMainWindow::compare_with_file_takes_its_values_for_the_next_write() {
    const QString saved = scratch_dir() + QStringLiteral("/compare-read.mrc");
    const QString other = scratch_dir() + QStringLiteral("/compare-other.mrc");
    // Both files are removed first, so neither can be left over from an earlier run.
    QFile::remove(saved);
    QFile::remove(other);
    SimulatorProcess simulator(QStringLiteral("compare.log"), simulator_arguments("pe20"));
    WindowRig rig;
    rig.use_simulator(PE20, simulator);
    rig.click(rig.window->setup_menu()->get_device_read());
    QVERIFY(rig.window->have_read());
    rig.boxes.file = saved;
    rig.click(rig.window->setup_menu()->get_file_write());
    QVERIFY(QFile::exists(saved));

    // A file that differs in a few elements, one of each kind of page item, two of them positions of
    // arrays.
    File store(nullptr);
    ModuleRestoreResult restored = store.object_restore(saved);
    QVERIFY(restored.data);
    // Six elements are changed, each one on a different kind of page item; set_saved_value fails
    // when a label or position is absent.
    QVERIFY(set_saved_value(*restored.data, QStringLiteral("Site name"), 0, QStringLiteral("Hilltop")));
    QVERIFY(set_saved_value(*restored.data, QStringLiteral("Baud rate"), 0, QStringLiteral("19200")));
    QVERIFY(set_saved_value(*restored.data, QStringLiteral("Character format"), 0, QStringLiteral("7-E-1")));
    QVERIFY(set_saved_value(*restored.data, QStringLiteral("Channel in use"), 2, QStringLiteral("In use")));
    QVERIFY(set_saved_value(*restored.data, QStringLiteral("Stored messages"), 3,
                            QStringLiteral("CA1234567 3 Call back")));
    QVERIFY(set_saved_value(*restored.data, QStringLiteral("Inputs enabled"), 0, QStringLiteral("3f")));
    QVERIFY(store.object_save(*restored.data, other).success);

    QStringList rows;
    QString summary;
    // The handler reads the rows, takes the file's values, reads the summary that follows, and
    // closes the window so the request returns.
    on_compare_window(this, [&](CompareWindow& window) {
        rows = table_rows(*window.table());
        QTest::mouseClick(window.take_button(), Qt::LeftButton);
        summary = window.summary()->text();
        QTest::mouseClick(window.close_button(), Qt::LeftButton);
    });
    // The file dialog of the compare request is answered with the changed copy.
    rig.boxes.file = other;
    const int before = simulator.commands().size();
    // The trigger returns only after the modal compare window closed.
    rig.window->compare_action()->trigger();
    // Comparing with a file sends nothing to the device.
    QCOMPARE(simulator.commands().size(), before);
    // One row per changed element, as tab|label|position|shown|file, in the order of the pages.
    QCOMPARE(rows,
             (QStringList{"Identity|Site name|0|Quarlen PE-20|Hilltop", "Serial port|Baud rate|0|9600|19200",
                          "Serial port|Character format|0|8-N-1|7-E-1", "Channels|Channel in use|2|Unused|In use",
                          "Stored messages|Stored messages|3|ca0012303 2 Alarm input 3|CA1234567 3 Call back",
                          "Alarm inputs|Inputs enabled|0|0f|3f"}));
    QVERIFY2(summary.contains(QStringLiteral("Took 6 of the file's values")), qPrintable(summary));

    // The pages show the file's values as edits.
    QTabWidget* tabs = rig.window->tabs();
    QCOMPARE(rig.window->tabs()->state().state(), TabBarState::State::changed);
    QLineEdit* site = page_item<TextItem>(tabs, QStringLiteral("Site name"))->text_items.front();
    QCOMPARE(site->text(), QStringLiteral("Hilltop"));
    // A yellow style marks an element that holds a value not yet written.
    QVERIFY(site->styleSheet().contains(QStringLiteral("yellow")));
    QComboBox* baud = page_item<ComboItem>(tabs, QStringLiteral("Baud rate"))->combo_items.front();
    QCOMPARE(baud->currentText(), QStringLiteral("19200"));
    QVERIFY(baud->styleSheet().contains(QStringLiteral("yellow")));
    QAbstractButton* format = page_item<SelectItem>(tabs, QStringLiteral("Character format"))
                                  ->select_groups.front()
                                  ->checkedButton();
    QVERIFY(format);
    QCOMPARE(format->text(), QStringLiteral("7-E-1"));
    CheckItem* channels = page_item<CheckItem>(tabs, QStringLiteral("Channel in use"));
    // Element 2 took the file's "In use", and element 3 stays unchecked.
    QVERIFY(channels->check_items.at(2)->isChecked());
    QVERIFY(!channels->check_items.at(3)->isChecked());
    QCOMPARE(page_item<CapItem>(tabs, QStringLiteral("Stored messages"))->combined_items.at(3)->text(),
             QStringLiteral("CA1234567 3 Call back"));
    BitsItem* inputs = page_item<BitsItem>(tabs, QStringLiteral("Inputs enabled"));
    // Button 5 of the bits item is set by the file's value and marked yellow as an edit.
    QVERIFY(inputs->select_groups.front()->button(5)->isChecked());
    QVERIFY(inputs->select_groups.front()->button(5)->styleSheet().contains(QStringLiteral("yellow")));

    // The next write of changes sends exactly these elements.
    rig.click(rig.window->setup_menu()->get_device_write_changes());
    // Exactly the six changed elements go out, framed by the session's set-up, the network unlock
    // and lock, the store and the end of config mode.
    const QStringList expected =
        sent({"AT+CFGMODE=1", "AT+NAME=Hilltop", "AT+BAUD=19200", "AT+FMT=7E1", "AT+NETCFG=1", "AT+NETCFG=0",
              "AT+CHEN=3,1", "AT+MSG=4,CA1234567 3 Call back", "AT+INEN=3f", "AT&W", "AT+CFGMODE=0"});
    // The expected count is awaited, then only the new commands are compared.
    const QStringList written = simulator.commands_when(before + int(expected.size())).mid(before);
    QVERIFY2(written == expected, qPrintable(written.join(QLatin1Char(' '))));
    // The write clears the changed state that taking the file's values set.
    QCOMPARE(rig.window->tabs()->state().state(), TabBarState::State::unchanged);
}

void TestMainWindow::tool_entry_with_a_question_asks_first_data() {
    QTest::addColumn<bool>("answer_yes");
    QTest::addColumn<QStringList>("sent_after"); // what the device receives after the question
    QTest::addColumn<QString>("site_shown");     // the site name on the page afterwards
    // With No nothing reaches the device and the page keeps the written name; with Yes the reset
    // runs and the read after it shows the factory site name.
    QTest::newRow("No sends nothing") << false << QStringList() << "Hilltop";
    QTest::newRow("Yes runs it and reads again")
        << true << QStringList{"AT+CFGMODE=1", "AT&F", "AT+CFGMODE=0"} << "Quarlen PE-20";
}

void TestMainWindow::tool_entry_with_a_question_asks_first() {
    QFETCH(bool, answer_yes);
    QFETCH(QStringList, sent_after);
    QFETCH(QString, site_shown);
    SimulatorProcess simulator(QStringLiteral("factory.log"), simulator_arguments("pe20"));
    WindowRig rig;
    rig.use_simulator(PE20, simulator);
    rig.click(rig.window->setup_menu()->get_device_read());
    QVERIFY(rig.window->have_read());
    // The site gets a name of its own, so that the factory value shows once the device was reset to it.
    QLineEdit* site =
        page_item<TextItem>(rig.window->tabs(), QStringLiteral("Site name"))->text_items.front();
    site->selectAll();
    QTest::keyClicks(site, QStringLiteral("Hilltop"));
    QTest::keyClick(site, Qt::Key_Return);
    // Writing the name makes the device hold it, so the page's state is unchanged before the entry
    // runs.
    rig.click(rig.window->setup_menu()->get_device_write_changes());
    QCOMPARE(rig.window->tabs()->state().state(), TabBarState::State::unchanged);

    QAction* factory = nullptr;
    // The factory entry is looked up by its text in the Tools menu; the last match wins.
    for (QAction* action : rig.window->dynamic_menu()->actions()) {
        if (action->text() == QLatin1String("Restore factory defaults")) {
            factory = action;
        }
    }
    QVERIFY(factory);
    rig.boxes.answer_yes = answer_yes;
    const int boxes = rig.boxes.seen.size();
    const int before = simulator.commands().size();
    factory->trigger();
    // The entry shows exactly one box, its question, whatever the answer.
    QCOMPARE(rig.boxes.seen.size(), boxes + 1);
    QCOMPARE(rig.boxes.seen.last().text,
             QStringLiteral("This sets every setting of the device to its factory value and stores it.\n"
                            "Do you want to continue?"));
    // For No the expected list is empty, so nothing is awaited and only the later checks apply.
    const QStringList after = simulator.commands_when(before + int(sent_after.size())).mid(before);
    QCOMPARE(after.mid(0, sent_after.size()), sent(sent_after));
    // After the entry ran the device was read again; after No nothing at all was sent.
    QCOMPARE(after.contains(sent({"AT+NAME?"}).first()), answer_yes);
    if (!answer_yes) {
        QCOMPARE(after, QStringList());
    }
    QVERIFY(rig.window->have_read());
    // The site entry is looked up again, because after Yes the new read built new pages.
    site = page_item<TextItem>(rig.window->tabs(), QStringLiteral("Site name"))->text_items.front();
    QCOMPARE(site->text(), site_shown);
}

// Each row names the request that would drop edits, whether an edit exists, the stored setting,
// the answer, whether a write to file was cancelled first, whether the question comes and whether
// the request goes on. With no setting stored the question comes.
void TestMainWindow::unwritten_edits_are_not_dropped_silently_data() {
    QTest::addColumn<QString>("request");  // what would drop the edits
    QTest::addColumn<bool>("edit");        // whether a page holds an unwritten edit
    QTest::addColumn<QString>("ask");      // the stored setting; empty: none stored
    QTest::addColumn<bool>("discard");     // the answer: Discard, or Enter (the default)
    QTest::addColumn<bool>("save_dialog"); // a "Write to file" cancelled in its dialog after the edit
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("goes_on");
    QTest::newRow("close, Cancel keeps the edits")
        << "close" << true << "" << false << false << true << false;
    QTest::newRow("close, Discard") << "close" << true << "" << true << false << true << true;
    QTest::newRow("close without edits") << "close" << false << "" << false << false << false << true;
    QTest::newRow("close, question turned off") << "close" << true << "No" << false << false << false << true;
    QTest::newRow("read, Cancel keeps the edits") << "read" << true << "" << false << false << true << false;
    QTest::newRow("read, Discard") << "read" << true << "" << true << false << true << true;
    QTest::newRow("read without edits") << "read" << false << "" << false << false << false << true;
    QTest::newRow("read, question turned off") << "read" << true << "No" << false << false << false << true;
    QTest::newRow("restore, Cancel keeps the edits")
        << "restore" << true << "Yes" << false << false << true << false;
    QTest::newRow("restore, Discard") << "restore" << true << "" << true << false << true << true;
    QTest::newRow("old-format restore, Cancel")
        << "restore old" << true << "" << false << false << true << false;
    QTest::newRow("old-format restore, question turned off")
        << "restore old" << true << "No" << false << false << false << true;
    // The cancelled dialog leaves the edit pending: yellow, and what the next "Write changes" sends.
    QTest::newRow("close after a cancelled write to file")
        << "close" << true << "" << false << true << true << false;
}

void TestMainWindow::unwritten_edits_are_not_dropped_silently() {
    QFETCH(QString, request);
    QFETCH(QString, ask);
    QFETCH(bool, edit);
    QFETCH(bool, save_dialog);
    QFETCH(bool, discard);
    QFETCH(bool, asked);
    QFETCH(bool, goes_on);
    SimulatorProcess simulator(QStringLiteral("discard.log"), simulator_arguments("4471"));
    WindowRig rig;
    rig.use_simulator(T4471, simulator);
    rig.click(rig.window->setup_menu()->get_device_read());
    QVERIFY(rig.window->have_read());
    // The setting is stored only when the row names one; an empty column leaves the key unset.
    if (!ask.isEmpty()) {
        rig.window->settings().set_setting(QStringLiteral("window/ask_before_discarding"),
                                           ask == QLatin1String("Yes") ? DeviceYesNo::YES : DeviceYesNo::NO);
    }
    if (edit) {
        type_transmitter_name(*rig.window, QStringLiteral("Hilltop"));
    }
    // Write to file with no file chosen shows the rig's file dialog, which cancels it; clearing
    // the seen boxes leaves only the question to count.
    if (save_dialog) {
        rig.click(rig.window->setup_menu()->get_file_write());
        QCOMPARE(rig.boxes.texts(), QStringList{QStringLiteral("<file dialog>")});
        rig.boxes.seen.clear();
    }
    // The tab bar is kept to prove, when the request is stopped, that the same pages stay.
    const DynamicTabBar* pages = rig.window->tabs();
    // Waiting for one command makes sure the read's commands are all counted before the request.
    const int commands = simulator.commands_when(1).size();
    // true answers Discard, false presses Enter on the default button.
    rig.boxes.discard = discard;
    SetupMenu* menu = rig.window->setup_menu();
    if (request == QLatin1String("close")) {
        rig.window->close();
    } else if (request == QLatin1String("read")) {
        rig.click(menu->get_device_read());
    } else if (request == QLatin1String("restore")) {
        rig.click(menu->get_file_read());
    } else {
        rig.click(menu->get_file_read_old());
    }

    // The boxes are copied before later checks could add more.
    const QList<SeenBox> seen = rig.boxes.seen;
    QCOMPARE(rig.boxes.texts().count(DISCARD_QUESTION), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(seen.first().text, DISCARD_QUESTION);
        // The question comes in a box with no title.
        QCOMPARE(seen.first().title, QString());
    }
    if (request == QLatin1String("close")) {
        // The window stays open exactly when the question was cancelled.
        QCOMPARE(rig.window->isVisible(), !goes_on);
        // Only a window that closes keeps its place for the next start.
        QCOMPARE(QSettings(rig.settings_path, QSettings::IniFormat).contains(QStringLiteral("window/geometry")),
                 goes_on);
    } else if (request == QLatin1String("read")) {
        // When the read goes on, one more command is awaited for the full recording time;
        // otherwise 300 ms is enough to show none came.
        QCOMPARE(simulator.commands_when(commands + 1, goes_on ? RECORD_WAIT_MS : 300).size() > commands, goes_on);
    } else {
        // The watcher cancels the file dialog: a restore that went on got as far as the dialog.
        QCOMPARE(rig.boxes.texts().contains(QStringLiteral("<file dialog>")), goes_on);
        // A restore sends nothing to the device either way.
        QCOMPARE(simulator.commands().size(), commands);
    }
    if (!goes_on) {
        // The pages are the ones edited, and still hold the edit.
        QCOMPARE(rig.window->tabs(), pages);
        QCOMPARE(rig.window->tabs()->state().state(), TabBarState::State::changed);
        QCOMPARE(transmitter_name(*rig.window)->text(), QStringLiteral("Hilltop"));
        // Only the question was shown: no file dialog and no other box followed it.
        QCOMPARE(seen.size(), 1);
        if (request != QLatin1String("close")) {
            // A stopped read or restore leaves a status text ending in " cancelled".
            QVERIFY2(rig.window->statusbar()->outcome().endsWith(QStringLiteral(" cancelled")),
                     qPrintable(rig.window->statusbar()->outcome()));
        }
    } else if (request == QLatin1String("read")) {
        // A new read: new pages without the edit.
        QCOMPARE(rig.window->tabs()->state().state(), TabBarState::State::unchanged);
        QVERIFY(transmitter_name(*rig.window)->text() != QLatin1String("Hilltop"));
    }
}

void TestMainWindow::status_bar_says_how_a_request_ended_data() {
    QTest::addColumn<QStringList>("device"); // the simulator's faults
    QTest::addColumn<QStringList>("steps");  // what the user does, in order
    QTest::addColumn<QString>("status");     // the status-bar text after the last step
    // The device column adds simulator arguments that refuse a command or delay replies; each step
    // is one action from the list handled below.
    QTest::newRow("read") << QStringList() << QStringList{"read"} << "Read completed";
    QTest::newRow("read with a refused command")
        << QStringList{"--refuse", "+NAME?"} << QStringList{"read"} << "Read completed with failures";
    // The cancel step comes first, so the progress of the read that follows is cancelled.
    QTest::newRow("read cancelled") << QStringList{"--delay", "20"} << QStringList{"cancel", "read"}
                                    << "Read cancelled";
    QTest::newRow("read, link lost") << QStringList() << QStringList{"stop device", "read"} << "Read failed";
    QTest::newRow("write changes, nothing changed")
        << QStringList() << QStringList{"read", "write changes"} << "Nothing to write";
    QTest::newRow("write before any read") << QStringList() << QStringList{"write all"} << "Nothing to write";
    // The reset after the write would leave its own progress text.
    QTest::newRow("write changes with a reset after it")
        << QStringList() << QStringList{"read", "edit", "reset after write", "write changes"} << "Write completed";
    QTest::newRow("write with a refused command")
        << QStringList{"--refuse", "+NAME=Hilltop"} << QStringList{"read", "edit", "write changes"}
        << "Write completed with failures";
    QTest::newRow("write cancelled") << QStringList{"--delay", "20"}
                                     << QStringList{"read", "edit", "cancel", "write all"} << "Write cancelled";
    QTest::newRow("write, link lost") << QStringList() << QStringList{"read", "edit", "stop device", "write changes"}
                                      << "Write failed";
    QTest::newRow("write to file") << QStringList() << QStringList{"read", "choose file", "write to file"}
                                   << "Write to file completed";
    QTest::newRow("write to file, dialog cancelled") << QStringList() << QStringList{"read", "write to file"}
                                                     << "Write to file cancelled";
    // The file is written, then the device is stopped, so the restore can only come from the file.
    QTest::newRow("read from file")
        << QStringList() << QStringList{"read", "choose file", "write to file", "stop device", "read from file"}
        << "Read from file completed";
    QTest::newRow("read from file, dialog cancelled") << QStringList() << QStringList{"read from file"}
                                                      << "Read from file cancelled";
    QTest::newRow("read from file, broken file") << QStringList() << QStringList{"choose broken file", "read from file"}
                                                 << "Read from file failed";
    QTest::newRow("tool command") << QStringList() << QStringList{"read", "tool:Restart transmitter"}
                                  << "Tool command completed";
    QTest::newRow("tool command refused") << QStringList{"--refuse", "+RST"}
                                          << QStringList{"read", "tool:Restart transmitter"} << "Tool command failed";
    QTest::newRow("tool command turned down") << QStringList() << QStringList{"read", "tool:Write calibration data"}
                                              << "Tool command cancelled";
}

void TestMainWindow::status_bar_says_how_a_request_ended() {
    QFETCH(QStringList, device);
    QFETCH(QStringList, steps);
    QFETCH(QString, status);
    // The row's fault arguments are added to the simulator's own arguments.
    auto simulator = std::make_unique<SimulatorProcess>(simulator_arguments("4471") + device);
    WindowRig rig;
    rig.use_simulator(T4471, *simulator);
    const QString file = scratch_dir() + QStringLiteral("/ended.mrc");
    QFile::remove(file);
    SetupMenu* menu = rig.window->setup_menu();
    // Steps run in the row's order, and the status is checked after the last one.
    for (const QString& step : steps) {
        if (step == QLatin1String("read")) {
            rig.click(menu->get_device_read());
        } else if (step == QLatin1String("edit")) {
            type_transmitter_name(*rig.window, QStringLiteral("Hilltop"));
        } else if (step == QLatin1String("stop device")) {
            // Resetting the pointer stops the simulator, so later requests lose the link.
            simulator.reset();
        } else if (step == QLatin1String("cancel")) {
            // The rig cancels the next progress dialog it sees.
            rig.boxes.cancel_progress = true;
        } else if (step == QLatin1String("reset after write")) {
            rig.window->settings().set_setting(key(DEVICE_RESET_AFTER_WRITE_KEY), DeviceReset::YES);
        } else if (step == QLatin1String("write changes")) {
            rig.click(menu->get_device_write_changes());
        } else if (step == QLatin1String("write all")) {
            rig.click(menu->get_device_write_all());
        } else if (step == QLatin1String("choose file")) {
            rig.boxes.file = file;
        } else if (step == QLatin1String("choose broken file")) {
            // The broken file holds text that is not a configuration, and the file dialog is
            // answered with it.
            QFile broken(file);
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write("{\"not\": \"a configuration\"");
            broken.close();
            rig.boxes.file = file;
        } else if (step == QLatin1String("write to file")) {
            rig.click(menu->get_file_write());
        } else if (step == QLatin1String("read from file")) {
            rig.click(menu->get_file_read());
        } else if (step.startsWith(QLatin1String("tool:"))) {
            // Text after "tool:" names the Tools entry; a missing entry fails with the step shown.
            QAction* entry = tools_entry(*rig.window, step.mid(5));
            QVERIFY2(entry, qPrintable(step));
            entry->trigger();
        } else {
            // A step the loop does not know fails the test, so a misspelt row cannot pass by doing
            // nothing.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
    StatusBar* bar = rig.window->statusbar();
    // The outcome is the text the status bar shows for how the last request ended.
    QCOMPARE(bar->outcome(), status);
    // No progress text is left over, and the settings items stay in view beside the ending.
    QCOMPARE(bar->currentMessage(), QString());
    QVERIFY(bar->deviceName->isVisible());
    QVERIFY(bar->deviceBaud->isVisible());
    // It stays while the window waits for the next request, also when the pointer passes over an entry
    // whose status tip shows for a while; it goes when the next session shows its progress.
    QTest::qWait(300);
    QCOMPARE(bar->outcome(), status);
    // The flag a cancel step set is expected to be cleared again once the request ends.
    QVERIFY(!rig.boxes.cancel_progress);
    // A status tip and then an empty one pass over the bar; each shows as the current message
    // while the outcome stays.
    for (const QString& tip : {QStringLiteral("Read from the selected device"), QString()}) {
        QStatusTipEvent hover(tip);
        QApplication::sendEvent(rig.window.get(), &hover);
        QCOMPARE(bar->currentMessage(), tip);
        QCOMPARE(bar->outcome(), status);
    }
    QVERIFY(bar->deviceName->isVisible());
    // A new progress text replaces the outcome, which then reads empty.
    rig.window->interaction().set_status_bar_text(QStringLiteral("Connecting to device, please wait..."));
    QCOMPARE(bar->outcome(), QString());
}

// QTEST_MAIN provides the main function, which creates the application and runs each slot of the
// class.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
