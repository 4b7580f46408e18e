// Undo and redo of page edits in the main window, with real clicks and keys: an edit of every kind undone
// with Ctrl+Z and redone with Ctrl+Shift+Z and Ctrl+Y, the element, its colour, the colours of the tabs
// above it and the model's value and write list following; the history forgotten by a read, a restore and
// a successful write; edits made straight on the model taken as one step.
#include "window_rig.h"

#include "app/errors.h"
#include "app/unhandled_error.h"
#include "definitions/module.h"
#include "edit_history.h"
#include "file/module_codec.h"
#include "gallery_values.h"
#include "model/module_data.h"
#include "operations/module_functions.h"
#include "safety/config_diff.h"
#include "setup/menu.h"
#include "tabbar/tabbar.h"
#include "tabbar/tabbar_bititems.h"
#include "tabbar/tabbar_capitems.h"
#include "tabbar/tabbar_clickitems.h"
#include "tabbar/tabbar_textitems.h"
#include "tabbar_test_support.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QRadioButton>
#include <QUndoStack>

using namespace mirelo;
using namespace mirelo::test;

namespace {

QString gallery_dir() {
    return source_path(QStringLiteral("tests/fixtures/gallery"));
}

// A saved configuration of the gallery definition in which every element holds a good value, so that each
// page starts unchanged and shows exactly the edits a test makes.
QString gallery_file() {
    Module module(gallery_dir(), QStringLiteral("t"), QStringLiteral("t"));
    module.get_module_basic(QStringLiteral("Gallery"));
    module.device_variant = QStringLiteral("G1");
    module.device_dfvn = QStringLiteral("1");
    module.get_module_full();
    fill_gallery_values(module);
    for (const auto& group : module.groups) {
        for (const auto& item : group->config_items) {
            for (const auto& widget : item->widgets) {
                // The gallery's third element shows an error; here it is a copy of the first.
                for (std::size_t i = 2; i < widget->value_original->size(); ++i) {
                    (*widget->value_original)[i] = widget->value_original->front();
                    widget->mapped_value[i] = widget->mapped_value.front();
                }
                *widget->value_current = *widget->value_original;
                // The device-side values as the model records them for these values (the gallery leaves
                // none for bit fields, whose display texts are their bits' names).
                for (int i = 0; i < int(widget->value_current->size()); ++i) {
                    widget->value_edited(widget->value_current->at(std::size_t(i)), i);
                }
            }
        }
    }
    const QString path = scratch_dir() + QStringLiteral("/history-gallery.mrc");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(encode_module_data(module)) <= 0) {
        return {};
    }
    return path;
}

WidgetBaseItem* item_labelled(QWidget* pages, const QString& label) {
    for (WidgetBaseItem* item : pages->findChildren<WidgetBaseItem*>()) {
        if (item->label->text() == label) {
            return item;
        }
    }
    return nullptr;
}

// The model widget whose values the item shows, and its configuration item.
struct ModelPlace {
    ConfigItem* item = nullptr;
    WidgetItem* widget = nullptr;
};

ModelPlace model_place(ModuleData& data, const WidgetBaseItem& shown) {
    for (const auto& group : data.groups) {
        for (const auto& item : group->config_items) {
            for (const auto& widget : item->widgets) {
                if (widget->value_current == shown.value_current) {
                    return {item.get(), widget.get()};
                }
            }
        }
    }
    return {};
}

// What a write of changes would send: each command with data, as "command: position=text ...".
QStringList write_list(ModuleData& data) {
    QStringList list;
    for (const auto& group : data.groups) {
        for (SimpleCommand* command : group->get_write_cmds(false)) {
            if (command != nullptr && command->data) {
                QStringList pairs;
                for (const auto& [position, text] : *command->data) {
                    pairs << QStringLiteral("%1=%2").arg(position).arg(text);
                }
                list << QString(command->cmd.trimmed() + QStringLiteral(": ") + pairs.join(QLatin1Char(' ')));
            }
        }
    }
    return list;
}

