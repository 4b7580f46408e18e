// Check, select and combo items: what each shows for known, unknown and missing values, and how real
// clicks and keys store, announce and colour an element and bring it back to unchanged.
#include "tabbar/tabbar_clickitems.h"

#include "app/errors.h"
#include "tabbar/toggleswitch.h"
#include "tabbar_test_support.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QtTest>

using namespace mirelo;
using namespace mirelo::testing;

namespace {

// Every toggle in these tests is pressed through click_centre, so a click goes through the
// widget's real mouse handling rather than a direct setChecked.
void click(QAbstractButton* toggle) {
    click_centre(toggle);
}

// Holds everything one item needs. The page collects the reports, the two value lists hold the
// elements, and the record keeps each callback call together with what it saw in the current list.
struct Fixture {
    RecordingPage page;
    ValueListPtr original;
    ValueListPtr current;
    CallbackRecord record;
    Fixture(const QStringList& texts) : original(values(texts)), current(values(texts)) {}
    // Each callback made here records its calls against current, so a test can check what the list
    // held at the moment the item called back.
    WidgetItem::Callback callback() { return record.make(current); }
    // Reads element index of the current list. The index must be within the list, because it is
    // only cast to size_t and not checked.
    std::optional<QString> at(int index) const { return (*current)[size_t(index)]; }
};

const char* const TOGGLE_FLAGS[] = {"TOGGLE_IS_CHECKBOX", "TOGGLE_IS_BUTTON", "TOGGLE_IS_SWITCH"};

} // namespace

class TestClickItems : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void check_item_clicks_store_and_return_data();
    void check_item_clicks_store_and_return();
    void check_item_unknown_value_data();
    void check_item_unknown_value();
    void check_item_needs_two_texts();
    void check_item_read_only();
    void select_item_unknown_value_then_choice();
    void select_item_change_and_back();
    void select_item_without_texts_offers_missing_selections();
    void combo_item_unknown_value_then_choice();
    void combo_item_change_and_back();
    void combo_item_read_only();
    void combo_item_boxes_share_their_texts_and_keep_their_own_choice();
    void absent_lists_show_the_label_only();
    void edits_reach_the_model_widget_through_its_own_lists();
};

// Runs the check-item test once per toggle flag, with the flag name as the row name and as its
// value.
void TestClickItems::check_item_clicks_store_and_return_data() {
    QTest::addColumn<QString>("toggle");
    for (const char* flag : TOGGLE_FLAGS)
        QTest::newRow(flag) << QString::fromLatin1(flag);
}

void TestClickItems::check_item_clicks_store_and_return() {
    QFETCH(QString, toggle);
    Fixture f({"1", "0"});
    // With no map given, the element value "1" shows the toggle checked. The flag list picks the
    // kind of button.
    CheckItem item(QStringLiteral("Enable"), f.original, f.current, f.callback(), std::nullopt, std::nullopt,
                   QStringList{toggle}, 100, &f.page);
    // value_updated carries the new text and the element's index. The spy counts how often it is
    // emitted.
    QSignalSpy updated(&item, &WidgetBaseItem::value_updated);
    QAbstractButton* first = item.check_items[0];
    QCOMPARE(first->metaObject()->className(), toggle == "TOGGLE_IS_CHECKBOX" ? "QCheckBox"
                                               : toggle == "TOGGLE_IS_BUTTON" ? "mirelo::CheckableQPushButton"
                                                                              : "mirelo::ToggleSwitch");
    QVERIFY(first->isChecked());
    QCOMPARE(first->text(), QStringLiteral("1"));
    QVERIFY(!item.check_items[1]->isChecked());
    // An item built with values equal to the original sends no reports at all.
    QVERIFY(f.page.reports.empty());

    click(first);
    QCOMPARE(f.at(0), std::optional<QString>(QStringLiteral("0")));
    QCOMPARE(first->text(), QStringLiteral("0"));
    QCOMPARE(updated.size(), 1);
    // The first click turns "1" into "0" for element 0, so the signal carries ("0", 0).
    QCOMPARE(updated.back(), (QList<QVariant>{QStringLiteral("0"), 0}));
    // The callback already sees "0" in current, so the item stores the value before it calls back.
    QCOMPARE(f.record.calls.back().current_seen, std::optional<QString>(QStringLiteral("0")));
    QCOMPARE(look_of(first), QStringLiteral("changed"));
    QCOMPARE(f.page.last_report(first), std::optional<Report>(Report::Changed));
    // Only a ToggleSwitch has a separate label, and that label follows the text as well.
    if (auto* toggle_switch = qobject_cast<ToggleSwitch*>(first))
        QCOMPARE(toggle_switch->label()->text(), QStringLiteral("0"));

    // A second click brings back the original "1". The look returns to plain and the report is
    // Unchanged, not a second Changed.
    click(first);
    QCOMPARE(f.at(0), std::optional<QString>(QStringLiteral("1")));
    QCOMPARE(first->text(), QStringLiteral("1"));
    QCOMPARE(updated.size(), 2);
    QCOMPARE(look_of(first), QStringLiteral("plain"));
    QCOMPARE(f.page.last_report(first), std::optional<Report>(Report::Unchanged));
    // Element 1 keeps its "0", because a click only writes its own element.
    QCOMPARE(f.at(1), std::optional<QString>(QStringLiteral("0")));
}

