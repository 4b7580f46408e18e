// CAP code items: parsing a value into its parts, the offered baud rates, composing the value back from
// edited parts, the free-form view and its switch, the colours handed down to the parts, read-only items.
#include "tabbar/tabbar_capitems.h"
#include "tabbar_test_support.h"

#include <QCheckBox>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

using namespace mirelo;
using namespace mirelo::testing;

namespace {

// One CAP item on a recording page, in a shown window.
struct CapRig {
    // Builds two separate lists from the same texts, so original keeps the texts while current
    // takes the edits; the page is sized and shown so the parts have geometry and visibility.
    CapRig(bool tone_only, const QStringList& texts, const QStringList& flags = {}, bool readonly = false)
        : original(values(texts)), current(values(texts)) {
        page.resize(700, 200);
        // No flags gives nullopt rather than an empty list.
        const auto flag_list = flags.isEmpty() ? std::nullopt : std::optional<QStringList>(flags);
        // A read-only rig passes an empty Callback; read_only shows that this disables every part
        // and makes the free-form entry read-only.
        WidgetItem::Callback callback = readonly ? WidgetItem::Callback() : record.make(current);
        if (tone_only) {
            // A tone-only rig builds a CapOnlyItem, whose payload entry is hidden and which has no
            // free-form switch; otherwise it builds a CapMsgItem.
            item = new CapOnlyItem(QStringLiteral("Pager"), original, current, callback, std::nullopt,
                                   std::nullopt, flag_list, 100, &page);
        } else {
            item = new CapMsgItem(QStringLiteral("Pager"), original, current, callback, std::nullopt,
                                  std::nullopt, flag_list, 100, &page);
        }
        page.show();
    }
    // There is one combined entry for each element of the value list, in order.
    CapCombinedItem* combined(int i = 0) const {
        return item->combined_items.at(static_cast<std::size_t>(i));
    }
    // The parts view (baud, address, function, payload) of the i-th element.
    CapNormalItem* normal(int i = 0) const { return combined(i)->cap_widget_normal; }

    // The item is created as a child of page, so destroying the page also deletes the item.
    RecordingPage page;
    ValueListPtr original;
    ValueListPtr current;
    // Records each callback call together with what current held at that moment.
    CallbackRecord record;
    CapItem* item = nullptr;
};

} // namespace

class TstCapItems : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsing_data();
    void parsing();
    void baud_rates_offered_data();
    void baud_rates_offered();
    void tool_tips();
    void part_edits_compose_data();
    void part_edits_compose();
    void address_edit_and_back();
    void invalid_header_completed_turns_changed();
    void address_outside_range_not_taken();
    void colours_reach_parts();
    void freeform_without_allownormal();
    void freeform_with_allownormal();
    void freeform_only_for_messages();
    void read_only();
    void missing_value_red();
    void text_the_link_cannot_carry_is_refused_data();
    void text_the_link_cannot_carry_is_refused();
};