// The sheets of the tabs of every page that holds the item, from its own page up to the top tab bar.
QStringList tab_sheets(const WidgetBaseItem* item) {
    QStringList sheets;
    QWidget* page = nullptr;
    for (QWidget* above = item->parentWidget(); above != nullptr; above = above->parentWidget()) {
        if (qobject_cast<DynamicTabPage*>(above) != nullptr) {
            page = above;
        } else if (auto* tabs = qobject_cast<DynamicTabBar*>(above); tabs != nullptr && page != nullptr) {
            sheets << tabs->colour_bar()->tab_style_sheet(tabs->indexOf(page));
            page = nullptr;
        }
    }
    return sheets;
}

QStringList sheets_of(const TabColours& colours, int levels) {
    QStringList sheets;
    for (int i = 0; i < qMax(levels, 1); ++i) {
        sheets << make_qtabbar_stylesheet(QString::fromLatin1(colours.selected),
                                          QString::fromLatin1(colours.unselected));
    }
    return sheets;
}

// Shows the page of the item in every tab widget above it, as a user picks the tabs.
void show_page_of(WidgetBaseItem* item) {
    QWidget* page = nullptr;
    QList<QPair<QTabWidget*, QWidget*>> steps;
    for (QWidget* above = item->parentWidget(); above != nullptr; above = above->parentWidget()) {
        if (qobject_cast<DynamicTabPage*>(above) != nullptr) {
            page = above;
        } else if (auto* tabs = qobject_cast<QTabWidget*>(above); tabs != nullptr && page != nullptr) {
            steps.prepend({tabs, page});
            page = nullptr;
        }
    }
    for (const auto& [tabs, shown] : steps) {
        tabs->setCurrentWidget(shown);
    }
}

// What the controls of element 0 show, in one text: entries their text, toggles their state and text,
// choices the chosen entry, bits the state of each toggle.
QString shown(WidgetBaseItem* item) {
    if (auto* text = qobject_cast<TextItem*>(item)) {
        return text->text_items.front()->text();
    }
    if (auto* check = qobject_cast<CheckItem*>(item)) {
        QAbstractButton* toggle = check->check_items.front();
        return QStringLiteral("%1 %2").arg(toggle->isChecked() ? "on" : "off", toggle->text());
    }
    if (auto* select = qobject_cast<SelectItem*>(item)) {
        QAbstractButton* checked = select->select_groups.front()->checkedButton();
        return checked != nullptr ? checked->text() : QString();
    }
    if (auto* combo = qobject_cast<ComboItem*>(item)) {
        return combo->combo_items.front()->currentText();
    }
    if (auto* cap = qobject_cast<CapItem*>(item)) {
        CapNormalItem* normal = cap->combined_items.front()->cap_widget_normal;
        return QStringList{cap->combined_items.front()->text(), normal->baud_widget->currentText(),
                           normal->address_widget->text(), normal->function_widget->currentText(),
                           normal->payload_widget->text()}
            .join(QLatin1Char('|'));
    }
    if (auto* bits = qobject_cast<BitsItem*>(item)) {
        QString states;
        for (QAbstractButton* toggle : bits->select_groups.front()->buttons()) {
            states += toggle->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
            states += toggle->text();
        }
        return states;
    }
    return {};
}

void press(const QKeySequence& keys) {
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr) {
        target = QApplication::activeWindow();
    }
    QVERIFY(target != nullptr);
    const int combined = keys[0];
    QTest::keyClick(target, Qt::Key(combined & ~Qt::KeyboardModifierMask),
                    Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask));
}

// The boxes a test did not expect: the file dialogs of saving and restoring are part of the requests.
QStringList unexpected_boxes(const BoxWatcher& boxes) {
    QStringList texts = boxes.texts();
    texts.removeAll(QStringLiteral("<file dialog>"));
    return texts;
}

const QKeySequence UNDO_KEYS(QStringLiteral("Ctrl+Z"));
const QKeySequence REDO_KEYS(QStringLiteral("Ctrl+Shift+Z"));
const QKeySequence REDO_OTHER_KEYS(QStringLiteral("Ctrl+Y"));

