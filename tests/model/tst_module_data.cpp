// The module data model: index ranges, command flags and text form, widget values with ranges, maps,
// masks and inlined arrays, write data, group filters, the module record and its class version.
#include "app/errors.h"
#include "app/text_format.h"
#include "model/module_data.h"
#include "support/test_support.h"

#include <QtTest>

#include <limits>

using namespace mirelo;

// Types used as QTest data columns or as QFETCH targets must be declared to the meta-type system.
// These declarations let rows carry optional lists and texts, index vectors, optional numbers and
// value lists.
Q_DECLARE_METATYPE(std::optional<QStringList>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(ValueList)
Q_DECLARE_METATYPE(QVariant)

namespace {

// A named absent value, so lists built with values() can mix absent positions with texts in one
// brace list.
const std::optional<QString> NONE = std::nullopt;

// Builds the options for a command. By default it has no array and no flag, and its response is an
// empty text rather than absent, so a caller who wants no response must pass std::nullopt.
CommandOptions command(const QString& cmd, const std::optional<QStringList>& array = std::nullopt,
                       const QStringList& flags = QStringList(),
                       const std::optional<QString>& response = QString()) {
    CommandOptions o;
    o.cmd = cmd;
    o.flags = flags;
    o.array = array;
    o.response = response;
    return o;
}

// Builds a line-edit widget's options. A value pattern left absent lets the widget fall back to a
// default pattern, while an explicit empty text is kept as it is (see
// widget_defaults_follow_the_module_pattern).
WidgetOptions widget_options(const QString& label, const std::optional<QString>& value_re = std::nullopt,
                             const std::optional<QStringList>& range = std::nullopt,
                             const std::optional<QStringList>& map = std::nullopt) {
    WidgetOptions o;
    o.label = label;
    o.value_re = value_re;
    o.widget = QStringLiteral("LINEEDIT");
    o.value_range = range;
    o.value_map = map;
    return o;
}

// A store of named texts for the widget attributes.
class FakeStore : public AttributeStore {
public:
    // Maps attribute names to their texts; each test inserts only the names it needs.
    QMap<QString, QString> entries;
    // Answers absent for a name it does not hold, so a widget attribute that names a missing entry
    // can be told apart from one that holds empty text; attribute_errors expects a KeyError in
    // that case.
    std::optional<QString> get_attribute(const QString& name) const override {
        if (!entries.contains(name)) {
            return std::nullopt;
        }
        return entries.value(name);
    }
};

// Turns a brace list of optional texts into a ValueList, the form in which a widget receives its
// device answers, one per index.
ValueList values(std::initializer_list<std::optional<QString>> list) {
    return ValueList(list);
}

// Ends each text with a carriage return, as a device answer would end. With the default pattern
// "(.*)\r" the widget then takes back the bare text: "on" becomes "on\r" and reads as "on".
ValueList answers_cr(const QStringList& texts) {
    ValueList out;
    for (const QString& t : texts) {
        out.emplace_back(t + QLatin1Char('\r'));
    }
    return out;
}

// Runs f and returns the message of the Error it throws, or "<no error>" when f returns normally.
// A comparison against the expected message then fails with readable text instead of aborting.
// Exceptions of other types pass through.
template <typename Error, typename F> QString error_text(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

// QTest runs each private slot as one test function. A slot named X_data fills the rows for slot
// X, which then runs once per row, with QFETCH reading that row's columns.
class TestModuleData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Commands: index arrays, whole-number parsing, flags, waits, text form and callbacks.
    void index_ranges_data();
    void index_ranges();
    void bad_arrays_data();
    void bad_arrays();
    void whole_numbers_data();
    void whole_numbers();
    void command_flags_data();
    void command_flags();
    void command_waits_and_text_form();
    void command_callbacks();

    // Widgets: value patterns, ranges and maps, inlined arrays and attribute masks.
    void widget_defaults_follow_the_module_pattern();
    void widget_constructor_values();
    void indexed_values_data();
    void indexed_values();
    void callback_records_device_value();
    void pattern_not_found_names_pattern_and_answer();
    void inlined_values();
    void inlined_read_failure_writes_nothing_until_filled();
    void mask_and_map_attributes_data();
    void mask_and_map_attributes();
    void attribute_errors();
    void attribute_items();

    // Config items: which positions a write command carries, and when there is no write command at
    // all.
    void inlined_item_writes_one_pair();
    void indexed_item_writes_changed_positions_only();
    void write_all_writes_every_position();
    void position_without_value_is_not_written();
    void changes_beyond_shortest_widget_write_nothing();
    void readonly_items_have_no_write_command();
    void item_arrays();

    // Groups and menus: flags, filters and command lists.
    void group_flags_and_filters();
    void write_commands_with_filter_keep_items();
    void menus();

    // The module record: defaults, command lists, attribute store and class version.
    void module_defaults_and_refusals();
    void module_command_lists_and_groups();
    void attribute_store_fields();
    void class_version_check();
};

// ---------------------------------------------------------------------------------------------------------

void TestModuleData::index_ranges_data() {
    QTest::addColumn<std::optional<QStringList>>("array");
    QTest::addColumn<std::vector<int>>("indices");
    // With no array at all, the command still gets the single index 0, so it runs once.
    QTest::newRow("absent") << std::optional<QStringList>() << std::vector<int>{0};
    // An empty list counts the same as no array.
    QTest::newRow("empty") << std::optional<QStringList>(QStringList()) << std::vector<int>{0};
    // The list is kind, first, last and step. The last index is included, so 1 to 8 gives eight
    // indices.
    QTest::newRow("1 to 8") << std::optional<QStringList>({"INDEXED", "1", "8", "1"})
                            << std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8};
    // Without a step, the indices go up by one.
    QTest::newRow("no step") << std::optional<QStringList>({"INDEXED", "0", "7"})
                             << std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7};
    // Step 2 from 0 lands exactly on the last index 6, which is kept.
    QTest::newRow("step 2") << std::optional<QStringList>({"INDEXED", "0", "6", "2"})
                            << std::vector<int>{0, 2, 4, 6};
    // A first index equal to the last gives that one index.
    QTest::newRow("single") << std::optional<QStringList>({"INDEXED", "3", "3"}) << std::vector<int>{3};
    // Blanks around each number are trimmed before the number is read.
    QTest::newRow("blanks around numbers")
        << std::optional<QStringList>({"INDEXED", " 2", "3 "}) << std::vector<int>{2, 3};
    // Extreme bounds within the limits: index arithmetic must not overflow anywhere.
    QTest::newRow("largest step from the smallest index")
        << std::optional<QStringList>({"INDEXED", "-2147483648", "2147483646", "2147483647"})
        << std::vector<int>{-2147483647 - 1, -1, 2147483646};
    // From 0, the step -2147483648 would reach -2147483648, which lies past the end of the range
    // (last -2147483647). So only 0 is produced.
    QTest::newRow("smallest step") << std::optional<QStringList>(
                                          {"INDEXED", "0", "-2147483647", "-2147483648"})
                                   << std::vector<int>{0};
    // The stop is last + 1 whatever the step's sign, as with a half-open range. Here the stop is
    // -2147483647, so counting down yields -2147483644, -2147483645 and -2147483646, then stops.
    QTest::newRow("counted down to the smallest indices")
        << std::optional<QStringList>({"INDEXED", "-2147483644", "-2147483648", "-1"})
        << std::vector<int>{-2147483644, -2147483645, -2147483646};
    // A last index of 2147483646 puts the stop at 2147483647, the largest int, which still fits.
    // One more is refused in bad_arrays.
    QTest::newRow("up to the last index allowed")
        << std::optional<QStringList>({"INDEXED", "2147483645", "2147483646"})
        << std::vector<int>{2147483645, 2147483646};
    // With step 1, the stop -2147483647 lies below the first index 5, so the range is empty.
    // Unlike an absent array, this gives the command no index at all.
    QTest::newRow("empty range") << std::optional<QStringList>({"INDEXED", "5", "-2147483648"})
                                 << std::vector<int>{};
}

// Checks both the static parser and the array a SimpleCommand builds from the same list, so both
// routes must give the same indices.
void TestModuleData::index_ranges() {
    QFETCH(std::optional<QStringList>, array);
    QFETCH(std::vector<int>, indices);
    QCOMPARE(SimpleCommand::parse_array_indexed(array).indices(), indices);
    SimpleCommand cmd(QStringLiteral("R{index}"), {}, array, QString());
    QCOMPARE(cmd.array.indices(), indices);
}