void TstCapItems::parsing_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("baud");     // the selector's text, empty when nothing is selected
    QTest::addColumn<QString>("address");  // the entry's display text
    QTest::addColumn<QString>("function"); // the selector's text
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("valid");

    // Case of the type code picks the rate: CA is 512 A, cn is 1200 N and Ca is 2400 A.
    QTest::newRow("valid") << "CA1234567 1 Tick Tock" << QStringList() << "512 A"
                           << "1234567"
                           << "1"
                           << "Tick Tock" << true;
    QTest::newRow("1200 numeric") << "cn0000008 3" << QStringList() << "1200 N"
                                  << "0000008"
                                  << "3"
                                  << "" << true;
    // Ca needs 2400, which is not offered without the flag, so nothing is selected; the header
    // still counts as valid.
    QTest::newRow("2400 beyond default maximum") << "Ca2000000 4" << QStringList() << ""
                                                 << "2000000"
                                                 << "4"
                                                 << "" << true;
    QTest::newRow("2400 offered") << "Ca2000000 4" << QStringList{"POCSAGBAUDMAX=2400"} << "2400 A"
                                  << "2000000"
                                  << "4"
                                  << "" << true;
    // A lower-case c before an upper-case letter matches no rate, so the header is invalid even
    // though address and function still show.
    QTest::newRow("cA is no type code") << "cA1234567 1" << QStringList() << ""
                                        << "1234567"
                                        << "1"
                                        << "" << false;
    // An address above 2999999 is not taken, so the entry shows its empty display while baud and
    // function still parse.
    QTest::newRow("address above 2999999") << "CA3000000 1" << QStringList() << "512 A"
                                           << "???????"
                                           << "1"
                                           << "" << false;
    // Six digits fail the address and also leave the function unselected.
    QTest::newRow("six-digit address") << "CA123456 1" << QStringList() << "512 A"
                                       << "???????"
                                       << ""
                                       << "" << false;
    // Function 5 is beyond the selector's four entries, so the selector stays empty.
    QTest::newRow("function 5") << "CA1234567 5" << QStringList() << "512 A"
                                << "1234567"
                                << ""
                                << "" << false;
    // One trailing blank is accepted and gives an empty payload.
    QTest::newRow("trailing blank") << "CA1234567 1 " << QStringList() << "512 A"
                                    << "1234567"
                                    << "1"
                                    << "" << true;
    // A carriage return ends the payload and is not part of it.
    QTest::newRow("carriage return ends payload") << "CA1234567 2 Hello\r" << QStringList() << "512 A"
                                                  << "1234567"
                                                  << "2"
                                                  << "Hello" << true;
    // An empty value selects nothing and is invalid.
    QTest::newRow("empty") << "" << QStringList() << ""
                           << "???????"
                           << ""
                           << "" << false;
}

void TstCapItems::parsing() {
    QFETCH(QString, value);
    QFETCH(QStringList, flags);
    QFETCH(QString, baud);
    QFETCH(QString, address);
    QFETCH(QString, function);
    QFETCH(QString, payload);
    QFETCH(bool, valid);
    // Every row builds a message item, so the payload part exists and is shown.
    CapRig rig(false, {value}, flags);
    CapNormalItem* normal = rig.normal();
    QCOMPARE(normal->baud_widget->currentText(), baud);
    QCOMPARE(normal->address_widget->displayText(), address);
    QCOMPARE(normal->function_widget->currentText(), function);
    QCOMPARE(normal->payload_widget->text(), payload);
    QCOMPARE(normal->has_valid_header(), valid);
    // Without the free-form view a value that does not parse is an error; one that does is plain.
    QCOMPARE(rig.page.last_report(rig.combined()) == Report::Error, !valid);
    QCOMPARE(look_of(normal->address_widget), valid ? QStringLiteral("plain") : QStringLiteral("error"));
    // Parsing at construction never calls the model's callback.
    QVERIFY(rig.record.calls.empty());
}

void TstCapItems::baud_rates_offered_data() {
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QStringList>("texts");
    // The rates in the order they are offered; POCSAGBAUDMAX cuts the list after the A and N
    // entries of its rate.
    const QStringList all{"512 A", "512 N", "1200 A", "1200 N", "2400 A", "2400 N"};
    QTest::newRow("512") << QStringList{"POCSAGBAUDMAX=512"} << QStringList(all.mid(0, 2));
    // Without the flag the limit behaves as 1200, so four entries are offered.
    QTest::newRow("default 1200") << QStringList() << QStringList(all.mid(0, 4));
    QTest::newRow("1200") << QStringList{"POCSAGBAUDMAX=1200"} << QStringList(all.mid(0, 4));
    QTest::newRow("2400") << QStringList{"POCSAGBAUDMAX=2400"} << all;
    // 9600 offers all six entries, as 2400 does.
    QTest::newRow("any other value") << QStringList{"POCSAGBAUDMAX=9600"} << all;
}