// Closes the progress boxes that requests which have returned leave up for their minimum time (boxes without
// a Yes, No, OK or Discard button, which the box watcher leaves alone): waiting them out tells these tests
// nothing and costs most of a second after every request.
void close_finished_progress(QWidget* window) {
    for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
        const bool answered_by_user = box->button(QMessageBox::Yes) || box->button(QMessageBox::No) ||
                                      box->button(QMessageBox::Ok) || box->button(QMessageBox::Discard);
        if (box->isVisible() && !answered_by_user) {
            box->accept();
        }
    }
}

// Makes the window the active one once the boxes of the last request have closed: the keys of its menus
// work only then.
void activate(QWidget* window) {
    close_finished_progress(window);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, 20000);
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
}

} // namespace

class TestEditHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void undo_and_redo_each_kind_data();
    void undo_and_redo_each_kind();
    void history_forgotten_data();
    void history_forgotten();
    void model_edits_are_one_step();

private:
    UnhandledErrors errors_;
};

void TestEditHistory::init() {
    errors_.start();
}

void TestEditHistory::cleanup() {
    const QString errors = errors_.stop();
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
}

void TestEditHistory::undo_and_redo_each_kind_data() {
    QTest::addColumn<QString>("label");
    // How the user edits element 0: "type" a text into its entry, "click" its toggle, "choose" the radio
    // button of that text, "next" entry of its list, type into a CAP "address" or "message" part, "next"
    // CAP "function" code, or click "bit" n.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("after");
    // What the write of changes sends for the element.
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("step");

    QTest::newRow("LINEEDIT") << "Transmitter name"
                              << "type"
                              << "Seaside"
                              << "Seaside"
                              << "W1={data}: 0=Seaside"
                              << "typing in Transmitter name (1)";
    QTest::newRow("LINEEDIT converting") << "Output power (W)"
                                         << "type"
                                         << "13"
                                         << "130"
                                         << "W3={data}: 0=130"
                                         << "typing in Output power (W) (1)";
    QTest::newRow("LINEEDIT on a nested page") << "Child value"
                                               << "type"
                                               << "Ridge"
                                               << "Ridge"
                                               << "W27={data}: 0=Ridge"
                                               << "typing in Child value (1)";
    QTest::newRow("CHECKBOX") << "Enabled"
                              << "click"
                              << ""
                              << "Off"
                              << "W7={data}: 0=0"
                              << "check of Enabled (1)";
    QTest::newRow("toggle switch") << "Beep (switch)"
                                   << "click"
                                   << ""
                                   << "Off"
                                   << "W9={data}: 0=0"
                                   << "toggle of Beep (switch) (1)";
    QTest::newRow("toggle button") << "Lock (button)"
                                   << "click"
                                   << ""
                                   << "Open"
                                   << "W10={data}: 0=0"
                                   << "toggle of Lock (button) (1)";
    QTest::newRow("SELECT") << "Mode"
                            << "choose"
                            << "High"
                            << "High"
                            << "W11={data}: 0=2"
                            << "choice of Mode (1)";
    QTest::newRow("COMBOBOX") << "Band"
                              << "next"
                              << ""
                              << "UHF"
                              << "W13={data}: 0=3"
                              << "choice of Band (1)";
    QTest::newRow("CAP address") << "Pager messages"
                                 << "address"
                                 << "2000000"
                                 << "CA2000000 1 Tick Tock"
                                 << "W15={data}: 0=CA2000000 1 Tick Tock"
                                 << "CAP address of Pager messages (1)";
    QTest::newRow("CAP message") << "Pager messages"
                                 << "message"
                                 << "Hello"
                                 << "CA1234567 1 Hello"
                                 << "W15={data}: 0=CA1234567 1 Hello"
                                 << "message of Pager messages (1)";
    QTest::newRow("CAP function") << "Tone-only calls"
                                  << "function"
                                  << ""
                                  << "CA1234567 2"
                                  << "W19={data}: 0=CA1234567 2"
                                  << "function code of Tone-only calls (1)";
    QTest::newRow("HEXBITS bit") << "Alarm inputs (hex)"
                                 << "bit"
                                 << "1"
                                 << "a7"
                                 << "W21={data}: 0=a7"
                                 << "bit In 2 of Alarm inputs (hex) (1)";
    QTest::newRow("DECBITS bit") << "Outputs (decimal)"
                                 << "bit"
                                 << "0"
                                 << "232"
                                 << "W23={data}: 0=232"
                                 << "bit 0 of Outputs (decimal) (0)";
    QTest::newRow("HEXBITS switch bit") << "Alarm inputs (switches)"
                                        << "bit"
                                        << "3"
                                        << "ad"
                                        << "W26={data}: 0=ad"
                                        << "bit In 4 of Alarm inputs (switches) (1)";
}