void TestClickItems::check_item_unknown_value_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("unknown text") << "Illegal";
    QTest::newRow("missing") << MISSING;
}

// Neither "Illegal" nor MISSING is one of the map's texts "off" and "on", so the toggle is
// unchecked and reported as an error.
void TestClickItems::check_item_unknown_value() {
    QFETCH(QString, value);
    Fixture f({value});
    CheckItem item(QStringLiteral("Mode"), f.original, f.current, f.callback(), QStringList{"off", "on"},
                   std::nullopt, std::nullopt, 100, &f.page);
    QSignalSpy updated(&item, &WidgetBaseItem::value_updated);
    QAbstractButton* toggle = item.check_items[0];
    QVERIFY(!toggle->isChecked());
    // An unknown text is shown as it is, while MISSING shows an empty text.
    QCOMPARE(toggle->text(), value == MISSING ? QString() : value);
    QCOMPARE(look_of(toggle), QStringLiteral("error"));
    QCOMPARE(f.page.last_report(toggle), std::optional<Report>(Report::Error));

    // A refresh keeps the unknown value: it is not turned into the unchecked text.
    item.commit_changes();
    QCOMPARE(updated.size(), 0);
    QCOMPARE(*f.current, *f.original);
    QCOMPARE(look_of(toggle), QStringLiteral("error"));

    // The first click from an unknown value checks the toggle and writes the second map text,
    // "on". The next click writes the first text, "off".
    click(toggle);
    QCOMPARE(f.at(0), std::optional<QString>(QStringLiteral("on")));
    QCOMPARE(toggle->text(), QStringLiteral("on"));
    QCOMPARE(look_of(toggle), QStringLiteral("changed"));
    click(toggle);
    QCOMPARE(f.at(0), std::optional<QString>(QStringLiteral("off")));
    // Both values differ from the original unknown text, so each click leaves the look at changed
    // and the signal fires twice.
    QCOMPARE(look_of(toggle), QStringLiteral("changed"));
    QCOMPARE(updated.size(), 2);
}

void TestClickItems::check_item_needs_two_texts() {
    Fixture f({"a"});
    // A map with one text throws ModuleConfigError from the constructor.
    QVERIFY_EXCEPTION_THROWN(CheckItem(QStringLiteral("Mode"), f.original, f.current, f.callback(),
                                       QStringList{"only"}, std::nullopt, std::nullopt, 100, &f.page),
                             ModuleConfigError);
    // Further texts are ignored.
    CheckItem item(QStringLiteral("Mode"), f.original, f.current, f.callback(), QStringList{"x", "a", "b"},
                   std::nullopt, std::nullopt, 100, &f.page);
    // With {"x","a","b"}, the value "a" matches the second text and shows checked, and "b" plays
    // no part.
    QVERIFY(item.check_items[0]->isChecked());
}