void TstCapItems::baud_rates_offered() {
    QFETCH(QStringList, flags);
    QFETCH(QStringList, texts);
    CapRig rig(false, {QStringLiteral("CA1234567 1")}, flags);
    CapNormalBaudItem* baud = rig.normal()->baud_widget;
    QStringList shown;
    for (int i = 0; i < baud->count(); ++i) {
        shown << baud->itemText(i);
    }
    QCOMPARE(shown, texts);
    // baud_text and baud_range hold one entry for each entry shown in the selector.
    QCOMPARE(baud->baud_text, texts);
    QCOMPARE(baud->baud_range.size(), texts.size());
}

void TstCapItems::tool_tips() {
    // The two rigs differ only in ALLOWNORMAL, which drops the second line of the switch's tip.
    CapRig rig(false, {QStringLiteral("CA1234567 1")}, {QStringLiteral("ALLOWFREEFORM")});
    CapRig normal_rig(false, {QStringLiteral("CA1234567 1")},
                      {QStringLiteral("ALLOWFREEFORM"), QStringLiteral("ALLOWNORMAL")});
    CapNormalItem* normal = rig.normal();
    QCOMPARE(normal->baud_widget->toolTip(),
             QStringLiteral("Format: <baud> <type>\nWhere <baud> is 512, 1200 or 2400 (if supported by your "
                            "device)\nand <type> is 'A' for Alphanumeric and 'N' for Numeric"));
    QCOMPARE(
        normal->address_widget->toolTip(),
        QStringLiteral("CAP (Channel Access Protocol) code: Address of the receiving device\nValid range is "
                       "normally 0000008 to 2000000"));
    QCOMPARE(normal->function_widget->toolTip(),
             QStringLiteral("Function code, also known as pager beep level or pager sub-address"));
    QCOMPARE(normal->payload_widget->toolTip(),
             QStringLiteral("Message payload; if left empty, the message will be tone-only"));
    QCOMPARE(rig.combined()->cap_widget_freeform->toolTip(), QStringLiteral("Free format entry"));
    QCOMPARE(
        rig.combined()->freeform_switch->toolTip(),
        QStringLiteral("Switch between normal and freeform entry\nNormal entry is only allowed if the format "
                       "is valid"));
    QCOMPARE(normal_rig.combined()->freeform_switch->toolTip(),
             QStringLiteral("Switch between normal and freeform entry"));
}

// An edit of one part stores the value composed from all parts.
void TstCapItems::part_edits_compose_data() {
    QTest::addColumn<bool>("tone_only");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("part"); // baud, function or payload
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");

    // Down moves function 1 to 2; the payload is kept as it was.
    QTest::newRow("function down") << false << "CA1234567 1 Tick Tock"
                                   << "function"
                                   << ""
                                   << "CA1234567 2 Tick Tock";
    // Down on baud moves 512 A to 512 N, so the type code CA becomes CN.
    QTest::newRow("baud down") << false << "CA1234567 1 Tick"
                               << "baud"
                               << ""
                               << "CN1234567 1 Tick";
    // Emptying the payload also drops the blank that separated it.
    QTest::newRow("payload emptied") << false << "CA1234567 1 Tick"
                                     << "payload"
                                     << ""
                                     << "CA1234567 1";
    QTest::newRow("payload typed") << false << "CA1234567 1"
                                   << "payload"
                                   << "Hello"
                                   << "CA1234567 1 Hello";
    // A tone-only item composes without the payload, even though the original value had one.
    QTest::newRow("tone-only drops the payload") << true << "CA1234567 1 Blue Green Red"
                                                 << "function"
                                                 << ""
                                                 << "CA1234567 2";
    // Ca is not offered without the 2400 flag, yet an edit of the function keeps the type code as
    // it was; function 4 reaches 1 through Home.
    QTest::newRow("undisplayed type code kept") << false << "Ca2000000 4"
                                                << "function"
                                                << ""
                                                << "Ca2000000 1";
}

