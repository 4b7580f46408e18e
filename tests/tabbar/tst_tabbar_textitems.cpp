// Text items and the IPv4 validator: typed entries stored as configuration texts (converted when the
// item converts), the missing, unusable and read-only looks, the length cut, masks, and IPv4 entries.
#include "tabbar/tabbar_textitems.h"

#include "tabbar_test_support.h"

#include <QLineEdit>
#include <QStyle>
#include <QtTest>

using namespace mirelo;
using namespace mirelo::testing;

namespace {

// Fixture builds a text item over two lists made from the same texts, so original and current
// start equal and any difference after an edit comes from the item writing into current.
struct Fixture {
    RecordingPage page;
    ValueListPtr original;
    ValueListPtr current;
    CallbackRecord record;
    std::unique_ptr<TextItem> item;
    Fixture(const QStringList& texts, const QStringList& flags, bool with_callback = true)
        : original(values(texts)), current(values(texts)) {
        // Passing with_callback false hands over an empty callback, which read_only_look shows
        // gives a read-only entry with no mapper connection.
        item = std::make_unique<TextItem>(QStringLiteral("Name"), original, current,
                                          with_callback ? record.make(current) : WidgetItem::Callback(),
                                          std::nullopt, std::nullopt, flags, 100, &page);
        // The page is shown so that focus changes and key clicks reach the entries.
        page.show();
    }
    // entry indexes text_items with no bound check; callers only ask for elements the fixture
    // created.
    QLineEdit* entry(int index = 0) const { return item->text_items[size_t(index)]; }
    // at reads the shared current list, so it sees what the item stored rather than what the entry
    // displays.
    std::optional<QString> at(int index = 0) const { return (*current)[size_t(index)]; }
};

} // namespace

class TestTextItems : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typed_text_is_stored_data();
    void typed_text_is_stored();
    void entry_that_is_not_a_number_restores_the_last_value_data();
    void entry_that_is_not_a_number_restores_the_last_value();
    void text_the_link_cannot_carry_is_refused();
    void leaving_an_entry_without_typing_changes_nothing_data();
    void leaving_an_entry_without_typing_changes_nothing();
    void missing_value_then_text_then_empty_text();
    void unconvertible_value_is_shown_as_it_is_in_red();
    void read_only_look();
    void maximum_length_and_mask_data();
    void maximum_length_and_mask();
    void entry_as_wide_as_its_length_data();
    void entry_as_wide_as_its_length();
    void ip_address_entry_data();
    void ip_address_entry();
    void ip_octet_256_is_refused_while_typing();
    void ip4_validator_data();
    void ip4_validator();
};

// Each row gives the stored value, the flags, the text shown at first, the text typed, the
// configuration text expected in the model and the text shown after the edit.
void TestTextItems::typed_text_is_stored_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown_after");

    QTest::newRow("plain") << "abc" << QStringList() << "abc"
                           << "xyz"
                           << "xyz"
                           << "xyz";
    // 125 / 10 = 12.5 is shown with one decimal; a typed 13.26 becomes 132.6, rounds to 133 and is
    // shown again as 13.3.
    QTest::newRow("divide") << "125" << QStringList{"DIVIDE=10", "DECIMALGUI=1"} << "12.5"
                            << "13.26"
                            << "133"
                            << "13.3";
    // 3 * 0.5 = 1.5 is shown; a typed 2 becomes 2 / 0.5 = 4, shown again as 2.0.
    QTest::newRow("multiply") << "3" << QStringList{"MULTIPLY=0.5", "DECIMALGUI=1"} << "1.5"
                              << "2"
                              << "4"
                              << "2.0";
    // 100 / 10 - 40 = -30 is shown; a typed -20 has the offset taken off first, (-20 + 40) * 10 =
    // 200.
    QTest::newRow("offset") << "100" << QStringList{"DIVIDE=10", "OFFSET=-40"} << "-30"
                            << "-20"
                            << "200"
                            << "-20";
    // 12.25 * 10 = 122.5 is an exact half and rounds to the even 122, shown again as 12.2.
    QTest::newRow("ties to even") << "0" << QStringList{"DIVIDE=10", "DECIMALGUI=1"} << "0.0"
                                  << "12.25"
                                  << "122"
                                  << "12.2";
}