void TestClickItems::check_item_read_only() {
    Fixture f({"1"});
    // An empty callback makes the item read-only.
    CheckItem item(QStringLiteral("Enable"), f.original, f.current, {}, std::nullopt, std::nullopt,
                   std::nullopt, 100, &f.page);
    QSignalSpy updated(&item, &WidgetBaseItem::value_updated);
    QAbstractButton* toggle = item.check_items[0];
    QVERIFY(!toggle->isEnabled());
    click(toggle);
    QVERIFY(toggle->isChecked());
    QCOMPARE(updated.size(), 0);
    QVERIFY(!item.mapper_connected);
}

void TestClickItems::select_item_unknown_value_then_choice() {
    Fixture f({"7"});
    // "7" matches neither "Slow" nor "Fast", so the row opens with no button checked.
    SelectItem item(QStringLiteral("Rate"), f.original, f.current, f.callback(), QStringList{"Slow", "Fast"},
                    std::nullopt, std::nullopt, 100, &f.page);
    QSignalSpy updated(&item, &WidgetBaseItem::value_updated);
    const auto buttons = item.select_groups[0]->buttons();
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(buttons[0]->text(), QStringLiteral("Slow"));
    QVERIFY(!buttons[0]->isChecked() && !buttons[1]->isChecked());
    // With an unknown value, every button of the row shows the error look, not just one of them.
    QCOMPARE(look_of(buttons[0]), QStringLiteral("error"));
    QCOMPARE(look_of(buttons[1]), QStringLiteral("error"));

    // A refresh neither writes nor signals, and the error look stays.
    item.commit_changes();
    QCOMPARE(updated.size(), 0);
    QCOMPARE(look_of(buttons[1]), QStringLiteral("error"));

    // Choosing "Fast" stores it and marks that button changed. The other button of the row drops
    // its error look and becomes plain.
    click(buttons[1]);
    QCOMPARE(f.at(0), std::optional<QString>(QStringLiteral("Fast")));
    QCOMPARE(updated.size(), 1);
    QCOMPARE(look_of(buttons[1]), QStringLiteral("changed"));
    QCOMPARE(look_of(buttons[0]), QStringLiteral("plain"));
    QCOMPARE(f.record.calls.back().current_seen, std::optional<QString>(QStringLiteral("Fast")));
}

void TestClickItems::select_item_change_and_back() {
    Fixture f({"Slow", "Fast"});
    SelectItem item(QStringLiteral("Rate"), f.original, f.current, f.callback(), QStringList{"Slow", "Fast"},
                    std::nullopt, QStringList{"INDEX=1"}, 100, &f.page);
    QSignalSpy updated(&item, &WidgetBaseItem::value_updated);
    const auto second_row = item.select_groups[1]->buttons();
    QVERIFY(second_row[1]->isChecked());
    QVERIFY(f.page.reports.empty());

    click(second_row[0]);
    QCOMPARE(f.at(1), std::optional<QString>(QStringLiteral("Slow")));
    // The signal names element 1, the one whose row was clicked.
    QCOMPARE(updated.back(), (QList<QVariant>{QStringLiteral("Slow"), 1}));
    QCOMPARE(look_of(second_row[0]), QStringLiteral("changed"));
    QCOMPARE(look_of(second_row[1]), QStringLiteral("plain"));
    QVERIFY(!second_row[1]->isChecked());

    // Clicking the original choice again makes both buttons plain. Element 0 stays "Slow"
    // throughout.
    click(second_row[1]);
    QCOMPARE(f.at(1), std::optional<QString>(QStringLiteral("Fast")));
    QCOMPARE(look_of(second_row[0]), QStringLiteral("plain"));
    QCOMPARE(look_of(second_row[1]), QStringLiteral("plain"));
    QCOMPARE(updated.size(), 2);
    QCOMPARE(f.at(0), std::optional<QString>(QStringLiteral("Slow")));
}

void TestClickItems::select_item_without_texts_offers_missing_selections() {
    Fixture f({"Slow"});
    SelectItem item(QStringLiteral("Rate"), f.original, f.current, f.callback(), std::nullopt, std::nullopt,
                    std::nullopt, 100, &f.page);
    // Without texts there is one placeholder button, "Missing Selections", shown as an error.
    const auto buttons = item.select_groups[0]->buttons();
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons[0]->text(), QStringLiteral("Missing Selections"));
    QCOMPARE(look_of(buttons[0]), QStringLiteral("error"));
}