void TstCapItems::part_edits_compose() {
    QFETCH(bool, tone_only);
    QFETCH(QString, value);
    QFETCH(QString, part);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    CapRig rig(tone_only, {value});
    // The spy is made after construction, so only the edit's signal is counted.
    QSignalSpy updated(rig.item, &WidgetBaseItem::value_updated);
    CapNormalItem* normal = rig.normal();
    // A tone-only item hides its payload entry.
    QCOMPARE(normal->payload_widget->isVisible(), !tone_only);
    if (part == QLatin1String("function")) {
        // Function 4 wraps to 1 through the key that selects the first entry.
        QTest::keyClick(normal->function_widget,
                        normal->function_widget->currentIndex() == 3 ? Qt::Key_Home : Qt::Key_Down);
    } else if (part == QLatin1String("baud")) {
        QTest::keyClick(normal->baud_widget, Qt::Key_Down);
    } else {
        // retype finishes with Return, which is what makes the payload entry store its text.
        retype(normal->payload_widget, typed);
    }
    QCOMPARE(updated.count(), 1);
    QCOMPARE(updated.at(0).at(0).toString(), stored);
    // The second argument is the element's index, 0 for the only element.
    QCOMPARE(updated.at(0).at(1).toInt(), 0);
    // The item writes the composed value into the shared current list.
    QCOMPARE(rig.current->at(0), std::optional<QString>(stored));
    // The model saw the new value in value_current when it was called.
    QCOMPARE(rig.record.calls.size(), std::size_t(1));
    QCOMPARE(rig.record.calls[0].current_seen, std::optional<QString>(stored));
    // The original list is never written by an edit.
    QCOMPARE(rig.original->at(0), std::optional<QString>(value));
    // The report goes to the combined entry, not to the part that was edited.
    QCOMPARE(rig.page.last_report(rig.combined()), std::optional<Report>(Report::Changed));
    // The combined entry's text is the composed value.
    QCOMPARE(rig.combined()->text(), stored);
}

void TstCapItems::address_edit_and_back() {
    CapRig rig(false, {QStringLiteral("CA1234567 1 Tick")});
    QLineEdit* address = rig.normal()->address_widget;
    // 0000008 is the lowest address in the range the tool tip gives.
    retype(address, QStringLiteral("0000008"));
    QCOMPARE(rig.current->at(0), std::optional<QString>(QStringLiteral("CA0000008 1 Tick")));
    QCOMPARE(look_of(address), QStringLiteral("changed"));
    retype(address, QStringLiteral("1234567"));
    QCOMPARE(rig.current->at(0), std::optional<QString>(QStringLiteral("CA1234567 1 Tick")));
    // Typing the original address back returns the look to plain and the report to Unchanged.
    QCOMPARE(look_of(address), QStringLiteral("plain"));
    QCOMPARE(rig.page.last_report(rig.combined()), std::optional<Report>(Report::Unchanged));
    // Each edit stored a value, so there are two callback calls, even though the second restores
    // the original.
    QCOMPARE(rig.record.calls.size(), std::size_t(2));
}

// A value that does not parse is red; it turns changed once the user completes a valid header.
void TstCapItems::invalid_header_completed_turns_changed() {
    CapRig rig(false, {QStringLiteral("cA1234567 1 Hi")});
    QCOMPARE(rig.page.last_report(rig.combined()), std::optional<Report>(Report::Error));
    QTest::keyClick(rig.normal()->baud_widget, Qt::Key_Down); // selects the first entry, 512 A
    // Selecting 512 A rewrites the type code cA to CA, while address, function and payload are
    // kept.
    QCOMPARE(rig.current->at(0), std::optional<QString>(QStringLiteral("CA1234567 1 Hi")));
    QCOMPARE(rig.page.last_report(rig.combined()), std::optional<Report>(Report::Changed));
    QCOMPARE(look_of(rig.normal()->baud_widget), QStringLiteral("changed"));
}

// Seven digits that the address pattern does not take (above 2999999) are not stored: the element
// shows red and keeps its value.
void TstCapItems::address_outside_range_not_taken() {
    CapRig rig(false, {QStringLiteral("CA1234567 1")});
    // 3000000 is typed in full and Return is pressed, yet no value is stored.
    retype(rig.normal()->address_widget, QStringLiteral("3000000"));
    QCOMPARE(rig.current->at(0), std::optional<QString>(QStringLiteral("CA1234567 1")));
    QVERIFY(rig.record.calls.empty());
    QCOMPARE(rig.page.last_report(rig.combined()), std::optional<Report>(Report::Error));
    // A valid address afterwards is taken by the same entry and composes CA2000000 1.
    retype(rig.normal()->address_widget, QStringLiteral("2000000"));
    QCOMPARE(rig.current->at(0), std::optional<QString>(QStringLiteral("CA2000000 1")));
    QCOMPARE(rig.page.last_report(rig.combined()), std::optional<Report>(Report::Changed));
}