void TestEditHistory::undo_and_redo_each_kind() {
    QFETCH(QString, label);
    QFETCH(QString, action);
    QFETCH(QString, input);
    QFETCH(QString, after);
    QFETCH(QString, sent);
    QFETCH(QString, step);

    WindowRig rig(gallery_dir());
    rig.boxes.file = gallery_file();
    QVERIFY(!rig.boxes.file.isEmpty());
    rig.click(rig.window->setup_menu()->get_file_read());
    QVERIFY(rig.window->have_read());
    activate(rig.window.get());
    ModuleData& data = *rig.window->module_functions()->module();
    EditHistory& history = rig.window->edit_history();

    WidgetBaseItem* item = item_labelled(rig.window->tabs(), label);
    QVERIFY(item);
    const ModelPlace place = model_place(data, *item);
    QVERIFY(place.widget);
    show_page_of(item);
    const std::optional<QString> before = item->current_at(0);
    const std::optional<QString> device_before = place.widget->mapped_value.at(0);
    const QString shown_before = shown(item);
    const int levels = int(tab_sheets(item).size());
    QCOMPARE(tab_sheets(item), sheets_of(TAB_COLOURS_UNCHANGED, levels));
    QCOMPARE(write_list(data), QStringList());
    QVERIFY(!history.undo_action()->isEnabled());

    // The edit, made as a user makes it; `control` is the control that shows its colour.
    QWidget* control = nullptr;
    if (action == QLatin1String("type")) {
        auto* entry = static_cast<TextItem*>(item)->text_items.front();
        testing::retype(entry, input);
        control = entry;
    } else if (action == QLatin1String("click")) {
        control = static_cast<CheckItem*>(item)->check_items.front();
        testing::click_centre(control);
    } else if (action == QLatin1String("choose")) {
        for (QAbstractButton* button : static_cast<SelectItem*>(item)->select_groups.front()->buttons()) {
            if (button->text() == input) {
                control = button;
            }
        }
        QVERIFY(control);
        testing::click_centre(control);
    } else if (action == QLatin1String("next")) {
        control = static_cast<ComboItem*>(item)->combo_items.front();
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Down);
    } else if (action == QLatin1String("address") || action == QLatin1String("message") ||
               action == QLatin1String("function")) {
        CapNormalItem* normal = static_cast<CapItem*>(item)->combined_items.front()->cap_widget_normal;
        if (action == QLatin1String("function")) {
            control = normal->function_widget;
            control->setFocus();
            QTest::keyClick(control, Qt::Key_Down);
        } else {
            auto* entry = action == QLatin1String("address") ? static_cast<QLineEdit*>(normal->address_widget)
                                                             : normal->payload_widget;
            testing::retype(entry, input);
            control = entry;
        }
    } else if (action == QLatin1String("bit")) {
        control = static_cast<BitsItem*>(item)->select_groups.front()->button(input.toInt());
        QVERIFY(control);
        testing::click_centre(control);
    }
    QVERIFY(control);
    activate(rig.window.get());

    const auto check_edited = [&] {
        QCOMPARE(item->current_at(0), std::optional<QString>(after));
        QCOMPARE(testing::look_of(control), QStringLiteral("changed"));
        QCOMPARE(tab_sheets(item), sheets_of(TAB_COLOURS_CHANGED, levels));
        QCOMPARE(write_list(data), QStringList{sent});
    };
    const auto check_as_read = [&] {
        QCOMPARE(item->current_at(0), before);
        QCOMPARE(shown(item), shown_before);
        QCOMPARE(testing::look_of(control), QStringLiteral("plain"));
        QCOMPARE(tab_sheets(item), sheets_of(TAB_COLOURS_UNCHANGED, levels));
        QCOMPARE(place.widget->mapped_value.at(0), device_before);
        QCOMPARE(write_list(data), QStringList());
    };

    check_edited();
    const QString shown_edited = shown(item);
    // One step, however many keys the edit took.
    QCOMPARE(history.stack().count(), 1);
    QCOMPARE(history.undo_action()->text(), QString(QStringLiteral("&Undo ") + step));
    QVERIFY(history.undo_action()->isEnabled());

    press(UNDO_KEYS);
    check_as_read();
    QCOMPARE(history.stack().count(), 1);
    QCOMPARE(history.redo_action()->text(), QString(QStringLiteral("&Redo ") + step));
    QVERIFY(!history.undo_action()->isEnabled());

    press(REDO_KEYS);
    check_edited();
    QCOMPARE(shown(item), shown_edited);

    press(UNDO_KEYS);
    check_as_read();
    press(REDO_OTHER_KEYS);
    check_edited();
    QCOMPARE(shown(item), shown_edited);
    // Applying a step made none of its own.
    QCOMPARE(history.stack().count(), 1);
    QCOMPARE(history.stack().index(), 1);

    if (auto* text = qobject_cast<TextItem*>(item); text != nullptr && text->input_mask.isEmpty()) {
        // While a text is being typed, Ctrl+Z takes back keys in the entry and leaves the history alone.
        QLineEdit* entry = text->text_items.front();
        const QString committed = entry->text();
        QTest::keyClick(entry, Qt::Key_X);
        QCOMPARE(entry->text(), committed + QLatin1Char('x'));
        press(UNDO_KEYS);
        QCOMPARE(entry->text(), committed);
        QCOMPARE(history.stack().index(), 1);
        QTest::keyClick(entry, Qt::Key_Return);
        QCOMPARE(history.stack().count(), 1);
        check_edited();
    }
    QVERIFY2(unexpected_boxes(rig.boxes).isEmpty(), qPrintable(unexpected_boxes(rig.boxes).join(QLatin1Char('\n'))));
}

