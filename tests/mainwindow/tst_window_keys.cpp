// The main window without a mouse: the keys of the Device and Help menus trigger their entries, no two
// entries share a key, the tab keys visit every tab of both demo families (nested tabs included) after a
// read from the simulator, F1 opens the help at the page of the window in front, the first-start hint
// shows until the first pages, and the tool bar and status items carry names and descriptions for
// screen readers. Keys are real key presses on the active window.
#include "window_rig.h"

#include "first_start_hint.h"
#include "help/helpform.h"
#include "korringui/mainwindow.h"
#include "setup/menu.h"
#include "setup/setup.h"
#include "statusbar.h"
#include "tab_walk.h"
#include "tabbar/tabbar.h"

#include <QAccessible>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>

#include <map>
#include <set>

using namespace mirelo;
using namespace mirelo::test;

namespace {

void activate(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
}

void press(QWidget* window, const QString& key) {
    const QKeySequence sequence(key, QKeySequence::PortableText);
    QVERIFY2(!sequence.isEmpty(), qPrintable(key));
    QWidget* target = QApplication::focusWidget() && QApplication::focusWidget()->window() == window
                          ? QApplication::focusWidget()
                          : window;
    QTest::keyClick(target, Qt::Key(sequence[0] & ~Qt::KeyboardModifierMask),
                    Qt::KeyboardModifiers(sequence[0] & Qt::KeyboardModifierMask));
}

// Every help browser open now.
QList<HelpForm*> help_forms() {
    QList<HelpForm*> forms;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* form = qobject_cast<HelpForm*>(widget); form && form->isVisible()) {
            forms << form;
        }
    }
    return forms;
}

void close_help_forms() {
    for (HelpForm* form : help_forms()) {
        form->close();
    }
    QTRY_VERIFY(help_forms().isEmpty());
}

// Whether the document has an anchor of this name.
bool has_anchor(const QTextDocument* document, const QString& name) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorNames().contains(name)) {
                return true;
            }
        }
    }
    return false;
}

// Every tab of the tab widget and of the tab widgets nested in its pages, as "title/title".
QStringList all_tabs(QTabWidget* tabs, const QString& above = QString()) {
    QStringList names;
    for (int i = 0; i < tabs->count(); ++i) {
        const QString name = above + tabs->tabText(i);
        names << name;
        for (QTabWidget* inner : tabs->widget(i)->findChildren<QTabWidget*>()) {
            QWidget* up = inner->parentWidget();
            while (up && !qobject_cast<QTabWidget*>(up)) {
                up = up->parentWidget();
            }
            if (up == tabs) {
                names << all_tabs(inner, name + QLatin1Char('/'));
            }
        }
    }
    return names;
}

// The tabs shown now, from the top down: the current tab of each tab widget that is on screen.
QString shown_tabs(QTabWidget* tabs) {
    QString path = tabs->tabText(tabs->currentIndex());
    QWidget* page = tabs->currentWidget();
    for (QTabWidget* inner : page ? page->findChildren<QTabWidget*>() : QList<QTabWidget*>()) {
        if (inner->isVisibleTo(page) && inner->count() > 0) {
            return path + QLatin1Char('/') + shown_tabs(inner);
        }
    }
    return path;
}

QString accessible(QWidget* widget, QAccessible::Text kind) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(kind) : QString();
}

} // namespace

class TestWindowKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void menu_keys_trigger_their_entries_data();
    void menu_keys_trigger_their_entries();
    void quit_key_closes_the_window();
    void in_house_button_takes_its_key();
    void no_two_entries_share_a_key();
    void tab_keys_visit_every_tab_data();
    void tab_keys_visit_every_tab();
    void f1_opens_help_at_the_page_of_the_window_in_front_data();
    void f1_opens_help_at_the_page_of_the_window_in_front();
    void first_start_hint_shows_until_the_first_pages();
    void tool_bar_and_status_items_are_named();
};

void TestWindowKeys::menu_keys_trigger_their_entries_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("signal_index"); // of the spies below; -1: the entry opens the setup dialog
    QTest::newRow("read device") << "Ctrl+R"
                                 << "&Read device" << 0;
    QTest::newRow("write changes") << "Ctrl+Shift+W"
                                   << "&Write changes to device" << 1;
    QTest::newRow("write all") << "Ctrl+Shift+A"
                               << "&Write all to device" << 2;
    QTest::newRow("find devices") << "Ctrl+F"
                                  << "&Find devices" << 3;
    QTest::newRow("read from file") << "Ctrl+O"
                                    << "&Read from file" << 4;
    QTest::newRow("write to file") << "Ctrl+S"
                                   << "&Write to file" << 5;
    QTest::newRow("read from old file format") << "Ctrl+Shift+O"
                                               << "&Read from old file format" << 6;
    QTest::newRow("quit") << "Ctrl+Q"
                          << "&Quit" << 7;
    QTest::newRow("set up device") << "Ctrl+E"
                                   << "&Set up device" << -1;
}