void TestTextItems::typed_text_is_stored() {
    QFETCH(QString, value);
    QFETCH(QStringList, flags);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, shown_after);
    Fixture f({value}, flags);
    // The spy is made after construction, so filling the entries at start is not counted as an
    // update.
    QSignalSpy updated(f.item.get(), &WidgetBaseItem::value_updated);
    QCOMPARE(f.entry()->text(), shown);
    QCOMPARE(look_of(f.entry()), QStringLiteral("plain"));

    // After the edit the model holds the stored text, exactly one value_updated carries it with
    // index 0, and the entry turns to the changed look with a Changed report.
    retype(f.entry(), typed);
    QCOMPARE(f.at(), std::optional<QString>(stored));
    QCOMPARE(f.entry()->text(), shown_after);
    QCOMPARE(updated.size(), 1);
    QCOMPARE(updated.front(), (QList<QVariant>{stored, 0}));
    // current_seen is what the callback found in the current list when it ran, so the model is
    // written before the callback is called.
    QCOMPARE(f.record.calls.front().current_seen, std::optional<QString>(stored));
    QCOMPARE(look_of(f.entry()), QStringLiteral("changed"));
    QCOMPARE(f.page.last_report(f.entry()), std::optional<Report>(Report::Changed));

    // Retyping the first shown text converts back to the original value, so the item compares with
    // the original and returns to plain with an Unchanged report.
    retype(f.entry(), shown);
    QCOMPARE(f.at(), std::optional<QString>(value));
    QCOMPARE(look_of(f.entry()), QStringLiteral("plain"));
    QCOMPARE(f.page.last_report(f.entry()), std::optional<Report>(Report::Unchanged));
}

// Each row gives the stored value, the text the entry shows after the refused input and the look
// it keeps.
void TestTextItems::entry_that_is_not_a_number_restores_the_last_value_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("look");
    QTest::newRow("a number") << "125" << "12.5" << "plain";
    // The value shown again is no number itself: one box, and nothing stored in its place.
    QTest::newRow("no number") << "n/a" << "n/a" << "error";
    // On a converting item a missing value is shown as 0.0, yet the entry keeps the error look
    // because nothing is stored.
    QTest::newRow("missing") << QString::fromLatin1(MISSING) << "0.0" << "error";
}

// Typing x into a DIVIDE item cannot be converted: the box names the decimal places from
// DECIMALGUI, and the entry, model and signal all stay as before.
void TestTextItems::entry_that_is_not_a_number_restores_the_last_value() {
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QFETCH(QString, look);
    Fixture f({value}, {"DIVIDE=10", "DECIMALGUI=1"});
    const std::optional<QString> before = f.at();
    QSignalSpy updated(f.item.get(), &WidgetBaseItem::value_updated);
    // The answer must be armed before the retype, since the box is modal and would otherwise block
    // the test.
    const auto seen = answer_next_box();
    retype(f.entry(), QStringLiteral("x"));
    QCOMPARE(seen(), QStringLiteral("Error|Input must be a number (1 decimal places)"));
    QCOMPARE(f.entry()->text(), shown);
    QCOMPARE(f.at(), before);
    QCOMPARE(updated.size(), 0);
    QCOMPARE(look_of(f.entry()), look);
}

void TestTextItems::text_the_link_cannot_carry_is_refused() {
    // Two elements, so that the second entry can still be tried with Latin-1 text after the first
    // one refuses its input.
    Fixture f({"abc", "x"}, {});
    QSignalSpy updated(f.item.get(), &WidgetBaseItem::value_updated);
    const auto seen = answer_next_box();
    retype(f.entry(), QString::fromUtf8("\u0141\u00f3d\u017a"));
    // Only the characters outside Latin-1 are listed; the accented o is Latin-1 and is left out of
    // the list.
    QCOMPARE(seen(), QString::fromUtf8("Warning|'\u0141\u00f3d\u017a' holds characters that the device link "
                                       "cannot carry: '\u0141\u017a'"));
    // The refused text is undone in the entry, and the look stays plain because nothing was
    // stored.
    QCOMPARE(f.entry()->text(), QStringLiteral("abc"));
    QCOMPARE(f.at(), std::optional<QString>(QStringLiteral("abc")));
    QCOMPARE(updated.size(), 0);
    QCOMPARE(look_of(f.entry()), QStringLiteral("plain"));
    // Latin-1 beyond ASCII is carried.
    retype(f.entry(1), QString::fromUtf8("\u00e9t\u00e9"));
    QCOMPARE(f.at(1), std::optional<QString>(QString::fromUtf8("\u00e9t\u00e9")));
}