void TestEditHistory::history_forgotten_data() {
    QTest::addColumn<QString>("request");
    QTest::newRow("read") << "read";
    QTest::newRow("restore") << "restore";
    QTest::newRow("write changes") << "write changes";
    QTest::newRow("write to file") << "write to file";
}

void TestEditHistory::history_forgotten() {
    QFETCH(QString, request);

    SimulatorProcess simulator(simulator_arguments("4471"));
    WindowRig rig;
    rig.use_simulator(T4471, simulator);
    activate(rig.window.get());
    SetupMenu* menu = rig.window->setup_menu();
    rig.click(menu->get_device_read());
    QVERIFY(rig.window->have_read());
    rig.boxes.file = scratch_dir() + QStringLiteral("/history-4471.mrc");
    QFile::remove(rig.boxes.file);
    if (request == QLatin1String("restore")) {
        rig.click(menu->get_file_write());
        QVERIFY(QFile::exists(rig.boxes.file));
    }
    EditHistory& history = rig.window->edit_history();

    auto* name =
        qobject_cast<TextItem*>(item_labelled(rig.window->tabs(), QStringLiteral("Transmitter name")));
    QVERIFY(name);
    show_page_of(name);
    activate(rig.window.get());
    testing::retype(name->text_items.front(), QStringLiteral("Hilltop"));
    QCOMPARE(history.stack().count(), 1);
    QVERIFY(history.undo_action()->isEnabled());

    // A read or restore asks first about the edit not written; Discard lets it go on.
    rig.boxes.discard = true;
    if (request == QLatin1String("read")) {
        rig.click(menu->get_device_read());
    } else if (request == QLatin1String("restore")) {
        rig.click(menu->get_file_read());
    } else if (request == QLatin1String("write changes")) {
        rig.click(menu->get_device_write_changes());
    } else {
        rig.click(menu->get_file_write());
    }
    QVERIFY(rig.window->have_read());
    QCOMPARE(history.stack().count(), 0);
    QVERIFY(!history.undo_action()->isEnabled());
    QVERIFY(!history.redo_action()->isEnabled());

    // Ctrl+Z has nothing to take back: the pages stay as the request left them.
    auto* shown_name =
        qobject_cast<TextItem*>(item_labelled(rig.window->tabs(), QStringLiteral("Transmitter name")));
    QVERIFY(shown_name);
    const std::optional<QString> value = shown_name->current_at(0);
    activate(rig.window.get());
    press(UNDO_KEYS);
    QCOMPARE(shown_name->current_at(0), value);
    QCOMPARE(rig.window->tabs()->state().state(), TabBarState::State::unchanged);
    QCOMPARE(write_list(*rig.window->module_functions()->module()), QStringList());
    // A read or restore asked once about the edit it was going to drop; nothing else asked anything.
    QStringList boxes = unexpected_boxes(rig.boxes);
    const bool drops_edits = request == QLatin1String("read") || request == QLatin1String("restore");
    QCOMPARE(boxes.removeAll(QStringLiteral("Discard the changes that were not written?")),
             drops_edits ? 1 : 0);
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('\n'))));
}