void TestWindowKeys::menu_keys_trigger_their_entries() {
    QFETCH(QString, key);
    QFETCH(QString, entry);
    QFETCH(int, signal_index);
    WindowRig rig;
    SetupMenu* menu = rig.window->setup_menu();
    // Only the request is looked at: nothing is read or written.
    QObject::disconnect(menu, nullptr, rig.window.get(), nullptr);
    QSignalSpy read(menu, &SetupMenu::device_read_requested);
    QSignalSpy write_changes(menu, &SetupMenu::device_write_changes_requested);
    QSignalSpy write_all(menu, &SetupMenu::device_write_all_requested);
    QSignalSpy find(menu, &SetupMenu::device_find_requested);
    QSignalSpy file_read(menu, &SetupMenu::file_read_requested);
    QSignalSpy file_write(menu, &SetupMenu::file_write_requested);
    QSignalSpy file_read_old(menu, &SetupMenu::file_read_old_requested);
    QSignalSpy quit(menu, &SetupMenu::quit_requested);
    QSignalSpy* spies[] = {&read,      &write_changes, &write_all,     &find,
                           &file_read, &file_write,    &file_read_old, &quit};
    activate(rig.window.get());

    press(rig.window.get(), key);

    for (int i = 0; i < 8; ++i) {
        QCOMPARE(spies[i]->size(), i == signal_index ? 1 : 0);
    }
    QCOMPARE(menu->get_setup().dialog()->isVisible(), signal_index < 0);
    // The menu shows the key beside the entry.
    QAction* action = nullptr;
    for (QAction* candidate : menu->actions()) {
        if (candidate->text() == entry) {
            action = candidate;
        }
    }
    QVERIFY(action);
    QCOMPARE(action->shortcut(), QKeySequence(key, QKeySequence::PortableText));
}

void TestWindowKeys::in_house_button_takes_its_key() {
    // A development build run from its development environment shows "Show Module Data" in the tool bar.
    WindowRig rig(source_path(QStringLiteral("modules")), QStringLiteral("1.0.7-DEV"), true);
    QPushButton* button = nullptr;
    for (QPushButton* candidate : rig.window->findChildren<QPushButton*>()) {
        if (candidate->text() == QLatin1String("Show Module Data")) {
            button = candidate;
        }
    }
    QVERIFY(button);
    // The key is the window's (no other entry has it, which no_two_entries_share_a_key checks), so it
    // works also while the button sits in the overflow of a narrow tool bar, as in this small window.
    const QString key = QStringLiteral("Ctrl+Shift+M");
    // Only the click is looked at: the module data window is not opened.
    QObject::disconnect(button, nullptr, rig.window.get(), nullptr);
    QSignalSpy clicked(button, &QPushButton::clicked);
    activate(rig.window.get());
    press(rig.window.get(), key);
    QCOMPARE(clicked.size(), 1);
}

void TestWindowKeys::quit_key_closes_the_window() {
    WindowRig rig;
    SetupMenu* menu = rig.window->setup_menu();
    QCOMPARE(menu->actions().last()->text(), QStringLiteral("&Quit"));
    QVERIFY(menu->actions().at(menu->actions().size() - 2)->isSeparator());
    activate(rig.window.get());
    press(rig.window.get(), QStringLiteral("Ctrl+Q"));
    QTRY_VERIFY(!rig.window->isVisible());
}

