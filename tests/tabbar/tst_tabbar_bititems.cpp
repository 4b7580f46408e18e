// Bit items: the field taken out of decimal and hexadecimal register values, toggles that rewrite only
// the field's bits, the written form (zero-padded, lower case), off/on labels, vertical numbered bits,
// the refresh after a write, and what an unusable value or definition gives.
#include "tabbar/tabbar_bititems.h"

#include "app/errors.h"
#include "tabbar/toggleswitch.h"
#include "tabbar_test_support.h"

#include <QButtonGroup>
#include <QLabel>
#include <QtTest>

using namespace mirelo;
using namespace mirelo::testing;

namespace {

// Builds one bit item on a recording page and shares the original and current value lists with it.
// A test can then read what a toggle wrote, and can play the model's commit by copying current
// over original.
struct Fixture {
    RecordingPage page;
    // original holds the values as read and current the values after edits; both start as copies
    // of the same texts.
    ValueListPtr original;
    ValueListPtr current;
    CallbackRecord record;
    std::unique_ptr<BitsItem> item;
    Fixture(bool hex, const QStringList& texts, const QStringList& range, const QStringList& flags,
            bool with_callback = true)
        : original(values(texts)), current(values(texts)) {
        // Without a callback the item gets an empty Callback, and read_only_toggles_are_disabled
        // shows that this leaves its toggles disabled.
        const auto callback = with_callback ? record.make(current) : WidgetItem::Callback();
        // hex picks the hexadecimal item; otherwise the decimal item parses and writes base-ten
        // text.
        if (hex)
            item = std::make_unique<HexBitsItem>(QStringLiteral("Bits"), original, current, callback, range,
                                                 std::nullopt, flags, 100, &page);
        else
            item = std::make_unique<DecimalBitsItem>(QStringLiteral("Bits"), original, current, callback,
                                                     range, std::nullopt, flags, 100, &page);
        // Showing the page gives the toggles real geometry, so click_centre lands on them and
        // their layout positions can be compared.
        page.show();
    }
    // Each element has its own button group and the button id is the bit within the field, so
    // toggle(1, 2) is bit 2 of the second element's field.
    QAbstractButton* toggle(int element, int bit) const {
        return item->select_groups[size_t(element)]->button(bit);
    }
    // Lists the ids of the checked toggles, joined with commas; an element with no bit on gives an
    // empty string, as in the FF00 row.
    QString on_bits(int element) const {
        QStringList on;
        for (QAbstractButton* t : item->select_groups[size_t(element)]->buttons()) {
            if (t->isChecked())
                on << QString::number(item->select_groups[size_t(element)]->id(t));
        }
        return on.join(QLatin1Char(','));
    }
    // The element's text in the current list, which is the list the item writes to.
    std::optional<QString> at(int index = 0) const { return (*current)[size_t(index)]; }
};

void click(QAbstractButton* toggle) {
    click_centre(toggle);
}

// Four bit labels; toggle_rewrites_the_field trims them with mid to the width of the field.
const QStringList FOUR = {"b0", "b1", "b2", "b3"};

} // namespace

class TestBitItems : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toggle_rewrites_the_field_data();
    void toggle_rewrites_the_field();
    void off_and_on_labels();
    void switches_in_a_row_keep_apart();
    void back_to_the_original_and_refresh_after_a_write();
    void vertical_bits_are_numbered_from_index();
    void horizontal_elements_are_numbered_as_a_whole();
    void unusable_value_data();
    void unusable_value();
    void missing_or_malformed_field_flags_data();
    void missing_or_malformed_field_flags();
    void toggles_beyond_the_field_are_disabled();
    void read_only_toggles_are_disabled();
};