void TestEditHistory::model_edits_are_one_step() {
    WindowRig rig(gallery_dir());
    rig.boxes.file = gallery_file();
    rig.click(rig.window->setup_menu()->get_file_read());
    QVERIFY(rig.window->have_read());
    activate(rig.window.get());
    ModuleData& data = *rig.window->module_functions()->module();
    EditHistory& history = rig.window->edit_history();

    // A second configuration that differs in three elements of three pages.
    QFile file(rig.boxes.file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    RestoredModuleData other = decode_module_data(file.readAll());
    const QList<QPair<QString, QString>> changes = {
        {"Transmitter name", "Seaside"}, {"Mode", "High"}, {"Pager messages", "cn0000008 3 Call 42"}};
    QList<WidgetBaseItem*> items;
    for (const auto& [label, value] : changes) {
        WidgetBaseItem* item = item_labelled(rig.window->tabs(), label);
        QVERIFY(item);
        items << item;
        for (const auto& group : other.data->groups) {
            for (const auto& config : group->config_items) {
                for (const auto& widget : config->widgets) {
                    if (widget->label == label) {
                        (*widget->value_original)[0] = value;
                        *widget->value_current = *widget->value_original;
                    }
                }
            }
        }
    }
    const std::vector<DiffRow> rows = diff_configurations(data, *other.data);
    QCOMPARE(int(rows.size()), 3);

    history.as_one_step(QStringLiteral("Take the file's values"), [&] { take_second_values(data, rows); });
    QCOMPARE(history.stack().count(), 1);
    QCOMPARE(history.undo_action()->text(), QStringLiteral("&Undo Take the file's values"));
    const auto check_taken = [&](bool taken) {
        for (int i = 0; i < items.size(); ++i) {
            const std::optional<QString> value = items[i]->current_at(0);
            QCOMPARE(value == changes[i].second, taken);
            QVERIFY2(shown(items[i]).contains(taken ? changes[i].second : *items[i]->original_at(0)),
                     qPrintable(shown(items[i])));
            QCOMPARE(tab_sheets(items[i]), sheets_of(taken ? TAB_COLOURS_CHANGED : TAB_COLOURS_UNCHANGED, 1));
        }
        QCOMPARE(write_list(data).size(), taken ? 3 : 0);
    };
    check_taken(true);
    press(UNDO_KEYS);
    check_taken(false);
    press(REDO_KEYS);
    check_taken(true);
    QCOMPARE(history.stack().count(), 1);
    // Nothing changed: no step.
    history.as_one_step(QStringLiteral("Take the file's values"), [] {});
    QCOMPARE(history.stack().count(), 1);
}

QTEST_MAIN(TestEditHistory)
#include "tst_edit_history.moc"