// The kind column holds the error's type name. ValueError is expected where the list or one of its
// numbers cannot be read. ModuleConfigError is expected where a readable range is too long or ends
// too high.
void TestModuleData::bad_arrays_data() {
    QTest::addColumn<QStringList>("array");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    const QString value_error = QStringLiteral("ValueError");
    const QString definition_error = QStringLiteral("ModuleConfigError");
    QTest::newRow("not a number") << QStringList{"INDEXED", "a", "3"} << value_error
                                  << "expected a decimal whole number, got 'a'";
    QTest::newRow("decimal fraction")
        << QStringList{"INDEXED", "0", "3.5"} << value_error << "expected a decimal whole number, got '3.5'";
    // A list of two entries is refused. Among these rows, the accepted lengths are three entries,
    // or four with the step.
    QTest::newRow("only first") << QStringList{"INDEXED", "5"} << value_error
                                << "array ['INDEXED', '5'] needs a first index";
    // Five entries are refused with the same message as two.
    QTest::newRow("too many") << QStringList{"INDEXED", "0", "1", "1", "1"} << value_error
                              << "array ['INDEXED', '0', '1', '1', '1'] needs a first index";
    // A zero step would never reach the end, so it is refused.
    QTest::newRow("zero step") << QStringList{"INDEXED", "0", "3", "0"} << value_error
                               << "array ['INDEXED', '0', '3', '0'] has a step of zero";
    // One past the largest int fails as a number, before any range check.
    QTest::newRow("beyond a whole number") << QStringList{"INDEXED", "0", "2147483648"} << value_error
                                           << "expected a decimal whole number, got '2147483648'";
    // 0 to 65536 inclusive is 65537 indices, one more than the 65536 allowed.
    QTest::newRow("one index beyond the limit")
        << QStringList{"INDEXED", "0", "65536"} << definition_error
        << "array ['INDEXED', '0', '65536'] has more than 65536 indices";
    // This span holds 2^32 - 1 indices, far over the limit. The message names the limit, not the
    // count.
    QTest::newRow("every whole number")
        << QStringList{"INDEXED", "-2147483648", "2147483646"} << definition_error
        << "array ['INDEXED', '-2147483648', '2147483646'] has more than 65536 indices";
    // The same span counted down is refused in the same way.
    QTest::newRow("every whole number counted down")
        << QStringList{"INDEXED", "2147483646", "-2147483648", "-1"} << definition_error
        << "array ['INDEXED', '2147483646', '-2147483648', '-1'] has more than 65536 indices";
    // The stop would be 2147483648, which no int holds, so the last usable index is 2147483646.
    QTest::newRow("last index the largest whole number")
        << QStringList{"INDEXED", "0", "2147483647"} << definition_error
        << "array ['INDEXED', '0', '2147483647'] ends beyond the last index 2147483646";
    // Only eight indices, well under the count limit, yet refused: the end check stands apart from
    // the count check.
    QTest::newRow("few indices up to the largest whole number")
        << QStringList{"INDEXED", "2147483640", "2147483647"} << definition_error
        << "array ['INDEXED', '2147483640', '2147483647'] ends beyond the last index 2147483646";
}

// Each row gives a text and the number it should read as, or no number when the text must be
// refused with a ValueError.
void TestModuleData::whole_numbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int>>("number");
    QTest::newRow("plain") << "42" << std::optional<int>(42);
    // Tab, space, CR and LF around the number are accepted, as is one leading plus sign: " \t+7
    // \r\n" reads as 7.
    QTest::newRow("signs and blanks") << " \t+7 \r\n" << std::optional<int>(7);
    // The text -0 reads as plain 0.
    QTest::newRow("negative zero") << "-0" << std::optional<int>(0);
    // The two int bounds are read exactly; one past either bound is refused.
    QTest::newRow("smallest") << "-2147483648" << std::optional<int>(std::numeric_limits<int>::min());
    QTest::newRow("largest") << "2147483647" << std::optional<int>(std::numeric_limits<int>::max());
    QTest::newRow("below the smallest") << "-2147483649" << std::optional<int>();
    // A number far past the bound is refused too, not wrapped.
    QTest::newRow("far beyond") << "99999999999999999999999" << std::optional<int>();
    // Empty text, a sign alone, two signs, blanks inside the number or after the sign, and a 0x
    // prefix are all refused.
    QTest::newRow("empty") << "" << std::optional<int>();
    QTest::newRow("sign alone") << "-" << std::optional<int>();
    QTest::newRow("two signs") << "+-1" << std::optional<int>();
    QTest::newRow("blank inside") << "1 2" << std::optional<int>();
    QTest::newRow("blank after the sign") << "- 1" << std::optional<int>();
    QTest::newRow("hexadecimal") << "0x10" << std::optional<int>();
    // Only ASCII blanks and digits: a no-break space or an Arabic-Indic digit is no decimal text here.
    QTest::newRow("no-break space") << QString(QChar(0xa0)) + "5" << std::optional<int>();
    // U+0665 is a digit outside ASCII. It is refused like the no-break space above.
    QTest::newRow("other digits") << QString(QChar(0x0665)) << std::optional<int>();
}

// Rows with a number compare the result. The other rows must throw ValueError, with a message that
// quotes the text in its quoted() form.
void TestModuleData::whole_numbers() {
    QFETCH(QString, text);
    QFETCH(std::optional<int>, number);
    if (number) {
        QCOMPARE(whole_number(text), *number);
        return;
    }
    try {
        whole_number(text);
        // Reached only when whole_number returns for a text that the row says must be refused.
        QFAIL("a text that is no decimal whole number was taken");
    } catch (const ValueError& error) {
        QCOMPARE(error.message(), QStringLiteral("expected a decimal whole number, got %1").arg(quoted(text)));
    }
}

// Catches the common MireloError base so that either kind is caught. It then compares the type
// name exactly and checks the message by prefix, so text after the expected part may vary.
void TestModuleData::bad_arrays() {
    QFETCH(QStringList, array);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    try {
        SimpleCommand::parse_array_indexed(array);
        QFAIL("the array was accepted");
    } catch (const MireloError& e) {
        QCOMPARE(QString::fromUtf8(e.type_name()), kind);
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
    }
}

// One row per flag name, each expected to set just its own member. Further rows cover no flag,
// names that must not match, and two flags at once.
void TestModuleData::command_flags_data() {
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QStringList>("set");
    const QStringList all = {"MAYFAIL",         "IGNOREONFAIL",     "READONLY",    "NOTONSERIAL",
                             "ONLYONSERIAL",    "NOTONTCPIP",       "ONLYONTCPIP", "ISSERIALCOMMAND",
                             "ISMETHODCOMMAND", "ISCALIBRATIONITEM"};
    for (const QString& k : all) {
        QTest::newRow(qPrintable(k)) << QStringList{k} << QStringList{k};
    }
    QTest::newRow("none") << QStringList() << QStringList();
    // " MAYFAIL" keeps its leading blank and does not match, so only READONLY is set. Flag names
    // are compared as they stand, with no trimming.
    QTest::newRow("blank after comma") << QStringList{"READONLY", " MAYFAIL"} << QStringList{"READONLY"};
    // Flag names are case-sensitive: "mayfail" sets nothing.
    QTest::newRow("lower case") << QStringList{"mayfail"} << QStringList();
    QTest::newRow("two") << QStringList{"NOTONSERIAL", "ISCALIBRATIONITEM"}
                         << QStringList{"NOTONSERIAL", "ISCALIBRATIONITEM"};
}

// Pairs each flag name with its member and checks every member against whether the row lists that
// name. A row therefore also fails if one flag turns on another.
void TestModuleData::command_flags() {
    QFETCH(QStringList, flags);
    QFETCH(QStringList, set);
    const SimpleCommand c(QStringLiteral("X"), flags, std::nullopt, QString());
    const QList<QPair<QString, bool>> got = {
        {"MAYFAIL", c.may_fail},
        {"IGNOREONFAIL", c.ignore_on_fail},
        {"READONLY", c.readonly},
        {"NOTONSERIAL", c.not_on_serial},
        {"ONLYONSERIAL", c.only_on_serial},
        {"NOTONTCPIP", c.not_on_tcpip},
        {"ONLYONTCPIP", c.only_on_tcpip},
        {"ISSERIALCOMMAND", c.is_serial_command},
        {"ISMETHODCOMMAND", c.is_method_command},
        {"ISCALIBRATIONITEM", c.is_calibration_item},
    };
    for (const auto& [name, value] : got) {
        QVERIFY2(value == set.contains(name), qPrintable(name));
    }
}