// Each row gives the read value, the field bits shown on, the bit clicked and the text then
// stored. For hex a5 (1010 0101) with four bits at offset 1, register bits 1 to 4 are 0,1,0,0, so
// field bit 1 is on. Clicking field bit 0 sets register bit 1, and a5 plus 2 is a7.
void TestBitItems::toggle_rewrites_the_field_data() {
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("on");
    QTest::addColumn<int>("bit");
    QTest::addColumn<QString>("stored");

    QTest::newRow("hex a5, field 4 at 1") << true << "BITCOUNT=4,BITOFFSET=1"
                                          << "a5"
                                          << "1" << 0 << "a7";
    QTest::newRow("hex a5, as buttons") << true << "BITCOUNT=4,BITOFFSET=1,TOGGLE_IS_BUTTON"
                                        << "a5"
                                        << "1" << 0 << "a7";
    QTest::newRow("hex a5, as switches") << true << "BITCOUNT=4,BITOFFSET=1,TOGGLE_IS_SWITCH"
                                         << "a5"
                                         << "1" << 0 << "a7";
    // 200 is 1100 1000, so bits 5 to 7 are 0,1,1 and field bits 1 and 2 show on. Clicking field
    // bit 2 clears register bit 7 (128), which leaves 72, padded to the three characters of "200".
    QTest::newRow("dec 200, field 3 at 5") << false << "BITCOUNT=3,BITOFFSET=5"
                                           << "200"
                                           << "1,2" << 2 << "072";
    // 0A has field bits 1 and 3 on; setting bit 0 gives 11, written as 0b in lower case although
    // the read text was upper case.
    QTest::newRow("hex 0A written lower case") << true << "BITCOUNT=4,BITOFFSET=0"
                                               << "0A"
                                               << "1,3" << 0 << "0b";
    // The two-bit field at offset 0 is empty in FF00; setting bit 1 adds 2, and the bits above the
    // field stay as they were.
    QTest::newRow("hex keeps the high bits") << true << "BITCOUNT=2,BITOFFSET=0"
                                             << "FF00"
                                             << "" << 1 << "ff02";
}

void TestBitItems::toggle_rewrites_the_field() {
    QFETCH(bool, hex);
    QFETCH(QString, flags);
    QFETCH(QString, value);
    QFETCH(QString, on);
    QFETCH(int, bit);
    QFETCH(QString, stored);
    // Picks as many labels as the field has bits, so every toggle shown lies inside the field.
    const QStringList labels = FOUR.mid(0, flags.contains("BITCOUNT=2")   ? 2
                                           : flags.contains("BITCOUNT=3") ? 3
                                                                          : 4);
    Fixture f(hex, {value}, labels, flags.split(','));
    QSignalSpy updated(f.item.get(), &WidgetBaseItem::value_updated);
    QCOMPARE(f.on_bits(0), on);
    QVERIFY(f.page.reports.empty());

    click(f.toggle(0, bit));
    QCOMPARE(f.at(), std::optional<QString>(stored));
    QCOMPARE(updated.size(), 1);
    // value_updated carries the new text and the element's index.
    QCOMPARE(updated.front(), (QList<QVariant>{stored, 0}));
    // The callback already sees the new text in current, so current is written by the time the
    // callback runs.
    QCOMPARE(f.record.calls.front().current_seen, std::optional<QString>(stored));
    QCOMPARE(look_of(f.toggle(0, bit)), QStringLiteral("changed"));
    QCOMPARE(f.page.last_report(f.toggle(0, bit)), std::optional<Report>(Report::Changed));
    // Only the clicked toggle is marked changed; the other toggles of the same element stay plain.
    for (int other = 0; other < labels.size(); ++other) {
        if (other != bit)
            QCOMPARE(look_of(f.toggle(0, other)), QStringLiteral("plain"));
    }
}

void TestBitItems::off_and_on_labels() {
    // A range label with a semicolon gives an off and an on text, and the toggle shows the one
    // that matches its state; "Enable" has no semicolon and keeps its text either way. 01 has only
    // bit 0 on, so after both clicks bit 0 is off and bit 1 is on, which gives 02.
    Fixture f(true, {"01"}, {"off;on", "Enable"}, {"BITCOUNT=2", "BITOFFSET=0"});
    QCOMPARE(f.toggle(0, 0)->text(), QStringLiteral("on"));
    QCOMPARE(f.toggle(0, 1)->text(), QStringLiteral("Enable"));
    click(f.toggle(0, 0));
    QCOMPARE(f.toggle(0, 0)->text(), QStringLiteral("off"));
    click(f.toggle(0, 1));
    QCOMPARE(f.toggle(0, 1)->text(), QStringLiteral("Enable"));
    QCOMPARE(f.at(), std::optional<QString>(QStringLiteral("02")));
    // set_range_labels splits each label at the semicolon into an off/on pair; a side that is
    // empty in the label stays empty.
    QCOMPARE(BitsItem::set_range_labels({"a;b;c", ";x", "y;"}),
             (std::vector<std::pair<QString, QString>>{{"a", "b"}, {"", "x"}, {"y", ""}}));
}