// Each row gives the stored value, the flags and the look the first entry must keep after being
// left.
void TestTextItems::leaving_an_entry_without_typing_changes_nothing_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("look");
    QTest::newRow("missing stays missing") << MISSING << QStringList() << "error";
    QTest::newRow("missing on a converting item") << MISSING << QStringList{"DIVIDE=10"} << "error";
    // 12.5 is shown as 12; only a typed 12 would store 120.
    QTest::newRow("value shown rounded") << "125" << QStringList{"DIVIDE=10"} << "plain";
}

// Moving focus ends editing of the first entry; Return and commit_changes on the unedited entry
// must not convert the shown text back, so no signal is sent and current still equals original.
void TestTextItems::leaving_an_entry_without_typing_changes_nothing() {
    QFETCH(QString, value);
    QFETCH(QStringList, flags);
    QFETCH(QString, look);
    Fixture f({value, "x"}, flags);
    QSignalSpy updated(f.item.get(), &WidgetBaseItem::value_updated);
    f.entry(0)->setFocus();
    f.entry(1)->setFocus(); // editingFinished of the first entry
    QTest::keyClick(f.entry(0), Qt::Key_Return);
    f.item->commit_changes();
    QCOMPARE(updated.size(), 0);
    QCOMPARE(*f.current, *f.original);
    QCOMPARE(look_of(f.entry(0)), look);
}

void TestTextItems::missing_value_then_text_then_empty_text() {
    // A missing value shows as an empty entry with the error look and an Error report.
    Fixture f({MISSING}, {});
    QCOMPARE(f.entry()->text(), QString());
    QCOMPARE(look_of(f.entry()), QStringLiteral("error"));
    QCOMPARE(f.page.last_report(f.entry()), std::optional<Report>(Report::Error));
    retype(f.entry(), QStringLiteral("abc"));
    QCOMPARE(f.at(), std::optional<QString>(QStringLiteral("abc")));
    QCOMPARE(look_of(f.entry()), QStringLiteral("changed"));
    f.entry()->setFocus();
    f.entry()->selectAll();
    // Clearing the entry stores an empty text, which is a present value unlike missing, so the
    // look stays changed.
    QTest::keyClick(f.entry(), Qt::Key_Backspace);
    QTest::keyClick(f.entry(), Qt::Key_Return);
    QCOMPARE(f.at(), std::optional<QString>(QString()));
    // The QCOMPARE above would not show whether the value is present, so has_value checks that the
    // empty text is not taken as missing.
    QVERIFY(f.at().has_value());
    QCOMPARE(look_of(f.entry()), QStringLiteral("changed"));
}

// A stored text that is no number is shown unconverted in red; a typed 2.5 still converts to 2.5 *
// 10 = 25 and turns the entry to changed.
void TestTextItems::unconvertible_value_is_shown_as_it_is_in_red() {
    Fixture f({"n/a"}, {"DIVIDE=10", "DECIMALGUI=1"});
    QCOMPARE(f.entry()->text(), QStringLiteral("n/a"));
    QCOMPARE(look_of(f.entry()), QStringLiteral("error"));
    retype(f.entry(), QStringLiteral("2.5"));
    QCOMPARE(f.at(), std::optional<QString>(QStringLiteral("25")));
    QCOMPARE(look_of(f.entry()), QStringLiteral("changed"));
}

void TestTextItems::read_only_look() {
    // With no callback the entry is read-only, grey, unmapped and reports nothing, and typed keys
    // leave its text alone.
    Fixture f({"abc"}, {}, false);
    QVERIFY(f.entry()->isReadOnly());
    QCOMPARE(f.entry()->styleSheet(),
             QStringLiteral("QLineEdit { background-color: lightgrey; color: black }"));
    QVERIFY(!f.item->mapper_connected);
    QVERIFY(f.page.reports.empty());
    f.entry()->setFocus();
    QTest::keyClicks(f.entry(), QStringLiteral("x"));
    QCOMPARE(f.entry()->text(), QStringLiteral("abc"));
}