// The two wait arguments come as a text "25" and an int 300, and both end up as optional ints. The
// command text holds a real carriage return, which to_string shows as \r. The response holds a
// backslash followed by r, which is shown with the backslash doubled.
void TestModuleData::command_waits_and_text_form() {
    SimpleCommand c(QStringLiteral("AT+X?\r"), {}, std::nullopt, QStringLiteral("OK\\r"),
                    QStringLiteral("25"), 300);
    QCOMPARE(c.cmd_wait_ms, std::optional<int>(25));
    QCOMPARE(c.response_wait_ms, std::optional<int>(300));
    QVERIFY(!c.data);
    QVERIFY(!c.ignore_cmd);
    // array:(0, 1, 1) is first index, stop and step of the default single index 0. data:None means
    // no write data has been set.
    QCOMPARE(c.to_string(),
             QStringLiteral("SimpleCommand(cmd:'AT+X?\\r' response:'OK\\\\r' array:(0, 1, 1) data:None)"));

    // std::nullopt leaves the response absent, printed as None, and no wait is set either.
    SimpleCommand absent(QStringLiteral("Z"), {}, QStringList{"INDEXED", "1", "3"}, std::nullopt);
    QVERIFY(!absent.cmd_wait_ms);
    QVERIFY(!absent.response_wait_ms);
    QVERIFY(!absent.response);
    {
        // Captures trace-level log lines only inside this block, so the check sees the line that
        // set_data logs.
        test::LogCapture log(LOG_TRACE);
        absent.set_data(WriteData{{3, QStringLiteral("on,5")}});
        QVERIFY(log.contains(QStringLiteral("setting data for command 'Z' to [(3, 'on,5')]")));
    }
    // The array INDEXED 1 to 3 prints as (1, 4, 1) because the stop is last + 1. The data prints
    // as its index and text pairs.
    QCOMPARE(absent.to_string(),
             QStringLiteral("SimpleCommand(cmd:'Z' response:None array:(1, 4, 1) data:[(3, 'on,5')])"));

    // A wait given as text that is no whole number is refused. So is a non-integral number such as
    // 1.5, passed here as the response wait.
    QVERIFY_EXCEPTION_THROWN(
        SimpleCommand(QStringLiteral("Z"), {}, std::nullopt, QString(), QStringLiteral("ten")), ValueError);
    QVERIFY_EXCEPTION_THROWN(SimpleCommand(QStringLiteral("Z"), {}, std::nullopt, QString(), QVariant(), 1.5),
                             ValueError);
}

// Write callbacks run only when the write is reported as successful, but the list is emptied
// either way. A failed write therefore drops them, and a second run finds nothing.
void TestModuleData::command_callbacks() {
    SimpleCommand c(QStringLiteral("W"), {}, std::nullopt, QString());
    QStringList ran;
    c.set_write_callbacks({[&] { ran << "a"; },
                           [&] {
                               ran << "b";
                           }});
    // A failed write runs nothing and still clears the list.
    c.run_write_callbacks(false);
    QVERIFY(ran.isEmpty());
    QVERIFY(c.write_callbacks.empty());
    c.set_write_callbacks({[&] { ran << "a"; },
                           [&] {
                               ran << "b";
                           }});
    c.run_write_callbacks(true);
    QCOMPARE(ran, (QStringList{"a", "b"}));
    QVERIFY(c.write_callbacks.empty());
    // Running again after the list is cleared calls no callback a second time, so the count stays
    // 2.
    c.run_write_callbacks(true);
    QCOMPARE(ran.size(), 2);

    // For a command without IGNOREONFAIL, a failed read does not set ignore_cmd.
    c.run_read_callbacks(false);
    QVERIFY(!c.ignore_cmd);
    SimpleCommand ignoring(QStringLiteral("R"), {"IGNOREONFAIL"}, std::nullopt, QString());
    ignoring.run_read_callbacks(true);
    QVERIFY(!ignoring.ignore_cmd);
    // With IGNOREONFAIL, a failed read sets ignore_cmd, and a later successful read leaves it set.
    ignoring.run_read_callbacks(false);
    QVERIFY(ignoring.ignore_cmd);
    ignoring.run_read_callbacks(true);
    QVERIFY(ignoring.ignore_cmd);
}

// ---------------------------------------------------------------------------------------------------------

void TestModuleData::widget_defaults_follow_the_module_pattern() {
    // The module holds one default read pattern. A widget without its own pattern takes the
    // default current at the moment it is added. Changing the default therefore reaches widgets
    // added later, but not earlier ones.
    ModuleData m(QStringLiteral("1.0"), QStringLiteral("abc"));
    Group& g = m.add_group(QStringLiteral("g"), std::nullopt, QStringLiteral("s"));
    ConfigItem& item = g.add_config_item(command(QStringLiteral("R")));
    QCOMPARE(item.add_widget(widget_options(QStringLiteral("w1"))).value_re, QStringLiteral("(.*)\\r"));
    m.set_read_cmd_value_re_default(QStringLiteral("V=(\\d+)"));
    QCOMPARE(item.add_widget(widget_options(QStringLiteral("w2"))).value_re, QStringLiteral("V=(\\d+)"));
    QCOMPARE(item.widgets.front()->value_re, QStringLiteral("(.*)\\r"));
    // An empty pattern counts as the widget's own pattern and is kept, not replaced by the
    // default.
    QCOMPARE(item.add_widget(widget_options(QStringLiteral("w3"), QString())).value_re, QString());
    // Items made later and menus see the current default too.
    Menu& menu = m.add_menu(QStringLiteral("m"), std::nullopt, QStringLiteral("ms"));
    QCOMPARE(menu.add_tool_item(command(QStringLiteral("T"))).add_widget(widget_options("t")).value_re,
             QStringLiteral("V=(\\d+)"));

    // A new module starts again at "(.*)\r", so the changed default belonged to the first module
    // only.
    ModuleData fresh(QStringLiteral("1.0"), QStringLiteral("abc"));
    Group& g2 = fresh.add_group(QStringLiteral("g"), std::nullopt, QStringLiteral("s"));
    QCOMPARE(g2.add_config_item(command("R")).add_widget(widget_options("w")).value_re,
             QStringLiteral("(.*)\\r"));
    QCOMPARE(fresh.read_cmd_value_re_default, QStringLiteral("(.*)\\r"));
}

void TestModuleData::widget_constructor_values() {
    // The list is passed as the value range, with no map given.
    WidgetOptions o = widget_options(QStringLiteral("Mode"), std::nullopt, QStringList{"0", "1"});
    o.order = QStringLiteral("7");
    WidgetItem w(o);
    // The order text "7" is read as a whole number.
    QCOMPARE(w.order, 7);
    // With a range and no map, the widget's map holds the range's entries.
    QCOMPARE(w.map, std::optional<QStringList>(QStringList{"0", "1"}));
    // An editable widget gets a callback; the read-only widget below gets none.
    QVERIFY(bool(w.callback));
    QVERIFY(w.value_original->empty() && w.value_current->empty() && w.mapped_value.empty());
    // Original and current are separate lists, so editing current leaves original as the device
    // gave it.
    QVERIFY(w.value_original != w.value_current);

    WidgetOptions ro = widget_options(QStringLiteral("Info"));
    ro.readonly = true;
    WidgetItem r(ro);
    // Without an order text, the widget takes WIDGET_ORDER_DEFAULT.
    QCOMPARE(r.order, WIDGET_ORDER_DEFAULT);
    QVERIFY(!r.callback);
    QVERIFY(!r.map && !r.range && !r.help && !r.flags && !r.read_array_inlined);

    WidgetOptions bad = widget_options(QStringLiteral("Bad"));
    bad.order = QStringLiteral("first");
    // An order text that is no whole number makes construction throw ValueError.
    QVERIFY_EXCEPTION_THROWN(WidgetItem{bad}, ValueError);
}