// The combined entry's colour is handed down to every part and the free-form entry, each with its own
// class as selector; the switch keeps its own look.
void TstCapItems::colours_reach_parts() {
    CapRig rig(false, {QStringLiteral("CA1234567 1 Tick")}, {QStringLiteral("ALLOWFREEFORM")});
    // Function Down makes the element changed, and the changed look is handed down to the parts.
    QTest::keyClick(rig.normal()->function_widget, Qt::Key_Down);
    CapNormalItem* normal = rig.normal();
    const std::vector<QWidget*> parts{normal->baud_widget, normal->address_widget, normal->function_widget,
                                      normal->payload_widget, rig.combined()->cap_widget_freeform};
    for (QWidget* part : parts) {
        QCOMPARE(look_of(part), QStringLiteral("changed"));
        // The sheet names the part's class without its namespace, e.g. "mirelo::CapNormalBaudItem"
        // gives "CapNormalBaudItem".
        QVERIFY2(part->styleSheet().contains(
                     QString::fromLatin1(part->metaObject()->className()).section(QStringLiteral("::"), -1)),
                 qPrintable(part->styleSheet()));
    }
    QVERIFY(rig.combined()->styleSheet().isEmpty());
    QVERIFY(rig.combined()->freeform_switch->styleSheet().isEmpty());
    // Sampled 6 px in from the right edge at mid height, to check that the changed sheet really
    // paints yellow.
    QCOMPARE(painted_colour(normal->payload_widget, QPoint(normal->payload_widget->width() - 6,
                                                           normal->payload_widget->height() / 2)),
             QColor(Qt::yellow));
    // Up returns the function to 1, the original, so every part is plain again.
    QTest::keyClick(rig.normal()->function_widget, Qt::Key_Up);
    for (QWidget* part : parts) {
        QCOMPARE(look_of(part), QStringLiteral("plain"));
    }
}

void TstCapItems::freeform_without_allownormal() {
    // XX9999999 x does not parse, so the item opens in the free-form view.
    CapRig rig(false, {QStringLiteral("XX9999999 x Tick Tock")}, {QStringLiteral("ALLOWFREEFORM")});
    CapCombinedItem* combined = rig.combined();
    QCOMPARE(combined->stacked_widget->currentIndex(), int(CapCombinedItem::FREEFORM_INDEX));
    QVERIFY(!combined->freeform_switch->isChecked());
    QVERIFY(!combined->freeform_switch->isEnabled());
    // Without ALLOWNORMAL a value that does not parse locks the switch: unchecked, disabled and
    // drawn with the locked style.
    QCOMPARE(combined->freeform_switch->styleSheet(), QString::fromLatin1(CAP_SWITCH_LOCKED_STYLE));
    QCOMPARE(combined->cap_widget_freeform->text(), QStringLiteral("XX9999999 x Tick Tock"));
    // The free-form entry accepts at most 52 characters.
    QCOMPARE(combined->cap_widget_freeform->maxLength(), 52);
    // A value that does not parse is edited as free text and is not an error.
    QVERIFY(rig.page.reports.empty());

    retype(combined->cap_widget_freeform, QStringLiteral("CA1234567 1 Tick"));
    QCOMPARE(rig.current->at(0), std::optional<QString>(QStringLiteral("CA1234567 1 Tick")));
    QCOMPARE(rig.page.last_report(combined), std::optional<Report>(Report::Changed));
    // Once the free text parses, the switch unlocks and drops its locked style.
    QVERIFY(combined->freeform_switch->isEnabled());
    QVERIFY(combined->freeform_switch->styleSheet().isEmpty());
    QCOMPARE(combined->stacked_widget->currentIndex(), int(CapCombinedItem::FREEFORM_INDEX));

    // Checked means the normal view; switching to it parses the free text into the parts.
    QTest::mouseClick(combined->freeform_switch, Qt::LeftButton, {},
                      combined->freeform_switch->rect().center());
    QVERIFY(combined->freeform_switch->isChecked());
    QCOMPARE(combined->stacked_widget->currentIndex(), int(CapCombinedItem::NORMAL_INDEX));
    QCOMPARE(rig.normal()->address_widget->text(), QStringLiteral("1234567"));
    QCOMPARE(rig.normal()->payload_widget->text(), QStringLiteral("Tick"));

    // Back to free text that does not parse: the view is forced to free form and the switch locked again.
    QTest::mouseClick(combined->freeform_switch, Qt::LeftButton, {},
                      combined->freeform_switch->rect().center());
    QCOMPARE(combined->stacked_widget->currentIndex(), int(CapCombinedItem::FREEFORM_INDEX));
    retype(combined->cap_widget_freeform, QStringLiteral("hello"));
    QCOMPARE(rig.current->at(0), std::optional<QString>(QStringLiteral("hello")));
    // "hello" does not parse, so the switch is disabled again.
    QVERIFY(!combined->freeform_switch->isEnabled());
}