// Each row gives the stored value, the flags, the text shown and the input mask expected on the
// entry.
void TestTextItems::maximum_length_and_mask_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("mask");
    const QString long_value = QString(45, QLatin1Char('a'));
    // Without INPUTLENMAX the default maximum of 40 applies, so a 45-character value is shown cut
    // to 40.
    QTest::newRow("45 characters cut to 40")
        << long_value << QStringList() << QString(40, QLatin1Char('a')) << "";
    QTest::newRow("INPUTLENMAX") << "abcdefgh" << QStringList{"INPUTLENMAX=5"} << "abcde"
                                 << "";
    QTest::newRow("INPUTMASK") << "123" << QStringList{"INPUTMASK=999"} << "123"
                               << "999";
}

void TestTextItems::maximum_length_and_mask() {
    QFETCH(QString, value);
    QFETCH(QStringList, flags);
    QFETCH(QString, shown);
    QFETCH(QString, mask);
    Fixture f({value}, flags);
    QCOMPARE(f.entry()->text(), shown);
    QCOMPARE(f.entry()->inputMask(), mask);
    QCOMPARE(f.at(), std::optional<QString>(value)); // the model keeps the value until an edit
}

// Each row gives the flags, the name stored and whether the whole name fits in the entry.
void TestTextItems::entry_as_wide_as_its_length_data() {
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("whole"); // the name is seen whole, without scrolling the entry
    const QString name32 = QStringLiteral("Quarlen 4471 North Hilltop Sites");
    QTest::newRow("32 characters allowed") << QStringList{"INPUTLENMAX=32"} << name32 << true;
    QTest::newRow("20 characters allowed") << QStringList{"INPUTLENMAX=20"} << name32.left(20) << true;
    // Without a length of its own an entry keeps the usual width, narrower than the 40 it accepts.
    QTest::newRow("no length set") << QStringList() << name32 << false;
}

// An entry is as wide as the length its definition allows (within reason), so a name can be read whole.
void TestTextItems::entry_as_wide_as_its_length() {
    QFETCH(QStringList, flags);
    QFETCH(QString, name);
    QFETCH(bool, whole);
    Fixture f({name}, flags);
    // adjustSize lays the item out so the entry width is final before it is measured.
    f.item->adjustSize();
    QLineEdit* entry = f.entry();
    QCOMPARE(entry->text(), name);
    // The room for text: the entry less its frame and the line edit's own margin of 2 pixels a side.
    const int frame = entry->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, entry);
    // With a frame of 2 pixels, an entry 200 pixels wide leaves 200 - 2 * (2 + 2) = 192 pixels for
    // text.
    const int room = entry->width() - 2 * (frame + 2);
    const int needed = entry->fontMetrics().horizontalAdvance(name);
    QVERIFY2((needed <= room) == whole, qPrintable(QStringLiteral("%1 of %2 pixels").arg(needed).arg(room)));
    // However short the allowed length, the entry is never narrower than a default line edit.
    QVERIFY(entry->width() >= QLineEdit().sizeHint().width());
}

// Each row gives the text typed octet by octet and the value the model must hold afterwards.
void TestTextItems::ip_address_entry_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("four octets") << "192.168.1.10"
                                 << "192.168.1.10";
    QTest::newRow("short octets") << "10.0.0.1"
                                  << "10.0.0.1";
    // Three octets leave the mask unfilled, so the input is not acceptable and the original
    // address stays in the model.
    QTest::newRow("three octets are not taken") << "10.1.1"
                                                << "192.168.0.7";
}