// Columns per row: the value pattern, the range, the map and the device answers, then the expected
// shown values in original and current, then the device values kept in mapped_value.
void TestModuleData::indexed_values_data() {
    QTest::addColumn<std::optional<QString>>("value_re");
    QTest::addColumn<std::optional<QStringList>>("range");
    QTest::addColumn<std::optional<QStringList>>("map");
    QTest::addColumn<ValueList>("answers");
    QTest::addColumn<ValueList>("original");
    QTest::addColumn<ValueList>("mapped");
    const std::optional<QStringList> none;
    const std::optional<QString> default_re;
    // "1" is the second range entry, so it shows as the second map entry, "On", while mapped_value
    // keeps the device text "1". "0" likewise gives "Off".
    QTest::newRow("range and map") << default_re << std::optional<QStringList>({"0", "1"})
                                   << std::optional<QStringList>({"Off", "On"}) << answers_cr({"1", "0"})
                                   << values({QString("On"), QString("Off")})
                                   << values({QString("1"), QString("0")});
    // "7" is not in the range, so it becomes absent in both lists.
    QTest::newRow("not in range") << default_re << std::optional<QStringList>({"0", "1"})
                                  << std::optional<QStringList>({"Off", "On"}) << answers_cr({"7"})
                                  << values({NONE}) << values({NONE});
    // An absent answer, as from a failed read, stays absent, and the next position still reads
    // normally.
    QTest::newRow("failed read") << default_re << none << none << values({NONE, QString("5\r")})
                                 << values({NONE, QString("5")}) << values({NONE, QString("5")});
    // An empty answer before the carriage return gives an empty text, not an absent value.
    QTest::newRow("no range") << default_re << none << none << answers_cr({"abc", ""})
                              << values({QString("abc"), QString("")})
                              << values({QString("abc"), QString("")});
    // A map without a range leaves the value as it was read.
    QTest::newRow("map without range")
        << default_re << none << std::optional<QStringList>({"x", "y"}) << answers_cr({"x"})
        << values({QString("x")}) << values({QString("x")});
    // The pattern is searched for in the answer, not matched against the whole of it: "A V=12; B"
    // yields "12" from its first group.
    QTest::newRow("own pattern") << std::optional<QString>("V=(\\d+);") << none << none
                                 << values({QString("A V=12; B"), QString("V=3;")})
                                 << values({QString("12"), QString("3")})
                                 << values({QString("12"), QString("3")});
    // A pattern that matches but has no group gives no value.
    QTest::newRow("pattern without group") << std::optional<QString>("OK") << none << none
                                           << values({QString("OK\r")}) << values({NONE}) << values({NONE});
    // A group that takes no part in the match gives no value either.
    QTest::newRow("optional group not taken") << std::optional<QString>("OK(=\\d)?") << none << none
                                              << values({QString("OK")}) << values({NONE}) << values({NONE});
    // An empty pattern takes the whole answer, carriage return included, and the range {"0"} does
    // not turn "1\r" away.
    QTest::newRow("whole answer") << std::optional<QString>(QString(""))
                                  << std::optional<QStringList>(QStringList{"0"}) << none
                                  << values({QString("1\r"), NONE}) << values({QString("1\r"), NONE})
                                  << values({QString("1\r"), NONE});
}

// After set_value, original and current hold the same values and are still the very list objects
// the widget started with, so nothing counts as changed yet.
void TestModuleData::indexed_values() {
    QFETCH(std::optional<QString>, value_re);
    QFETCH(std::optional<QStringList>, range);
    QFETCH(std::optional<QStringList>, map);
    QFETCH(ValueList, answers);
    QFETCH(ValueList, original);
    QFETCH(ValueList, mapped);
    WidgetItem w(widget_options(QStringLiteral("w"), value_re, range, map));
    const ValueListPtr original_list = w.value_original;
    const ValueListPtr current_list = w.value_current;
    FakeStore store;
    w.set_value(answers, store);
    QCOMPARE(*w.value_original, original);
    QCOMPARE(*w.value_current, original);
    QCOMPARE(w.mapped_value, mapped);
    // The pages hold these very lists.
    QVERIFY(w.value_original == original_list);
    QVERIFY(w.value_current == current_list);
    QVERIFY(w.get_changed_indices().empty());
}

// The caller writes the edit into value_current and then calls the callback with the value and its
// index. The callback turns the shown value back into the device value through the map and range.
// "Off" is the first map entry, so mapped_value gets "0".
void TestModuleData::callback_records_device_value() {
    WidgetItem w(widget_options(QStringLiteral("Mode"), std::nullopt, QStringList{"0", "1"},
                                QStringList{"Off", "On"}));
    FakeStore store;
    w.set_value(answers_cr({"1"}), store);
    QCOMPARE(*w.value_original, values({QString("On")}));
    test::LogCapture log(LOG_TRACE);
    (*w.value_current)[0] = QStringLiteral("Off");
    w.callback(QStringLiteral("Off"), 0);
    QCOMPARE(w.mapped_value, values({QString("0")}));
    QVERIFY(log.contains(QStringLiteral("widget Mode callback(value=Off, index=0)")));
    // Changed indices come from comparing current with original: position 0 now differs.
    QCOMPARE(w.get_changed_indices(), std::vector<int>{0});

    // Free text that the map does not offer goes to the device as it is.
    (*w.value_current)[0] = QStringLiteral("2");
    w.callback(QStringLiteral("2"), 0);
    QCOMPARE(w.mapped_value, values({QString("2")}));

    // Without a map, the callback stores the value itself at its index. Index 2 lies past a list
    // of two, so that call throws ValueError.
    WidgetItem plain(widget_options(QStringLiteral("Text")));
    plain.set_value(answers_cr({"a", "b"}), store);
    (*plain.value_current)[1] = QStringLiteral("z");
    plain.callback(QStringLiteral("z"), 1);
    QCOMPARE(plain.mapped_value, values({QString("a"), QString("z")}));
    QVERIFY_EXCEPTION_THROWN(plain.callback(QStringLiteral("z"), 2), ValueError);
}

// The message quotes the pattern and the answer in their quoted forms, with backslashes doubled
// and the carriage return shown as \r.
void TestModuleData::pattern_not_found_names_pattern_and_answer() {
    FakeStore store;
    WidgetItem w(widget_options(QStringLiteral("w"), QStringLiteral("V=(\\d+)")));
    QCOMPARE(error_text<ValueError>([&] { w.set_value(values({QString("X\r")}), store); }),
             QStringLiteral("Could not find value based on regex 'V=(\\\\d+)' in response 'X\\r'"));

    // An inlined widget reports a failed search in the same way.
    WidgetOptions o = widget_options(QStringLiteral("i"), QStringLiteral("L=(.*)"));
    o.read_array_inlined = InlinedArray{0, 3};
    WidgetItem inl(o);
    QCOMPARE(error_text<ValueError>([&] { inl.set_value(values({QString("nothing")}), store); }),
             QStringLiteral("Could not find value based on regex 'L=(.*)' in response 'nothing'"));
}

void TestModuleData::inlined_values() {
    // The range lists only "a" and the map only "A", yet the inlined values pass through
    // untranslated and unfiltered.
    FakeStore store;
    WidgetOptions o =
        widget_options(QStringLiteral("list"), std::nullopt, QStringList{"a"}, QStringList{"A"});
    // With InlinedArray{0, 3}, the first answer is split at commas and three entries are taken
    // from position 0. Later answers are not read.
    o.read_array_inlined = InlinedArray{0, 3};
    WidgetItem w(o);
    w.set_value(values({QString("a,b,c\r"), QString("ignored\r")}), store);
    // No translation for inlined values, whatever the range says.
    QCOMPARE(*w.value_original, values({QString("a"), QString("b"), QString("c")}));
    QCOMPARE(*w.value_current, *w.value_original);
    QCOMPARE(w.mapped_value, *w.value_original);

    // An empty pattern splits the whole first answer. InlinedArray{1, 2} takes the two entries
    // after the first, so "h,a,b,c" gives "a" and "b".
    WidgetOptions whole = widget_options(QStringLiteral("slice"), QString(""));
    whole.read_array_inlined = InlinedArray{1, 2};
    WidgetItem s(whole);
    s.set_value(values({QString("h,a,b,c")}), store);
    QCOMPARE(*s.value_original, values({QString("a"), QString("b")}));

    // Editing one position of an inlined widget makes all of them changed.
    (*w.value_current)[2] = QStringLiteral("z");
    // Every position counts as changed, so a write carries the full list.
    QCOMPARE(w.get_changed_indices(), (std::vector<int>{0, 1, 2}));
}