void TstCapItems::freeform_with_allownormal() {
    CapRig rig(false, {QStringLiteral("XX9999999 x Tick Tock")},
               {QStringLiteral("ALLOWFREEFORM"), QStringLiteral("ALLOWNORMAL")});
    CapCombinedItem* combined = rig.combined();
    QCOMPARE(combined->stacked_widget->currentIndex(), int(CapCombinedItem::FREEFORM_INDEX));
    // ALLOWNORMAL keeps the switch enabled even while the value does not parse.
    QVERIFY(combined->freeform_switch->isEnabled());
    QVERIFY(combined->freeform_switch->styleSheet().isEmpty());
    QVERIFY(rig.page.reports.empty());
    QTest::mouseClick(combined->freeform_switch, Qt::LeftButton, {},
                      combined->freeform_switch->rect().center());
    QCOMPARE(combined->stacked_widget->currentIndex(), int(CapCombinedItem::NORMAL_INDEX));
    // In the normal view an unparsed value shows no address and no baud, reports Error and makes
    // no callback call.
    QCOMPARE(rig.normal()->address_widget->displayText(), QStringLiteral("???????"));
    QCOMPARE(rig.normal()->baud_widget->currentIndex(), -1);
    QCOMPARE(rig.page.last_report(combined), std::optional<Report>(Report::Error));
    QVERIFY(rig.record.calls.empty());
}

void TstCapItems::freeform_only_for_messages() {
    CapRig rig(true, {QStringLiteral("XX9999999 x")}, {QStringLiteral("ALLOWFREEFORM")});
    // A tone-only item has no switch even with ALLOWFREEFORM, so an unparsed value stays in the
    // normal view and is an error.
    QVERIFY(rig.combined()->freeform_switch == nullptr);
    QVERIFY(!rig.combined()->has_freeform());
    QCOMPARE(rig.combined()->stacked_widget->currentIndex(), int(CapCombinedItem::NORMAL_INDEX));
    QCOMPARE(rig.page.last_report(rig.combined()), std::optional<Report>(Report::Error));
}

void TstCapItems::read_only() {
    // Two elements: one that parses, and XX, which opens in the free-form view.
    CapRig rig(false, {QStringLiteral("CA1234567 1 Tick"), QStringLiteral("XX")},
               {QStringLiteral("ALLOWFREEFORM")}, true);
    QSignalSpy updated(rig.item, &WidgetBaseItem::value_updated);
    CapNormalItem* normal = rig.normal();
    for (QWidget* part : std::vector<QWidget*>{normal->baud_widget, normal->address_widget,
                                               normal->function_widget, normal->payload_widget}) {
        QVERIFY(!part->isEnabled());
    }
    QVERIFY(rig.combined()->cap_widget_freeform->isReadOnly());
    // The free-form view of a value that does not parse, read-only: typing takes nothing.
    CapCombinedItem* second = rig.combined(1);
    QCOMPARE(second->stacked_widget->currentIndex(), int(CapCombinedItem::FREEFORM_INDEX));
    // retype still sends its keys and Return to the read-only entry.
    retype(second->cap_widget_freeform, QStringLiteral("CA1234567 1"));
    QCOMPARE(rig.current->at(1), std::optional<QString>(QStringLiteral("XX")));
    QCOMPARE(updated.count(), 0);
    // No report at all, not even Error for XX, which in the free-form view is not an error.
    QVERIFY(rig.page.reports.empty());
}