void TestClickItems::combo_item_unknown_value_then_choice() {
    Fixture f({"9"});
    ComboItem item(QStringLiteral("Level"), f.original, f.current, f.callback(), QStringList{"Low", "High"},
                   std::nullopt, std::nullopt, 100, &f.page);
    QSignalSpy updated(&item, &WidgetBaseItem::value_updated);
    // The box is not editable, so only the listed texts can become values.
    QComboBox* box = item.combo_items[0];
    QVERIFY(!box->isEditable());
    // For the unknown "9" no entry is selected, so the index is -1 and the text is empty.
    QCOMPARE(box->currentIndex(), -1);
    QCOMPARE(box->currentText(), QString());
    QCOMPARE(look_of(box), QStringLiteral("error"));

    // The refresh leaves the unknown "9" in the list, unlike a choice in the box.
    item.commit_changes();
    QCOMPARE(updated.size(), 0);
    QCOMPARE(f.at(0), std::optional<QString>(QStringLiteral("9")));

    // The window is shown and the box given focus so the key press reaches the box.
    box->window()->show();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    QVERIFY(box->currentIndex() >= 0);
    // After Key_Down the list holds whatever text the box now shows, and one signal is emitted.
    QCOMPARE(f.at(0), std::optional<QString>(box->currentText()));
    QCOMPARE(updated.size(), 1);
    QCOMPARE(look_of(box), QStringLiteral("changed"));
}

void TestClickItems::combo_item_change_and_back() {
    Fixture f({"Low"});
    ComboItem item(QStringLiteral("Level"), f.original, f.current, f.callback(), QStringList{"Low", "High"},
                   std::nullopt, std::nullopt, 100, &f.page);
    QComboBox* box = item.combo_items[0];
    QCOMPARE(box->currentText(), QStringLiteral("Low"));
    box->window()->show();
    box->setFocus();
    // From "Low" (row 0), Key_Down moves to "High" (row 1). Key_Up then moves back to "Low", which
    // matches the original.
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(f.at(0), std::optional<QString>(QStringLiteral("High")));
    QCOMPARE(look_of(box), QStringLiteral("changed"));
    QCOMPARE(f.page.last_report(box), std::optional<Report>(Report::Changed));
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(f.at(0), std::optional<QString>(QStringLiteral("Low")));
    QCOMPARE(look_of(box), QStringLiteral("plain"));
    QCOMPARE(f.page.last_report(box), std::optional<Report>(Report::Unchanged));
    // Both moves called back once each, so the return to the original counts as a call too.
    QCOMPARE(f.record.calls.size(), size_t(2));
}

void TestClickItems::combo_item_read_only() {
    Fixture f({"Low"});
    // An empty callback disables the box and leaves the mapper unconnected.
    ComboItem item(QStringLiteral("Level"), f.original, f.current, {}, QStringList{"Low", "High"},
                   std::nullopt, std::nullopt, 100, &f.page);
    QVERIFY(!item.combo_items[0]->isEnabled());
    QVERIFY(!item.mapper_connected);
}