void TestModuleData::inlined_read_failure_writes_nothing_until_filled() {
    FakeStore store;
    // A ConfigItem whose read array is INLINED 0 3. Its widget takes the same inlined array from
    // the item.
    ConfigItem item(command(QStringLiteral("R"), QStringList{"INLINED", "0", "3"}),
                    command(QStringLiteral("W={data}")));
    WidgetOptions o = widget_options(QStringLiteral("list"));
    o.read_array_inlined = item.read_array_inlined;
    WidgetItem& w = item.add_widget(o);
    // A failed read fills all three positions with absent values.
    w.set_value(values({NONE}), store);
    QCOMPARE(*w.value_original, values({NONE, NONE, NONE}));
    // Even write-all gives no command while some positions have no value.
    QVERIFY(!item.get_write_cmd(true));

    // Fills one position per pass. Only once all three positions hold values does the edit produce
    // a command.
    for (int i = 0; i < 3; ++i) {
        (*w.value_current)[std::size_t(i)] = QString::number(i);
        w.callback(QString::number(i), i);
        QCOMPARE(bool(item.get_write_cmd(false)), i == 2);
    }
    // The whole list goes out at index 0, joined with the default comma.
    QCOMPARE(*item._write_cmd->data, (WriteData{{0, "0,1,2"}}));
}

// The mask is a decimal bit set over the range positions, with bit 0 for the first entry. The kept
// range entries and their map entries are expected in order.
void TestModuleData::mask_and_map_attributes_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QStringList>("range");
    QTest::addColumn<QStringList>("map");
    // 5 is binary 101, which keeps the first and third entries, a and c.
    QTest::newRow("mask 5") << "5" << QString() << QStringList{"a", "c"} << QStringList{"A", "C"};
    QTest::newRow("mask all") << "15" << QString() << QStringList{"a", "b", "c", "d"}
                              << QStringList{"A", "B", "C", "D"};
    // A mask of 0 keeps nothing, leaving the range and the map empty.
    QTest::newRow("mask none") << "0" << QString() << QStringList() << QStringList();
    // 4294967288 is 2^32 - 8, so bits 0 to 2 are clear. Of the four positions only bit 3 is set,
    // so only d stays, and higher bits name no entry. The row also shows that a mask above the int
    // range is read.
    QTest::newRow("mask high bits only") << "4294967288" << QString() << QStringList{"d"} << QStringList{"D"};
    // A map attribute is split at commas and replaces the map, while the range stays.
    QTest::newRow("map") << QString() << "one,two,three,four" << QStringList{"a", "b", "c", "d"}
                         << QStringList{"one", "two", "three", "four"};
    // 6 is binary 110, which keeps b and c. The attribute map then names those two in order, so
    // the map is applied after the mask.
    QTest::newRow("mask then map") << "6"
                                   << "x,y" << QStringList{"b", "c"} << QStringList{"x", "y"};
}

// attr_dict maps an attribute kind to an entry name in the store, and the store holds that entry's
// text. A null column means the row sets no such attribute.
void TestModuleData::mask_and_map_attributes() {
    QFETCH(QString, mask);
    QFETCH(QString, names);
    QFETCH(QStringList, range);
    QFETCH(QStringList, map);
    WidgetOptions o = widget_options(QStringLiteral("sel"), std::nullopt, QStringList{"a", "b", "c", "d"},
                                     QStringList{"A", "B", "C", "D"});
    FakeStore store;
    if (!mask.isNull()) {
        o.attr_dict.insert(QStringLiteral("mask"), QStringLiteral("allowed"));
        store.entries.insert(QStringLiteral("allowed"), mask);
    }
    if (!names.isNull()) {
        o.attr_dict.insert(QStringLiteral("map"), QStringLiteral("names"));
        store.entries.insert(QStringLiteral("names"), names);
    }
    WidgetItem w(o);
    // set_value with no answers still applies the attributes to the range and the map.
    w.set_value(ValueList(), store);
    QCOMPARE(w.range, std::optional<QStringList>(range));
    QCOMPARE(w.map, std::optional<QStringList>(map));
}

// A mask that names an entry the store lacks throws KeyError.
void TestModuleData::attribute_errors() {
    FakeStore store;
    WidgetOptions o = widget_options(QStringLiteral("sel"), std::nullopt, QStringList{"a", "b"});
    o.attr_dict.insert(QStringLiteral("mask"), QStringLiteral("allowed"));
    WidgetItem missing(o);
    QVERIFY_EXCEPTION_THROWN(missing.set_value(answers_cr({"a"}), store), KeyError);

    // "0x5" throws ValueError: only decimal text is read as a mask.
    store.entries.insert(QStringLiteral("allowed"), QStringLiteral("0x5"));
    WidgetItem not_decimal(o);
    QVERIFY_EXCEPTION_THROWN(not_decimal.set_value(answers_cr({"a"}), store), ValueError);

    store.entries.insert(QStringLiteral("allowed"), QStringLiteral("2"));
    test::LogCapture log(LOG_TRACE);
    WidgetItem good(o);
    good.set_value(answers_cr({"a", "b"}), store);
    // The mask is logged as six hex digits, so 2 appears as 0x000002.
    QVERIFY(log.contains(QStringLiteral("widget sel has attribute:mask:0x000002")));
    // "a" is masked away, so it is no longer a value the widget offers.
    QCOMPARE(*good.value_original, values({NONE, QString("b")}));

    WidgetOptions m = widget_options(QStringLiteral("names"), std::nullopt, QStringList{"a", "b", "c"});
    m.attr_dict.insert(QStringLiteral("map"), QStringLiteral("short"));
    // "A,B" names only two of the three range entries.
    store.entries.insert(QStringLiteral("short"), QStringLiteral("A,B"));
    WidgetItem short_map(m);
    // A map that names fewer entries than the range has: the value without a name counts as unknown.
    short_map.set_value(answers_cr({"b", "c"}), store);
    QCOMPARE(*short_map.value_original, values({QString("B"), NONE}));
}

void TestModuleData::attribute_items() {
    // An attribute with no pattern given uses "(.*)\r" and starts without a value.
    AttributeItem dflt(QStringLiteral("sn"));
    QCOMPARE(dflt.value_re, QStringLiteral("(.*)\\r"));
    QVERIFY(!dflt.value_original);
    dflt.set_value(QStringLiteral("12345\r"));
    QCOMPARE(dflt.value_original, std::optional<QString>("12345"));

    // A pattern that matches without a group leaves the earlier value in place. A widget, by
    // contrast, turns such a position absent.
    AttributeItem no_group(QStringLiteral("x"), QStringLiteral("OK"));
    no_group.value_original = QStringLiteral("kept");
    no_group.set_value(QStringLiteral("OK\r"));
    QCOMPARE(no_group.value_original, std::optional<QString>("kept"));

    // An empty pattern keeps the whole answer, carriage return included.
    AttributeItem whole(QStringLiteral("w"), QString(""));
    whole.set_value(QStringLiteral("all of it\r"));
    QCOMPARE(whole.value_original, std::optional<QString>("all of it\r"));

    // No match at all throws ValueError, naming both the pattern and the answer.
    AttributeItem strict(QStringLiteral("mask"), QStringLiteral("M=(\\d+)"));
    QCOMPARE(error_text<ValueError>([&] { strict.set_value(QStringLiteral("none")); }),
             QStringLiteral("Could not find value based on regex 'M=(\\\\d+)' in response 'none'"));
}

// ---------------------------------------------------------------------------------------------------------