void TestTextItems::ip_address_entry() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // ISIPADDRESS gives the entry a dotted mask and an IP4Validator.
    Fixture f({"192.168.0.7"}, {"ISIPADDRESS"});
    QCOMPARE(f.entry()->inputMask(), QStringLiteral("009.009.009.009")); // Qt leaves out the default blank
    QVERIFY(qobject_cast<const IP4Validator*>(f.entry()->validator()));
    QCOMPARE(f.entry()->text(), QStringLiteral("192.168.0.7"));
    f.entry()->setFocus();
    f.entry()->selectAll();
    QTest::keyClick(f.entry(), Qt::Key_Backspace);
    f.entry()->setCursorPosition(0);
    // A period is typed after each octet shorter than three digits to skip the mask's remaining
    // positions; a three-digit octet fills its field and moves on by itself.
    for (const QString& octet : typed.split(QLatin1Char('.'))) {
        QTest::keyClicks(f.entry(), octet);
        if (octet.size() < 3)
            QTest::keyClick(f.entry(), Qt::Key_Period);
    }
    QTest::keyClick(f.entry(), Qt::Key_Return);
    // The row that expects the original address is the refused one: the model keeps it and the
    // entry reports that its input is not acceptable.
    if (stored == "192.168.0.7") {
        QCOMPARE(f.at(), std::optional<QString>(stored));
        QVERIFY(!f.entry()->hasAcceptableInput());
    } else {
        QCOMPARE(f.at(), std::optional<QString>(stored));
        QCOMPARE(look_of(f.entry()), QStringLiteral("changed"));
    }
}

// After 25 a 6 would make 256, which the validator refuses while typing, so the text keeps 25; a 5
// makes 255 and is taken.
void TestTextItems::ip_octet_256_is_refused_while_typing() {
    Fixture f({"192.168.0.7"}, {"ISIPADDRESS"});
    f.entry()->setFocus();
    f.entry()->selectAll();
    QTest::keyClick(f.entry(), Qt::Key_Backspace);
    f.entry()->setCursorPosition(0);
    QTest::keyClicks(f.entry(), QStringLiteral("25"));
    QVERIFY2(f.entry()->text().startsWith(QStringLiteral("25.")), qPrintable(f.entry()->text()));
    QTest::keyClick(f.entry(), Qt::Key_6);
    QVERIFY2(f.entry()->text().startsWith(QStringLiteral("25.")), qPrintable(f.entry()->text()));
    QTest::keyClick(f.entry(), Qt::Key_5);
    QVERIFY2(f.entry()->text().startsWith(QStringLiteral("255.")), qPrintable(f.entry()->text()));
    // Only the first octet was typed, so Return stores nothing and the original address stays.
    QTest::keyClick(f.entry(), Qt::Key_Return);
    QCOMPARE(f.at(), std::optional<QString>(QStringLiteral("192.168.0.7")));
}

// Each row gives a text and the validator state as an int; the rows show blanks of the mask
// ignored, more than four parts or an octet above 255 invalid, and letters, fewer parts or an
// unfilled fourth octet intermediate.
void TestTextItems::ip4_validator_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");
    QTest::newRow("empty") << "" << int(QValidator::Acceptable);
    QTest::newRow("four octets") << "10.0.0.255" << int(QValidator::Acceptable);
    QTest::newRow("blanks of the mask") << "10 .1  .  0.255" << int(QValidator::Acceptable);
    QTest::newRow("five parts") << "1.2.3.4.5" << int(QValidator::Invalid);
    QTest::newRow("octet 256") << "1.256.3.4" << int(QValidator::Invalid);
    QTest::newRow("12a") << "12a.1.1.1" << int(QValidator::Intermediate);
    QTest::newRow("three parts") << "1.2.3" << int(QValidator::Intermediate);
    QTest::newRow("empty fourth octet") << "1.2.3." << int(QValidator::Intermediate);
    QTest::newRow("blank fourth octet") << "1.2.3.   " << int(QValidator::Intermediate);
    QTest::newRow("underscores") << "1.2.3.___" << int(QValidator::Intermediate);
    // The two rows with letters and 256 show that which of them comes first decides between
    // intermediate and invalid.
    QTest::newRow("letters before 256") << "x.256.1.1" << int(QValidator::Intermediate);
    QTest::newRow("256 before letters") << "256.x.1.1" << int(QValidator::Invalid);
    QTest::newRow("long digit run") << "99999999999.1.1.1" << int(QValidator::Invalid);
}

void TestTextItems::ip4_validator() {
    QFETCH(QString, text);
    QFETCH(int, state);
    IP4Validator validator;
    // The position is set to 3 and checked afterwards, so validate must leave the cursor where it
    // was.
    int position = 3;
    QCOMPARE(int(validator.validate(text, position)), state);
    QCOMPARE(position, 3);
}

QTEST_MAIN(TestTextItems)
#include "tst_tabbar_textitems.moc"