// A switch that is on ends in its thumb, and its neighbour that is off begins with one: the two thumbs
// keep at least a thumb's width of clear room, so that they do not read as one control.
void TestBitItems::switches_in_a_row_keep_apart() {
    const QStringList labels{"In 1", "In 2", "In 3", "In 4", "In 5", "In 6", "In 7", "In 8"};
    // 0f turns bits 0 to 3 on and bits 4 to 7 off, so the row holds an on switch next to an off
    // one.
    Fixture f(true, {"0f"}, labels, {"BITCOUNT=8", "BITOFFSET=0", "TOGGLE_IS_SWITCH"});
    f.item->adjustSize();
    QVERIFY(QTest::qWaitForWindowExposed(&f.page));
    for (int bit = 0; bit + 1 < labels.size(); ++bit) {
        auto* left = qobject_cast<ToggleSwitch*>(f.toggle(0, bit));
        auto* right = qobject_cast<ToggleSwitch*>(f.toggle(0, bit + 1));
        QVERIFY(left != nullptr && right != nullptr);
        const QPointF left_thumb = left->mapTo(f.item.get(), left->thumb_centre().toPoint());
        const QPointF right_thumb = right->mapTo(f.item.get(), right->thumb_centre().toPoint());
        // The clear room from the right edge of the left thumb to the left edge of the right
        // thumb, in the item's coordinates.
        const double gap =
            (right_thumb.x() - right->thumb_radius()) - (left_thumb.x() + left->thumb_radius());
        QVERIFY2(
            gap >= 2 * left->thumb_radius(),
            qPrintable(QStringLiteral("%1 and %2: %3 pixels").arg(labels[bit], labels[bit + 1]).arg(gap)));
    }
}

void TestBitItems::back_to_the_original_and_refresh_after_a_write() {
    // Two elements, each with the four-bit field at offset 0.
    Fixture f(true, {"0A", "a5"}, FOUR, {"BITCOUNT=4", "BITOFFSET=0"});
    QSignalSpy updated(f.item.get(), &WidgetBaseItem::value_updated);
    // Bit 2 adds 4, so 0A becomes 0e, in lower case.
    click(f.toggle(0, 2));
    QCOMPARE(f.at(0), std::optional<QString>(QStringLiteral("0e")));
    click(f.toggle(0, 2));
    // Back at the value as read: its own text again, so the element is unchanged for the model.
    QCOMPARE(f.at(0), std::optional<QString>(QStringLiteral("0A")));
    QCOMPARE(updated.size(), 2);
    QCOMPARE(look_of(f.toggle(0, 2)), QStringLiteral("plain"));
    QCOMPARE(f.page.last_report(f.toggle(0, 2)), std::optional<Report>(Report::Unchanged));

    // a5 has field bits 0 and 2 on (5); setting bit 1 gives 7, so a7.
    click(f.toggle(1, 1));
    QCOMPARE(f.at(1), std::optional<QString>(QStringLiteral("a7")));
    // The write went through: the model commits, then the page refreshes.
    *f.original = *f.current;
    // After the commit value_updated has fired a third time and the field's original bits are 7,
    // so the toggle looks plain again.
    f.item->commit_changes();
    QCOMPARE(updated.size(), 3);
    QCOMPARE(look_of(f.toggle(1, 1)), QStringLiteral("plain"));
    QCOMPARE(f.item->value_bits_original[1], quint64(7));
    // Clearing bit 1 goes back to a5, which now differs from the committed a7 and so reads as
    // changed.
    click(f.toggle(1, 1));
    QCOMPARE(f.at(1), std::optional<QString>(QStringLiteral("a5")));
    QCOMPARE(look_of(f.toggle(1, 1)), QStringLiteral("changed"));
}