void TestModuleData::inlined_item_writes_one_pair() {
    FakeStore store;
    // The third argument ";" is the text that joins the values of an inlined item. The write array
    // INDEXED 0 0 gives the single index 0.
    ConfigItem item(command(QStringLiteral("R"), QStringList{"INLINED", "0", "3"}),
                    command(QStringLiteral("W={data}"), QStringList{"INDEXED", "0", "0"}),
                    QStringLiteral(";"));
    QCOMPARE(item.read_array_inlined, std::optional<InlinedArray>(InlinedArray{0, 3}));
    WidgetOptions o = widget_options(QStringLiteral("list"));
    o.read_array_inlined = item.read_array_inlined;
    WidgetItem& w = item.add_widget(o);
    w.set_value(values({QString("a,b,c\r")}), store);
    QCOMPARE(w.value_original->size(), std::size_t(3));
    // Right after a read nothing is changed, so there is no command and is_changed stays false.
    QVERIFY(!item.get_write_cmd(false));
    QVERIFY(!item.is_changed);

    (*w.value_current)[1] = QStringLiteral("x");
    w.callback(QStringLiteral("x"), 1);
    // The edited position makes the whole list go out as one pair at index 0, joined with ";".
    SimpleCommand* cmd = item.get_write_cmd(false);
    QVERIFY(cmd);
    QVERIFY(item.is_changed);
    QCOMPARE(*cmd->data, (WriteData{{0, "a;x;c"}}));
    // There is one callback per changed widget. Running it with success copies current into
    // original, so no change is left and no further command comes.
    QCOMPARE(cmd->write_callbacks.size(), std::size_t(1));
    cmd->run_write_callbacks(true);
    QCOMPARE(*w.value_original, values({QString("a"), QString("x"), QString("c")}));
    QVERIFY(!item.get_write_cmd(false));
}

void TestModuleData::indexed_item_writes_changed_positions_only() {
    FakeStore store;
    // Both widgets read the same answers, and each picks its part with its own pattern. A write
    // joins their values at an index with a comma.
    ConfigItem item(command(QStringLiteral("R{index}"), QStringList{"INDEXED", "1", "5"}),
                    command(QStringLiteral("W{index}={data}"), QStringList{"INDEXED", "1", "5"}));
    WidgetItem& on = item.add_widget(widget_options(QStringLiteral("state"), QStringLiteral("(\\w+),")));
    WidgetItem& level = item.add_widget(widget_options(QStringLiteral("level"), QStringLiteral(",(\\d+)")));
    const ValueList answers = values(
        {QString("off,1\r"), QString("off,2\r"), QString("on,3\r"), QString("off,4\r"), QString("on,5\r")});
    on.set_value(answers, store);
    level.set_value(answers, store);
    // Kept so the test can check that committing writes into the same list object rather than
    // replacing it.
    const ValueListPtr original_list = level.value_original;

    (*level.value_current)[3] = QStringLiteral("9");
    level.callback(QStringLiteral("9"), 3);
    SimpleCommand* cmd = item.get_write_cmd(false);
    QVERIFY(cmd);
    // Only index 3 changed, so only that index is sent, together with the other widget's value
    // there: "off,9".
    QCOMPARE(*cmd->data, (WriteData{{3, "off,9"}}));
    // Only the changed widget commits.
    QCOMPARE(cmd->write_callbacks.size(), std::size_t(1));
    cmd->run_write_callbacks(true);
    QCOMPARE(*level.value_original,
             values({QString("1"), QString("2"), QString("3"), QString("9"), QString("5")}));
    QVERIFY(level.value_original == original_list);
    QVERIFY(!item.get_write_cmd(false));

    // A failed write leaves the edit pending.
    (*on.value_current)[2] = QStringLiteral("off");
    on.callback(QStringLiteral("off"), 2);
    cmd = item.get_write_cmd(false);
    QCOMPARE(*cmd->data, (WriteData{{2, "off,3"}}));
    // run_write_callbacks(false) commits nothing, so position 2 still differs from original.
    cmd->run_write_callbacks(false);
    QCOMPARE(on.get_changed_indices(), std::vector<int>{2});
}

void TestModuleData::write_all_writes_every_position() {
    FakeStore store;
    ConfigItem item(command(QStringLiteral("R{index}"), QStringList{"INDEXED", "0", "2"}),
                    command(QStringLiteral("W{index}={data}"), QStringList{"INDEXED", "0", "2"}));
    WidgetItem& w = item.add_widget(widget_options(QStringLiteral("v")));
    w.set_value(answers_cr({"a", "b", "c"}), store);
    QVERIFY(!item.get_write_cmd(false));
    // Write-all sends every position even though no value changed.
    SimpleCommand* cmd = item.get_write_cmd(true);
    QVERIFY(cmd);
    QCOMPARE(*cmd->data, (WriteData{{0, "a"}, {1, "b"}, {2, "c"}}));
}

void TestModuleData::position_without_value_is_not_written() {
    FakeStore store;
    ConfigItem item(command(QStringLiteral("R{index}"), QStringList{"INDEXED", "0", "2"}),
                    command(QStringLiteral("W{index}={data}"), QStringList{"INDEXED", "0", "2"}));
    WidgetItem& a = item.add_widget(widget_options(QStringLiteral("a")));
    WidgetItem& b = item.add_widget(widget_options(QStringLiteral("b")));
    const ValueList answers = values({QString("1\r"), NONE, QString("3\r")});
    a.set_value(answers, store);
    b.set_value(answers, store);
    // Position 1 has no value in either widget, so write-all skips it and sends only indices 0 and
    // 2.
    SimpleCommand* cmd = item.get_write_cmd(true);
    QCOMPARE(*cmd->data, (WriteData{{0, "1,1"}, {2, "3,3"}}));

    // One widget edited at the failed position, the other still without a value there: nothing to send,
    // and the edit stays pending.
    (*a.value_current)[1] = QStringLiteral("x");
    a.callback(QStringLiteral("x"), 1);
    QVERIFY(!item.get_write_cmd(false));
    QCOMPARE(a.get_changed_indices(), std::vector<int>{1});

    (*b.value_current)[1] = QStringLiteral("y");
    // Once the other widget also has a value at index 1, that index goes out as "x,y".
    b.callback(QStringLiteral("y"), 1);
    cmd = item.get_write_cmd(false);
    QVERIFY(cmd);
    QCOMPARE(*cmd->data, (WriteData{{1, "x,y"}}));
}

void TestModuleData::changes_beyond_shortest_widget_write_nothing() {
    FakeStore store;
    ConfigItem item(command(QStringLiteral("R{index}"), QStringList{"INDEXED", "0", "1"}),
                    command(QStringLiteral("W{index}={data}")));
    WidgetItem& a = item.add_widget(widget_options(QStringLiteral("a")));
    WidgetItem& b = item.add_widget(widget_options(QStringLiteral("b")));
    // Widget a has two values and widget b only one, so index 1 lies beyond b's list.
    a.set_value(answers_cr({"1", "2"}), store);
    b.set_value(answers_cr({"1"}), store);
    (*a.value_current)[1] = QStringLiteral("x");
    a.callback(QStringLiteral("x"), 1);
    // An empty data list would make the engine send the command for every index without data.
    QVERIFY(!item.get_write_cmd(false));
    // With no command built, the item is not marked as changed either.
    QVERIFY(!item.is_changed);
}

void TestModuleData::readonly_items_have_no_write_command() {
    // READONLY on the read command makes the item read-only and drops the write command, even when
    // one is given.
    ConfigItem flagged(command(QStringLiteral("R"), std::nullopt, {"READONLY"}),
                       command(QStringLiteral("W")));
    QVERIFY(flagged.readonly);
    QVERIFY(!flagged._write_cmd);
    QVERIFY(!flagged.get_write_cmd(true));

    // An item with no write command, or with a write command of empty text, is also read-only.
    ConfigItem no_write(command(QStringLiteral("R")));
    QVERIFY(no_write.readonly);
    ConfigItem empty_write(command(QStringLiteral("R")), command(QString()));
    QVERIFY(empty_write.readonly);
    QVERIFY(!empty_write._write_cmd);

    // "READONLY " with a trailing blank is not the flag, so the item stays writable. Its values
    // are joined with "," by default.
    ConfigItem writable(command(QStringLiteral("R"), std::nullopt, {"READONLY "}),
                        command(QStringLiteral("W")));
    QVERIFY(!writable.readonly);
    QVERIFY(writable._write_cmd);
    QCOMPARE(writable.value_join, QStringLiteral(","));
}