void TstCapItems::missing_value_red() {
    // MISSING makes the first element absent; the second parses.
    CapRig rig(false, {QString::fromLatin1(MISSING), QStringLiteral("CA1234567 1")},
               {QStringLiteral("ALLOWFREEFORM")});
    QCOMPARE(rig.page.last_report(rig.combined(0)), std::optional<Report>(Report::Error));
    // The absent element shows the error look in its free-form entry.
    QCOMPARE(look_of(rig.combined(0)->cap_widget_freeform), QStringLiteral("error"));
    // An element that parses makes no report at construction.
    QCOMPARE(rig.page.last_report(rig.combined(1)), std::nullopt);
}

void TstCapItems::text_the_link_cannot_carry_is_refused_data() {
    QTest::addColumn<bool>("freeform");
    QTest::newRow("payload") << false;
    QTest::newRow("free form") << true;
}

// Both entries that take free text refuse what the link cannot carry: a box says why, the entry shows the
// element's value again and nothing reaches the model.
void TstCapItems::text_the_link_cannot_carry_is_refused() {
    QFETCH(bool, freeform);
    CapRig rig(false, {QStringLiteral("CA1234567 1 Tick")}, {QStringLiteral("ALLOWFREEFORM")});
    CapCombinedItem* combined = rig.combined();
    QLineEdit* entry = rig.normal()->payload_widget;
    QString prefix;
    // The value parses, so the view starts normal; one click switches to free form, where the
    // whole value is typed, hence the prefix.
    if (freeform) {
        QTest::mouseClick(combined->freeform_switch, Qt::LeftButton, {},
                          combined->freeform_switch->rect().center());
        QCOMPARE(combined->stacked_widget->currentIndex(), int(CapCombinedItem::FREEFORM_INDEX));
        entry = combined->cap_widget_freeform;
        prefix = QStringLiteral("CA1234567 1 ");
    }
    // Answering has to be set up before retype, because the box opens modally while Return is
    // handled.
    const auto seen = answer_next_box();
    // U+0141 and U+017A are outside Latin-1 and U+00F3 is inside it, so the box names only the
    // first two.
    retype(entry, prefix + QString::fromUtf8("\u0141\u00f3d\u017a"));
    QVERIFY2(seen().startsWith(QStringLiteral("Warning|")), qPrintable(seen()));
    QVERIFY2(seen().endsWith(QString::fromUtf8("cannot carry: '\u0141\u017a'")), qPrintable(seen()));
    QCOMPARE(rig.current->at(0), std::optional<QString>(QStringLiteral("CA1234567 1 Tick")));
    QVERIFY(rig.record.calls.empty());
    QCOMPARE(combined->text(), QStringLiteral("CA1234567 1 Tick"));
    // The entry shows the element's value again: the prefix followed by the old payload.
    QCOMPARE(entry->text(), prefix + QStringLiteral("Tick"));
    // Latin-1 beyond ASCII is carried.
    retype(entry, prefix + QString::fromUtf8("Gr\u00fc\u00df"));
    // U+00FC and U+00DF are Latin-1, so this value is stored and the model is called once.
    QCOMPARE(rig.current->at(0), std::optional<QString>(QString::fromUtf8("CA1234567 1 Gr\u00fc\u00df")));
    QCOMPARE(rig.record.calls.size(), size_t(1));
}

QTEST_MAIN(TstCapItems)
#include "tst_capitems.moc"