void TestBitItems::vertical_bits_are_numbered_from_index() {
    // With BITVERTICAL each bit gets its own number label, counted from INDEX and padded to three
    // characters, and the count restarts for each element.
    Fixture f(false, {"5", "0"}, FOUR, {"BITCOUNT=4", "BITOFFSET=0", "BITVERTICAL", "INDEX=0"});
    QStringList numbers;
    for (QLabel* label : f.item->findChildren<QLabel*>()) {
        if (label != f.item->label)
            numbers << label->text();
    }
    QCOMPARE(numbers, (QStringList{"  0", "  1", "  2", "  3", "  0", "  1", "  2", "  3"}));
    // Lowest bit on top, elements one below the other.
    QVERIFY(f.toggle(0, 0)->mapTo(f.item.get(), QPoint()).y() <
            f.toggle(0, 1)->mapTo(f.item.get(), QPoint()).y());
    QVERIFY(f.toggle(0, 3)->mapTo(f.item.get(), QPoint()).y() <
            f.toggle(1, 0)->mapTo(f.item.get(), QPoint()).y());
    // 5 is 101, so bits 0 and 2 of the first element are on.
    QCOMPARE(f.on_bits(0), QStringLiteral("0,2"));
}

void TestBitItems::horizontal_elements_are_numbered_as_a_whole() {
    // Without BITVERTICAL each element gets one number, counted from INDEX=1, and its toggles sit
    // side by side in one row.
    Fixture f(false, {"5", "0"}, FOUR, {"BITCOUNT=4", "BITOFFSET=0", "INDEX=1"});
    QStringList numbers;
    for (QLabel* label : f.item->findChildren<QLabel*>()) {
        if (label != f.item->label)
            numbers << label->text();
    }
    QCOMPARE(numbers, (QStringList{"  1", "  2"}));
    QCOMPARE(f.toggle(0, 0)->mapTo(f.item.get(), QPoint()).y(),
             f.toggle(0, 3)->mapTo(f.item.get(), QPoint()).y());
    QVERIFY(f.toggle(0, 0)->mapTo(f.item.get(), QPoint()).x() <
            f.toggle(0, 1)->mapTo(f.item.get(), QPoint()).x());
}

// Each row gives the first element a value the item cannot turn into bits: missing, not in the
// item's base, negative or empty.
void TestBitItems::unusable_value_data() {
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("value");
    QTest::newRow("missing") << true << MISSING;
    QTest::newRow("not hexadecimal") << true << "zz";
    QTest::newRow("hexadecimal in a decimal item") << false << "0A";
    QTest::newRow("negative") << false << "-4";
    QTest::newRow("empty") << false << "";
}

void TestBitItems::unusable_value() {
    QFETCH(bool, hex);
    QFETCH(QString, value);
    // The second element, 01, is a usable value next to the broken one.
    Fixture f(hex, {value, "01"}, FOUR, {"BITCOUNT=4", "BITOFFSET=0"});
    QSignalSpy updated(f.item.get(), &WidgetBaseItem::value_updated);
    for (int bit = 0; bit < 4; ++bit) {
        QAbstractButton* toggle = f.toggle(0, bit);
        QVERIFY(!toggle->isEnabled());
        QVERIFY(!toggle->isChecked());
        QCOMPARE(look_of(toggle), QStringLiteral("error"));
        QCOMPARE(f.page.last_report(toggle), std::optional<Report>(Report::Error));
    }
    // Clicking a disabled toggle and committing changes nothing: no value_updated fires, the text
    // stays as read and the error look remains.
    click(f.toggle(0, 0));
    f.item->commit_changes();
    QCOMPARE(updated.size(), 0);
    QCOMPARE(f.at(0), (*f.original)[0]);
    QCOMPARE(look_of(f.toggle(0, 0)), QStringLiteral("error"));
    // The other element works as usual.
    click(f.toggle(1, 1));
    // The written width is that of the first element's text.
    const int width = value == MISSING ? 0 : int(value.size());
    // 01 with bit 1 set is 3. For example zz gives 03, while a missing or empty first value gives
    // plain 3.
    QCOMPARE(f.at(1), std::optional<QString>(QStringLiteral("3").rightJustified(width, QLatin1Char('0'))));
}