void TestClickItems::combo_item_boxes_share_their_texts_and_keep_their_own_choice() {
    // Three elements give three boxes. Their values are rows 0, 2 and 0 of the texts.
    Fixture f({"Low", "High", "Low"});
    const QStringList texts{"Low", "Mid", "High"};
    ComboItem item(QStringLiteral("Level"), f.original, f.current, f.callback(), texts, std::nullopt,
                   std::nullopt, 100, &f.page);
    QCOMPARE(item.combo_items.size(), size_t(3));
    // One list of texts for all elements instead of one per box.
    const QAbstractItemModel* shared = item.combo_items[0]->model();
    for (QComboBox* box : item.combo_items) {
        // Each box uses the same model object as box 0, and each lists every text in order.
        QCOMPARE(box->model(), shared);
        QStringList listed;
        for (int row = 0; row < box->count(); ++row)
            listed << box->itemText(row);
        QCOMPARE(listed, texts);
    }
    QCOMPARE(item.combo_items[0]->currentText(), QStringLiteral("Low"));
    QCOMPARE(item.combo_items[1]->currentText(), QStringLiteral("High"));
    QCOMPARE(item.combo_items[2]->currentText(), QStringLiteral("Low"));

    // A choice in one box is that element's alone.
    QComboBox* middle = item.combo_items[1];
    middle->window()->show();
    middle->setFocus();
    // The middle box moves from "High" (row 2) up to "Mid" (row 1). Only element 1 is written and
    // called back, with index 1.
    QTest::keyClick(middle, Qt::Key_Up);
    QCOMPARE(middle->currentText(), QStringLiteral("Mid"));
    QCOMPARE(item.combo_items[0]->currentText(), QStringLiteral("Low"));
    QCOMPARE(item.combo_items[2]->currentText(), QStringLiteral("Low"));
    QCOMPARE(*f.current, *values({"Low", "Mid", "Low"}));
    QCOMPARE(f.record.calls.size(), size_t(1));
    QCOMPARE(f.record.calls.front().index, 1);
    QCOMPARE(look_of(middle), QStringLiteral("changed"));
    QCOMPARE(look_of(item.combo_items[0]), QStringLiteral("plain"));
    QCOMPARE(look_of(item.combo_items[2]), QStringLiteral("plain"));
}

void TestClickItems::absent_lists_show_the_label_only() {
    RecordingPage page;
    // A null original or current list is enough to build no controls. Each item still keeps its
    // label and reports nothing.
    CheckItem check(QStringLiteral("A"), nullptr, nullptr, {}, std::nullopt, std::nullopt, std::nullopt, 0,
                    &page);
    SelectItem select(QStringLiteral("B"), values({"x"}), nullptr, {}, std::nullopt, std::nullopt,
                      std::nullopt, 0, &page);
    ComboItem combo(QStringLiteral("C"), nullptr, values({"x"}), {}, std::nullopt, std::nullopt, std::nullopt,
                    0, &page);
    QVERIFY(check.check_items.empty() && select.select_groups.empty() && combo.combo_items.empty());
    // Not even a stray button is created as a child of the check item.
    QCOMPARE(check.findChildren<QAbstractButton*>().size(), 0);
    QCOMPARE(combo.label->text(), QStringLiteral("C"));
    QVERIFY(page.reports.empty());
}

void TestClickItems::edits_reach_the_model_widget_through_its_own_lists() {
    // The model maps range values "0" and "1" to the shown texts "Off" and "On". The combo item
    // receives the model's own lists, callback and map.
    WidgetOptions options;
    options.label = QStringLiteral("Mode");
    options.widget = QStringLiteral("COMBOBOX");
    options.value_range = QStringList{"0", "1"};
    options.value_map = QStringList{"Off", "On"};
    WidgetItem model(options);
    *model.value_original = {QStringLiteral("Off"), QStringLiteral("On")};
    *model.value_current = *model.value_original;
    // mapped_value holds the range value for each element. The edit must update it too.
    model.mapped_value = {QStringLiteral("0"), QStringLiteral("1")};
    model.bind_callback();
    const ValueList* const current_list = model.value_current.get();

    RecordingPage page;
    ComboItem item(model.label, model.value_original, model.value_current, model.callback, model.map,
                   model.help, model.flags, model.order, &page);
    // Showing the page lets the focused box take the key press.
    page.show();
    QComboBox* box = item.combo_items[1];
    box->setFocus();
    // Box 1 moves from "On" up to "Off". The model's list then reads "Off", mapped_value[1]
    // becomes "0", and index 1 is marked changed.
    QTest::keyClick(box, Qt::Key_Up);

    QCOMPARE(model.value_current.get(), current_list);
    QCOMPARE((*model.value_current)[1], std::optional<QString>(QStringLiteral("Off")));
    QCOMPARE(model.mapped_value[1], std::optional<QString>(QStringLiteral("0")));
    QCOMPARE(model.get_changed_indices(), std::vector<int>{1});
    // After the write the model commits in place, and the page shows the element plain again.
    model.commit_changes();
    item.commit_changes();
    QCOMPARE(look_of(box), QStringLiteral("plain"));
    QVERIFY(model.get_changed_indices().empty());
}

QTEST_MAIN(TestClickItems)
#include "tst_tabbar_clickitems.moc"