void TestWindowKeys::no_two_entries_share_a_key() {
    SimulatorProcess simulator(simulator_arguments("4471"));
    WindowRig rig;
    rig.use_simulator(T4471, simulator);
    rig.click(rig.window->setup_menu()->get_device_read());
    QVERIFY(rig.window->have_read());
    QVERIFY(rig.window->dynamic_menu());
    // Every key bound anywhere in the main window, and what it is bound to; the dialogs it owns are windows
    // of their own, with keys of their own.
    const auto in_a_dialog = [](const QObject* object) {
        for (const QObject* up = object; up != nullptr; up = up->parent()) {
            if (qobject_cast<const QDialog*>(up)) {
                return true;
            }
        }
        return false;
    };
    std::multimap<QString, QString> bound;
    for (QAction* action : rig.window->findChildren<QAction*>()) {
        if (in_a_dialog(action)) {
            continue;
        }
        for (const QKeySequence& key : action->shortcuts()) {
            bound.emplace(key.toString(QKeySequence::PortableText), action->text());
        }
    }
    for (QShortcut* shortcut : rig.window->findChildren<QShortcut*>()) {
        if (in_a_dialog(shortcut)) {
            continue;
        }
        bound.emplace(shortcut->key().toString(QKeySequence::PortableText), QStringLiteral("shortcut"));
    }
    // The tab keys, which the window takes before any control.
    for (const char* key : {"Ctrl+Tab", "Ctrl+PgDown", "Ctrl+Shift+Tab", "Ctrl+PgUp"}) {
        QVERIFY(tab_key_step(QKeySequence(QString::fromLatin1(key))) != 0);
        bound.emplace(QString::fromLatin1(key), QStringLiteral("tab key"));
    }
    std::set<QString> keys;
    for (const auto& [key, owner] : bound) {
        QVERIFY2(bound.count(key) == 1, qPrintable(key + QStringLiteral(" is bound more than once")));
        keys.insert(key);
    }
    QVERIFY(keys.size() >= 14);
    // Every entry of the Device menu has a key, and the menu-bar titles have distinct mnemonics.
    for (QAction* action : rig.window->setup_menu()->actions()) {
        QVERIFY2(action->isSeparator() || !action->shortcut().isEmpty(), qPrintable(action->text()));
    }
    std::set<QChar> mnemonics;
    for (QAction* title : rig.window->menuBar()->actions()) {
        const int amp = title->text().indexOf(QLatin1Char('&'));
        QVERIFY2(amp >= 0, qPrintable(title->text()));
        QVERIFY2(mnemonics.insert(title->text().at(amp + 1).toLower()).second, qPrintable(title->text()));
    }
    QCOMPARE(rig.window->dynamic_menu()->title(), QStringLiteral("&Tools"));
}

void TestWindowKeys::tab_keys_visit_every_tab_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("forward");
    QTest::addColumn<QString>("backward");
    QTest::newRow("encoder, Ctrl+Tab") << "pe20" << PE20 << "Ctrl+Tab"
                                       << "Ctrl+Shift+Tab";
    QTest::newRow("encoder, Ctrl+PgDown") << "pe20" << PE20 << "Ctrl+PgDown"
                                          << "Ctrl+PgUp";
    QTest::newRow("transmitter, Ctrl+Tab") << "4471" << T4471 << "Ctrl+Tab"
                                           << "Ctrl+Shift+Tab";
    QTest::newRow("transmitter, Ctrl+PgDown") << "4471" << T4471 << "Ctrl+PgDown"
                                              << "Ctrl+PgUp";
}

void TestWindowKeys::tab_keys_visit_every_tab() {
    QFETCH(QString, family);
    QFETCH(QString, device);
    QFETCH(QString, forward);
    QFETCH(QString, backward);
    SimulatorProcess simulator(simulator_arguments(family));
    WindowRig rig;
    rig.use_simulator(device, simulator);
    rig.click(rig.window->setup_menu()->get_device_read());
    QVERIFY(rig.window->have_read());
    QTabWidget* tabs = rig.window->tabs();
    const QStringList every = all_tabs(tabs);
    QVERIFY(every.size() > 3);
    activate(rig.window.get());
    // The focus starts on a control of the first page, where Qt's own Ctrl+Tab would stay inside the
    // innermost tab widget.
    for (QWidget* control : tabs->currentWidget()->findChildren<QWidget*>()) {
        if ((control->focusPolicy() & Qt::TabFocus) && control->isVisible() && control->isEnabled()) {
            control->setFocus();
            break;
        }
    }

    // Forward until the walk comes back to where it started; every tab is shown on the way.
    const QString start = shown_tabs(tabs);
    QStringList walk;
    std::set<QString> seen;
    for (int step = 0; step < 2 * every.size(); ++step) {
        press(rig.window.get(), forward);
        const QString now = shown_tabs(tabs);
        QVERIFY2(!walk.contains(now),
                 qPrintable(walk.join(QLatin1Char(',')) + QStringLiteral(" then ") + now));
        walk << now;
        QString prefix;
        for (const QString& part : now.split(QLatin1Char('/'))) {
            prefix += (prefix.isEmpty() ? QString() : QStringLiteral("/")) + part;
            seen.insert(prefix);
        }
        // The focus is on the tab bar of the innermost tab shown, where a screen reader names the tab.
        QVERIFY2(qobject_cast<QTabBar*>(QApplication::focusWidget()),
                 qPrintable(now + QStringLiteral(": focus on ") +
                            (QApplication::focusWidget()
                                 ? QString::fromLatin1(QApplication::focusWidget()->metaObject()->className())
                                 : QStringLiteral("nothing"))));
        if (now == start) {
            break;
        }
    }
    QCOMPARE(walk.last(), start);
    for (const QString& tab : every) {
        QVERIFY2(seen.count(tab) == 1,
                 qPrintable(tab + QStringLiteral(" never shown: ") + walk.join(QLatin1Char(','))));
    }
    // Backward walks the same stops in the opposite order, back to the start.
    const int stops = int(walk.size());
    for (int step = 1; step <= stops; ++step) {
        press(rig.window.get(), backward);
        QCOMPARE(shown_tabs(tabs), step < stops ? walk.at(stops - 1 - step) : start);
    }
}