void TestModuleData::item_arrays() {
    // An INDEXED read array is kept as given and yields the indices 1 to 3.
    ConfigItem a(command(QStringLiteral("R"), QStringList{"INDEXED", "1", "3"}),
                 command(QStringLiteral("W"), QStringList{"INLINED", "0", "2"}));
    QCOMPARE(a.read_array_indexed, std::optional<QStringList>({"INDEXED", "1", "3"}));
    QCOMPARE(a.read_cmd.array.indices(), (std::vector<int>{1, 2, 3}));
    // A write array is never inlined.
    QVERIFY(!a.write_array_indexed);
    // The INLINED write array is dropped, so the write command gets the single index 0.
    QCOMPARE(a._write_cmd->array.indices(), std::vector<int>{0});

    // An INLINED read array is held as its two numbers, and the read command itself runs once, at
    // index 0.
    ConfigItem b(command(QStringLiteral("R"), QStringList{"INLINED", "2", "4"}),
                 command(QStringLiteral("W")));
    QVERIFY(!b.read_array_indexed);
    QCOMPARE(b.read_array_inlined, std::optional<InlinedArray>(InlinedArray{2, 4}));
    QCOMPARE(b.read_cmd.array.indices(), std::vector<int>{0});

    // An array of any other kind is neither indexed nor inlined.
    ConfigItem c(command(QStringLiteral("R"), QStringList{"OTHER", "2", "4"}), command(QStringLiteral("W")));
    QVERIFY(!c.read_array_indexed && !c.read_array_inlined);
    // An INLINED list with only one number is refused.
    QVERIFY_EXCEPTION_THROWN(ConfigItem(command(QStringLiteral("R"), QStringList{"INLINED", "2"})),
                             ValueError);
}

// ---------------------------------------------------------------------------------------------------------

void TestModuleData::group_flags_and_filters() {
    // The four named flags set their members, and the other placement flags stay off.
    Group g(QStringLiteral("Main"), QStringLiteral("Main tab"), QStringLiteral("main"),
            QStringList{"NOTONSERIAL", "SETUPTCPIP", "ONLYATHOME", "ISCALIBRATIONGROUP", " GRID"});
    QVERIFY(g.not_on_serial && g.setup_tcpip && g.only_at_home && g.is_calibration_group);
    QVERIFY(!g.only_on_serial && !g.not_on_tcpip && !g.only_on_tcpip);
    QVERIFY(!g.tabbar);

    g.add_config_item(command(QStringLiteral("R1")), command(QStringLiteral("W1")));
    g.add_config_item(command(QStringLiteral("R2"), std::nullopt, {"ISCALIBRATIONITEM"}),
                      command(QStringLiteral("W2")));
    g.add_config_item(command(QStringLiteral("R3")));
    // get_read_cmds gives every item's read command in the order the items were added, including
    // the item without a write command.
    QCOMPARE(g.get_read_cmds().size(), std::size_t(3));
    QCOMPARE(g.get_read_cmds()[2]->cmd, QStringLiteral("R3"));

    // filter_item with true passes the calibration item and refuses the plain one; with false it
    // refuses the calibration item.
    QVERIFY(!Group::filter_item(*g.config_items[1], false));
    QVERIFY(Group::filter_item(*g.config_items[1], true));
    QVERIFY(!Group::filter_item(*g.config_items[0], true));

    // A filter text keeps only the items it matches and removes the others from the group itself,
    // so config_items shrinks to one.
    const auto calibration = g.get_read_cmds(QStringLiteral("ISCALIBRATIONGROUP,ISCALIBRATIONITEM"));
    QCOMPARE(calibration.size(), std::size_t(1));
    QCOMPARE(calibration[0]->cmd, QStringLiteral("R2"));
    QCOMPARE(g.config_items.size(), std::size_t(1));

    // A filter without ISCALIBRATIONITEM keeps nothing.
    QVERIFY(g.get_read_cmds(QStringLiteral("ISCALIBRATIONGROUP")).empty());
    QVERIFY(g.config_items.empty());
}

void TestModuleData::write_commands_with_filter_keep_items() {
    FakeStore store;
    Group g(QStringLiteral("G"), std::nullopt, QStringLiteral("g"));
    // Three items are built: a plain writable one, a calibration one and a read-only one, each
    // read as "1".
    ConfigItem& plain =
        g.add_config_item(command(QStringLiteral("R1")), command(QStringLiteral("W1={data}")));
    ConfigItem& cal = g.add_config_item(command(QStringLiteral("R2"), std::nullopt, {"ISCALIBRATIONITEM"}),
                                        command(QStringLiteral("W2={data}")));
    ConfigItem& ro = g.add_config_item(command(QStringLiteral("R3"), std::nullopt, {"READONLY"}));
    for (ConfigItem* item : {&plain, &cal, &ro}) {
        item->add_widget(widget_options(QStringLiteral("v"))).set_value(answers_cr({"1"}), store);
    }
    auto* edited = plain.widgets[0].get();
    (*edited->value_current)[0] = QStringLiteral("2");
    edited->callback(QStringLiteral("2"), 0);

    // There is one entry per item, null where there is nothing to write: here, the unchanged item
    // and the read-only one.
    const auto changes = g.get_write_cmds(false);
    QCOMPARE(changes.size(), std::size_t(3));
    QVERIFY(changes[0] && !changes[1] && !changes[2]);
    QCOMPARE(changes[0]->cmd, QStringLiteral("W1={data}"));

    // Write-all gives commands for both writable items, while the read-only item stays null.
    const auto all = g.get_write_cmds(true);
    QVERIFY(all[0] && all[1] && !all[2]);

    // With a filter: the kept item is written whole, and the group keeps all its items.
    const auto filtered = g.get_write_cmds(false, QStringLiteral("ISCALIBRATIONITEM"));
    QCOMPARE(filtered.size(), std::size_t(1));
    QVERIFY(filtered[0]);
    QCOMPARE(*filtered[0]->data, (WriteData{{0, "1"}}));
    QCOMPARE(g.config_items.size(), std::size_t(3));
    // A filter that matches no item gives an empty list.
    QVERIFY(g.get_write_cmds(true, QStringLiteral("OTHER")).empty());
}

void TestModuleData::menus() {
    // A menu's flags set its members as a group's do.
    Menu m(QStringLiteral("Tools"), QStringLiteral("&Tools"), QStringLiteral("tools"), {"ONLYATHOME"});
    QVERIFY(m.only_at_home);
    ToolItem& t1 = m.add_tool_item(command(QStringLiteral("RST"), std::nullopt, {"ISSERIALCOMMAND"}));
    // A tool item is read-only and has no inlined array. Its command keeps the flags it was given.
    QVERIFY(t1.readonly);
    QVERIFY(!t1.read_array_inlined);
    QVERIFY(t1.cmd.is_serial_command);
    WidgetOptions entry = widget_options(QStringLiteral("Reset"));
    entry.widget = QStringLiteral("TOOLMENUENTRY");
    entry.readonly = true;
    WidgetItem& e1 = t1.add_widget(entry);
    t1.add_widget(widget_options(QStringLiteral("second")));
    ToolItem& t2 =
        m.add_tool_item(command(QStringLiteral("4471.calibrate"), std::nullopt, {"ISMETHODCOMMAND"}));
    WidgetItem& e2 = t2.add_widget(entry);

    // get_cmds gives each tool item's command in order.
    const auto cmds = m.get_cmds();
    QCOMPARE(cmds.size(), std::size_t(2));
    QCOMPARE(cmds[1]->cmd, QStringLiteral("4471.calibrate"));
    QVERIFY(cmds[1]->is_method_command);
    // get_widgets gives only the first widget of each tool item, so "second" is left out.
    QCOMPARE(m.get_widgets(), (std::vector<WidgetItem*>{&e1, &e2}));

    m.add_tool_item(command(QStringLiteral("BARE")));
    // A tool item with no widget makes get_widgets throw ModuleConfigError.
    QVERIFY_EXCEPTION_THROWN(m.get_widgets(), ModuleConfigError);
}

// ---------------------------------------------------------------------------------------------------------