// Each row pairs a set of field flags with the ModuleConfigError message the item builds from
// them.
void TestBitItems::missing_or_malformed_field_flags_data() {
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("message");
    QTest::newRow("no BITCOUNT") << "BITOFFSET=0"
                                 << "widget 'Bits' needs the flag BITCOUNT=<whole number>";
    QTest::newRow("no BITOFFSET") << "BITCOUNT=4"
                                  << "widget 'Bits' needs the flag BITOFFSET=<whole number>";
    QTest::newRow("BITCOUNT not a number")
        << "BITCOUNT=four,BITOFFSET=0"
        << "widget 'Bits' has a malformed flag 'BITCOUNT=four': BITCOUNT takes a whole number";
    QTest::newRow("BITOFFSET negative")
        << "BITCOUNT=4,BITOFFSET=-1"
        << "widget 'Bits' has a malformed flag 'BITOFFSET=-1': BITOFFSET takes a whole number of 0 or more";
    // Eight plus sixty is more bits than a 64-bit register value holds, and the message names
    // BITCOUNT.
    QTest::newRow("wider than a register")
        << "BITCOUNT=60,BITOFFSET=8"
        << "widget 'Bits' has a malformed flag 'BITCOUNT=60': BITCOUNT takes a whole number of 0 or more";
    // Sums beyond the largest whole number: refused, never wrapped round to a small width.
    QTest::newRow("largest count plus one")
        << "BITCOUNT=2147483647,BITOFFSET=1"
        << "widget 'Bits' has a malformed flag 'BITCOUNT=2147483647': BITCOUNT takes a whole number of 0 or "
           "more";
    // Here the offset is the large number, yet the message still names BITCOUNT.
    QTest::newRow("one plus the largest offset")
        << "BITCOUNT=1,BITOFFSET=2147483647"
        << "widget 'Bits' has a malformed flag 'BITCOUNT=1': BITCOUNT takes a whole number of 0 or more";
}

void TestBitItems::missing_or_malformed_field_flags() {
    QFETCH(QString, flags);
    QFETCH(QString, message);
    try {
        // Building the item must throw; reaching QFAIL means it did not.
        Fixture f(true, {"a5"}, FOUR, flags.split(','));
        QFAIL("a bit item without a sound field was built");
    } catch (const ModuleConfigError& error) {
        QCOMPARE(error.message(), message);
    }
}

void TestBitItems::toggles_beyond_the_field_are_disabled() {
    // There are four labels but only a two-bit field at offset 4, so toggles 2 and 3 lie outside
    // the field.
    Fixture f(true, {"00"}, FOUR, {"BITCOUNT=2", "BITOFFSET=4"});
    QVERIFY(f.toggle(0, 1)->isEnabled());
    QVERIFY(!f.toggle(0, 2)->isEnabled());
    QVERIFY(!f.toggle(0, 3)->isEnabled());
    // Field bit 1 is register bit 5, so 00 becomes 20.
    click(f.toggle(0, 1));
    QCOMPARE(f.at(), std::optional<QString>(QStringLiteral("20")));
}

void TestBitItems::read_only_toggles_are_disabled() {
    // The last argument drops the callback, which makes the item read-only.
    Fixture f(true, {"a5"}, FOUR, {"BITCOUNT=4", "BITOFFSET=1"}, false);
    QVERIFY(!f.toggle(0, 1)->isEnabled());
    // With no mapper connected, clicks never reach the value, so a5 stays as read.
    QVERIFY(!f.item->mapper_connected);
    click(f.toggle(0, 0));
    QCOMPARE(f.at(), std::optional<QString>(QStringLiteral("a5")));
}

QTEST_MAIN(TestBitItems)
#include "tst_tabbar_bititems.moc"