void TestWindowKeys::f1_opens_help_at_the_page_of_the_window_in_front_data() {
    QTest::addColumn<QString>("front");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");
    QTest::newRow("main window") << "main"
                                 << "index.html"
                                 << "Quarlen Configuration Tool";
    QTest::newRow("setup dialog") << "setup"
                                  << "devicemenu.html#setup"
                                  << "The Device menu";
    QTest::newRow("Discover window") << "discover"
                                     << "discover.html"
                                     << "The Discover window";
}

void TestWindowKeys::f1_opens_help_at_the_page_of_the_window_in_front() {
    QFETCH(QString, front);
    QFETCH(QString, page);
    QFETCH(QString, title);
    WindowRig rig;
    close_help_forms();
    QWidget* window = rig.window.get();
    if (front == QLatin1String("setup")) {
        rig.window->setup_menu()->run_device_setup();
        window = rig.window->setup_menu()->get_setup().dialog();
    } else if (front == QLatin1String("discover")) {
        window = korringui::open_discover_window(rig.window->settings(), rig.window.get());
    }
    activate(window);

    press(window, QStringLiteral("F1"));

    QTRY_COMPARE(help_forms().size(), 1);
    HelpForm* form = help_forms().first();
    QCOMPARE(form->browser()->source().toString(), page);
    QCOMPARE(form->page_label()->text(), title);
    if (page.contains(QLatin1Char('#'))) {
        QVERIFY(has_anchor(form->browser()->document(), page.section(QLatin1Char('#'), 1)));
    }
    // The help stays when the window it was asked from goes, and is the main window's.
    QCOMPARE(form->parentWidget(), static_cast<QWidget*>(rig.window.get()));
    close_help_forms();
    if (window != rig.window.get()) {
        window->close();
    }
}

void TestWindowKeys::first_start_hint_shows_until_the_first_pages() {
    SimulatorProcess simulator(simulator_arguments("pe20"));
    WindowRig rig;
    rig.use_simulator(PE20, simulator);
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    FirstStartHint* hint = rig.window->first_start_hint();
    QVERIFY(hint);
    QVERIFY(hint->isVisible());
    const QString text = hint->text();
    // The two steps, in order, with their keys.
    const int setup = text.indexOf(QStringLiteral("Device &gt; Set up device</b> (Ctrl+E)"));
    const int read = text.indexOf(QStringLiteral("Device &gt; Read device</b> (Ctrl+R)"));
    QVERIFY2(setup >= 0 && read > setup, qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("(Ctrl+O)")));
    QVERIFY(text.contains(QStringLiteral("F1")));
    QVERIFY(!accessible(hint, QAccessible::Name).isEmpty());

    rig.click(rig.window->setup_menu()->get_device_read());
    QVERIFY(rig.window->have_read());
    QVERIFY(rig.window->tabs()->count() > 0);
    QVERIFY(rig.window->first_start_hint()->isHidden());
}

void TestWindowKeys::tool_bar_and_status_items_are_named() {
    WindowRig rig;
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    int buttons = 0;
    for (QAction* action : rig.window->tool_bar()->actions()) {
        auto* button = qobject_cast<QToolButton*>(rig.window->tool_bar()->widgetForAction(action));
        if (action->isSeparator() || button == nullptr) {
            continue;
        }
        ++buttons;
        QString label = action->text();
        label.remove(QLatin1Char('&'));
        QCOMPARE(accessible(button, QAccessible::Name), label);
        const QString description = accessible(button, QAccessible::Description);
        QVERIFY2(description.contains(action->toolTip()), qPrintable(description));
        QVERIFY2(description.contains(action->shortcut().toString(QKeySequence::NativeText)) &&
                     !action->shortcut().isEmpty(),
                 qPrintable(description));
    }
    QCOMPARE(buttons, 8);
    StatusBar* bar = rig.window->statusbar();
    for (QLabel* item :
         {bar->deviceName, bar->deviceInterface, bar->deviceHost, bar->devicePort, bar->deviceBaud}) {
        QCOMPARE(accessible(item, QAccessible::Name), item->text());
        QVERIFY2(!accessible(item, QAccessible::Description).isEmpty(), qPrintable(item->text()));
    }
}

QTEST_MAIN(TestWindowKeys)
#include "tst_window_keys.moc"