void TestModuleData::module_defaults_and_refusals() {
    // A new module keeps the tool version and hash, waits 0 ms per command and 200 ms for a
    // response, and starts with no device, no groups, no menus and no command lists.
    ModuleData m(QStringLiteral("2.1.0"), QStringLiteral("deadbeef"));
    QCOMPARE(m.tool_version, std::optional<QString>("2.1.0"));
    QCOMPARE(m.tool_hash, std::optional<QString>("deadbeef"));
    QCOMPARE(m.cmd_wait_ms_default, 0);
    QCOMPARE(m.response_wait_ms_default, 200);
    QCOMPARE(m.read_cmd_value_re_default, QStringLiteral("(.*)\\r"));
    QVERIFY(!m.device_variant && !m.device_dfvn);
    QCOMPARE(m.timeouts, 0);
    QVERIFY(!m.have_setup_for_read_on && !m.have_setup_for_tcpip_off && !m.have_response);
    QVERIFY(m.groups.empty() && m.menus.empty() && m.reset_cmds.empty());

    // The wait setters take either a whole-number text or an int.
    m.set_cmd_wait_ms_default(QStringLiteral("25"));
    m.set_response_wait_ms_default(500);
    QCOMPARE(m.cmd_wait_ms_default, 25);
    QCOMPARE(m.response_wait_ms_default, 500);
    // A double and a null QVariant are both refused with "expecting int or str value".
    QCOMPARE(error_text<ValueError>([&] { m.set_cmd_wait_ms_default(2.5); }),
             QStringLiteral("expecting int or str value"));
    QCOMPARE(error_text<ValueError>([&] { m.set_response_wait_ms_default(QVariant()); }),
             QStringLiteral("expecting int or str value"));
    // A refused setting leaves the previous value, 25, in place.
    QVERIFY_EXCEPTION_THROWN(m.set_cmd_wait_ms_default(QStringLiteral("fast")), ValueError);
    QCOMPARE(m.cmd_wait_ms_default, 25);
}

void TestModuleData::module_command_lists_and_groups() {
    ModuleData m(QStringLiteral("1"), QStringLiteral("h"));
    // Each add_ method appends to its own list in call order, so the two tcpip-off commands keep
    // their order.
    m.add_reset_cmd(command(QStringLiteral("RESET")));
    m.add_setup_read_on_cmd(command(QStringLiteral("RON")));
    m.add_setup_read_off_cmd(command(QStringLiteral("ROFF")));
    m.add_setup_write_on_cmd(command(QStringLiteral("WON")));
    m.add_setup_write_off_cmd(command(QStringLiteral("WOFF")));
    m.add_setup_tcpip_on_cmd(command(QStringLiteral("TON")));
    m.add_setup_tcpip_off_cmd(command(QStringLiteral("TOFF")));
    m.add_setup_tcpip_off_cmd(command(QStringLiteral("TOFF2")));
    // The variant command records the variant name, its dfvn and a serial pattern. The serial
    // itself stays absent until a read fills it.
    SimpleCommand& v = m.add_device_variant_cmd(command(QStringLiteral("ID?")), QStringLiteral("TX2"),
                                                QStringLiteral("12"), QStringLiteral("SN=(\\d+)"));
    const QList<QPair<const std::vector<SimpleCommand>*, QStringList>> lists = {
        {&m.reset_cmds, {"RESET"}},
        {&m.setup_read_on_cmds, {"RON"}},
        {&m.setup_read_off_cmds, {"ROFF"}},
        {&m.setup_write_on_cmds, {"WON"}},
        {&m.setup_write_off_cmds, {"WOFF"}},
        {&m.setup_tcpip_on_cmds, {"TON"}},
        {&m.setup_tcpip_off_cmds, {"TOFF", "TOFF2"}},
        {&m.device_variant_cmds, {"ID?"}},
    };
    for (const auto& [list, texts] : lists) {
        QStringList got;
        for (const SimpleCommand& c : *list) {
            got << c.cmd;
        }
        QCOMPARE(got, texts);
    }
    QCOMPARE(v.variant_name, std::optional<QString>("TX2"));
    QCOMPARE(v.variant_dfvn, std::optional<QString>("12"));
    QCOMPARE(v.variant_sn_re, std::optional<QString>("SN=(\\d+)"));
    QVERIFY(!v.variant_sn);
    // Commands added in any other way carry no variant name.
    QVERIFY(!m.reset_cmds[0].variant_name);

    Group& a = m.add_group(QStringLiteral("A"), QStringLiteral("Tab A"), QStringLiteral("a"), {"GRID"});
    // The last argument names the parent tab.
    Group& b =
        m.add_group(QStringLiteral("B"), std::nullopt, QStringLiteral("b"), {}, QStringLiteral("Tab A"));
    m.add_group(QStringLiteral("C"), std::nullopt, QStringLiteral("c"));
    QCOMPARE(b.parent, std::optional<QString>("Tab A"));
    QCOMPARE(a.flags, QStringList{"GRID"});
    // remove_group removes a group by identity and keeps the rest in their order.
    m.remove_group(b);
    QCOMPARE(m.get_groups().size(), std::size_t(2));
    QCOMPARE(m.get_groups()[0].get(), &a);
    QCOMPARE(m.get_groups()[1]->name, QStringLiteral("C"));
    Group stranger(QStringLiteral("X"), std::nullopt, QStringLiteral("x"));
    // A group the module does not hold is ignored, with no error and no change.
    m.remove_group(stranger);
    QCOMPARE(m.get_groups().size(), std::size_t(2));

    Menu& menu = m.add_menu(QStringLiteral("M"), QStringLiteral("&M"), QStringLiteral("m"), {"ONLYATHOME"});
    QCOMPARE(m.get_menus().size(), std::size_t(1));
    QCOMPARE(m.get_menus()[0].get(), &menu);
    QVERIFY(menu.only_at_home);
}

void TestModuleData::attribute_store_fields() {
    ModuleData m(QStringLiteral("1"), QStringLiteral("h"));
    m.add_group(QStringLiteral("A"), std::nullopt, QStringLiteral("a"));
    // set_attribute fills the named fields device_sn and device_dfvn and keeps other names as
    // plain entries. get_attribute reads both kinds, and answers absent for an unknown name or for
    // an unset device_variant.
    m.set_attribute(QStringLiteral("device_sn"), QStringLiteral("004711"));
    QCOMPARE(m.device_sn, QStringLiteral("004711"));
    m.set_attribute(QStringLiteral("device_dfvn"), QStringLiteral("13"));
    QCOMPARE(m.device_dfvn, std::optional<QString>("13"));
    m.set_attribute(QStringLiteral("channels"), QStringLiteral("5"));
    QCOMPARE(m.get_attribute(QStringLiteral("channels")), std::optional<QString>("5"));
    QCOMPARE(m.get_attribute(QStringLiteral("device_sn")), std::optional<QString>("004711"));
    QVERIFY(!m.get_attribute(QStringLiteral("unknown")));
    QVERIFY(!m.get_attribute(QStringLiteral("device_variant")));

    // A device answer cannot replace the structure of the model.
    m.set_attribute(QStringLiteral("groups"), QStringLiteral("nothing"));
    m.set_attribute(QStringLiteral("timeouts"), QStringLiteral("9"));
    QCOMPARE(m.groups.size(), std::size_t(1));
    // "timeouts" stays 0 and the group list keeps its one group.
    QCOMPARE(m.timeouts, 0);

    // The model itself serves as the store of widget attributes.
    WidgetOptions o = widget_options(QStringLiteral("sel"), std::nullopt, QStringList{"a", "b", "c"});
    // The module itself is passed as the store, so the mask "5" read from its "channels" entry
    // keeps a and c.
    o.attr_dict.insert(QStringLiteral("mask"), QStringLiteral("channels"));
    WidgetItem w(o);
    w.set_value(answers_cr({"c"}), m);
    QCOMPARE(w.range, std::optional<QStringList>({"a", "c"}));
    QCOMPARE(*w.value_original, values({QString("c")}));
}

void TestModuleData::class_version_check() {
    ModuleData m(QStringLiteral("1"), QStringLiteral("h"));
    // The module's class version is 1. Checking against 1 passes, and any other number throws
    // ClassVersionError with the message "given != own".
    QCOMPARE(m.class_version(), 1);
    m.check_class_version(1);
    QCOMPARE(error_text<ClassVersionError>([&] { m.check_class_version(2); }),
             QStringLiteral("Class versions differ: 2 != 1"));
    QVERIFY(error_text<ClassVersionError>([&] {
                // The free function compares two numbers directly, with the given number first.
                check_class_version(0, 3);
            }).startsWith("Class versions differ: 0"));
    // Giving no version at all is refused with ValueError.
    QVERIFY_EXCEPTION_THROWN(m.check_class_version(std::nullopt), ValueError);
}

// Supplies a main that runs the slots under a core application with no widgets. The moc include
// provides the meta-object code that Q_OBJECT needs for a class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestModuleData)
#include "tst_module_data.moc"
