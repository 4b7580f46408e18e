// The definition-file reader: its INI dialect rule by rule, merging, variant sections, the look-ups with
// their log lines, and malformed input that must end in a clean error.
#include "app/errors.h"
#include "app/logging.h"
#include "definitions/module_configparser.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <atomic>
#include <cstddef>

using namespace mirelo;

// Registering the optional type lets data columns and QFETCH carry it. An empty optional and an
// optional holding an empty string are then separate expected results.
Q_DECLARE_METATYPE(std::optional<QString>)

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer reports every allocation to hooks a program installs; the test build uses it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {

// This flag is set only around the measured read, so the hook ignores allocations made by the test
// framework or by setup. It is atomic because allocation hooks may run on any thread.
std::atomic<bool> watching_allocations{false};
// Holds the largest single allocation size seen while watching. The test resets it to zero before
// each measurement.
std::atomic<std::size_t> largest_allocation{0};

// Raises the stored maximum to size with a compare-exchange loop. On failure,
// compare_exchange_weak reloads seen with the current value. Example: seen is 100 and size is 300,
// so 300 is stored. If another thread stores 500 first, the exchange fails, seen becomes 500, and
// the loop stops because 300 is not above 500.
void on_malloc(const volatile void*, size_t size) {
    if (watching_allocations.load()) {
        std::size_t seen = largest_allocation.load();
        while (size > seen && !largest_allocation.compare_exchange_weak(seen, size)) {
        }
    }
}

// Does nothing, but the install call takes a free hook together with the malloc hook.
void on_free(const volatile void*) {}

} // namespace
#endif

// QTest runs each private slot as a test case. A slot ending in _data fills the rows that the slot
// of the same name without the suffix runs once per row.
class TestModuleConfigParser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before any test, so the log levels are registered for every test that captures and
    // compares log lines.
    void initTestCase();

    void dialect_data();
    void dialect();
    void section_names_are_case_sensitive();
    void default_section_belongs_to_every_section();
    void interpolation_data();
    void interpolation();
    void runaway_interpolation_counts_as_missing();
    void broken_percent_is_missing_for_every_lookup();
    void rule_breaks_name_file_and_line_data();
    void rule_breaks_name_file_and_line();
    void broken_text_leaves_nothing_behind();
    void files_merge_with_later_values_winning();
    void encodings_data();
    void encodings();
    void variant_sections_data();
    void variant_sections();
    void variant_ignored_without_variant();
    void option_filters_data();
    void option_filters();
    void large_section_filters_agree_with_plain_search_data();
    void large_section_filters_agree_with_plain_search();
    void invalid_filter_is_an_invalid_pattern();
    void reverse_lookup_data();
    void reverse_lookup();
    void missing_section_data();
    void missing_section();
    void lookup_log_lines_data();
    void lookup_log_lines();
    void listing_log_lines();
    void malformed_files_data();
    void malformed_files();
    void huge_line_is_read();
    void small_file_is_read_without_a_large_buffer();
    void random_bytes_never_crash();
};

namespace {

// Reads one text into a fresh parser. read_string throws ModuleConfigError on a rule break, so
// tests that expect an error call this inside message_of. The source name is what error messages
// start with, as "source:line:".
ModuleConfigParser parser_of(const QString& text, const QString& source = QStringLiteral("test.ini")) {
    ModuleConfigParser parser;
    parser.read_string(text, source);
    return parser;
}

// Returns the message of a thrown ModuleConfigError. If nothing is thrown it returns a fixed text
// that no expected message equals, so a missing exception fails the comparison instead of passing.
// Other exception types are not caught.
QString message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const ModuleConfigError& error) {
        return error.message();
    }
    return QStringLiteral("<no ModuleConfigError>");
}

// Stands for "no value" in expected columns. It is distinct from value(""), a present but empty
// value, as the "empty value" row needs.
const std::optional<QString> ABSENT;

// Wraps a text as a present value so data rows stay short. A QChar argument converts implicitly to
// a one-character QString.
std::optional<QString> value(const QString& text) {
    return text;
}

} // namespace

void TestModuleConfigParser::initTestCase() {
    LogFacility::instance().register_standard_levels();
}

// Each row is a text with section [s], the option to look up and the value expected, or ABSENT
// when the option must not exist.
void TestModuleConfigParser::dialect_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("option");
    QTest::addColumn<std::optional<QString>>("expected");

    QTest::newRow("equals") << "[s]\na = 1"
                            << "a" << value("1");
    QTest::newRow("colon") << "[s]\na: 1"
                           << "a" << value("1");
    // The earliest '=' or ':' on the line splits name from value. Later separators stay in the
    // value.
    QTest::newRow("first separator wins, equals first") << "[s]\na = b:c=d"
                                                        << "a" << value("b:c=d");
    QTest::newRow("first separator wins, colon first") << "[s]\nurl: http://h=1"
                                                       << "url" << value("http://h=1");
    // Blanks and tabs are trimmed at both ends of the name and the value; the blank between x and
    // y is kept.
    QTest::newRow("blanks dropped") << "[s]\n  a  \t=   x y  \t"
                                    << "a" << value("x y");
    QTest::newRow("empty value") << "[s]\na ="
                                 << "a" << value("");
    QTest::newRow("name folded to lower case") << "[s]\nModule1_Name = X"
                                               << "module1_name" << value("X");
    QTest::newRow("look-up folds too") << "[s]\nmodule1_name = X"
                                       << "MODULE1_NAME" << value("X");
    // Comment markers count only at the start of a line (after blanks). After a value they are
    // plain text.
    QTest::newRow("hash after value is value") << "[s]\na = 1 # not a comment"
                                               << "a" << value("1 # not a comment");
    QTest::newRow("semicolon after value is value") << "[s]\na = 1 ; x"
                                                    << "a" << value("1 ; x");
    QTest::newRow("hash comment line") << "[s]\n# a = 1\nb = 2"
                                       << "a" << ABSENT;
    QTest::newRow("indented semicolon comment") << "[s]\n   ; a = 1\nb = 2"
                                                << "a" << ABSENT;
    // Lines indented deeper than the option continue its value. They are joined with a newline and
    // lose their leading blanks.
    QTest::newRow("continuation") << "[s]\na = one\n  two\n\tthree"
                                  << "a" << value("one\ntwo\nthree");
    // An empty first part still takes a line, so the joined value starts with a newline.
    QTest::newRow("continuation of empty value") << "[s]\na =\n  two"
                                                 << "a" << value("\ntwo");
    QTest::newRow("continuation ends at same indent") << "[s]\na = one\nb = two"
                                                      << "a" << value("one");
    // Continuation is judged against the option's own indent. Option a is at two blanks, so the
    // four-blank line continues it and the next two-blank line starts option b.
    QTest::newRow("indented option continues by its own indent") << "[s]\n  a = one\n    two\n  b = x"
                                                                 << "a" << value("one\ntwo");
    QTest::newRow("indented option after section is an option") << "[s]\n  a = one\n  b = two"
                                                                << "b" << value("two");
    // An empty line followed by another continuation stays in the value as an empty line.
    QTest::newRow("empty line inside value kept") << "[s]\na = one\n\n  two"
                                                  << "a" << value("one\n\ntwo");
    // Empty lines at the end of a value are dropped, however many there are.
    QTest::newRow("trailing empty lines dropped") << "[s]\na = one\n  two\n\n\nb = x"
                                                  << "a" << value("one\ntwo");
    // Comment lines between continuation lines are skipped, not added to the value.
    QTest::newRow("comment inside value skipped") << "[s]\na = one\n# note\n  two"
                                                  << "a" << value("one\ntwo");
    // An indented line holding a separator is still a continuation of a, so no option b is
    // created.
    QTest::newRow("continuation line with separator") << "[s]\na = one\n  b = two"
                                                      << "b" << ABSENT;
    // CRLF and bare CR both end lines, and continuation parts are joined with a plain newline
    // either way.
    QTest::newRow("crlf line ends") << "[s]\r\na = 1\r\n  2\r\n"
                                    << "a" << value("1\n2");
    QTest::newRow("cr line ends") << "[s]\ra = 1\r  2\r"
                                  << "a" << value("1\n2");
    QTest::newRow("blanks around section name dropped") << "[ s ]\na = 1"
                                                        << "a" << value("1");
    QTest::newRow("comment after section header") << "[s] ; index\na = 1"
                                                  << "a" << value("1");
    // Only the text up to the first ']' names the section, so this header names [s].
    QTest::newRow("text after section header ignored") << "[s]more]\na = 1"
                                                       << "a" << value("1");
    QTest::newRow("non-ascii value kept")
        << QString("[s]\na = ") + QChar(0x20ac) << "a" << value(QChar(0x20ac));
}

// With no default and must_find false, a missing option yields an empty optional instead of
// throwing.
void TestModuleConfigParser::dialect() {
    QFETCH(QString, text);
    QFETCH(QString, option);
    QFETCH(std::optional<QString>, expected);
    const ModuleConfigParser parser = parser_of(text);
    QCOMPARE(parser.get_config("s", option, std::nullopt, false), expected);
}

// Option names fold to lower case, but section names do not. [Radio] and [radio] are two sections,
// listed in file order, and no look-up in "RADIO" finds either.
void TestModuleConfigParser::section_names_are_case_sensitive() {
    const ModuleConfigParser parser = parser_of("[Radio]\na = upper\n[radio]\na = lower\n");
    QCOMPARE(parser.sections(), QStringList({"Radio", "radio"}));
    QCOMPARE(parser.get_config("Radio", "a"), value("upper"));
    QCOMPARE(parser.get_config("radio", "a"), value("lower"));
    QVERIFY(!parser.has_section("RADIO"));
    QCOMPARE(parser.get_config("RADIO", "a", std::nullopt, false), ABSENT);
}

// DEFAULT options are visible in every section, but DEFAULT itself is neither listed nor a
// section. In [b], its own timeout replaces the DEFAULT one, so the listing is own options first,
// then DEFAULT options not already present. The third argument true lists values in that same
// order: "1", "100", "d".
void TestModuleConfigParser::default_section_belongs_to_every_section() {
    const ModuleConfigParser parser =
        parser_of("[DEFAULT]\ntimeout = 100\nshared = d\n[a]\nx = 1\n[b]\ntimeout = 5\n");
    QCOMPARE(parser.sections(), QStringList({"a", "b"}));
    QVERIFY(!parser.has_section("DEFAULT"));
    QCOMPARE(parser.get_config("a", "timeout"), value("100"));
    QCOMPARE(parser.get_config("b", "timeout"), value("5"));
    QCOMPARE(parser.options("a"), QStringList({"x", "timeout", "shared"}));
    QCOMPARE(parser.options("b"), QStringList({"timeout", "shared"}));
    QCOMPARE(parser.options("a", std::nullopt, true), QStringList({"1", "100", "d"}));
    // DEFAULT alone makes no section.
    QCOMPARE(parser.get_config("nowhere", "timeout", std::nullopt, false), ABSENT);
}

// %% stands for one percent sign. %(name)s is replaced by that option's value, with the name
// folded to lower case and looked up in the section or DEFAULT. Any other use of % makes the whole
// value missing.
void TestModuleConfigParser::interpolation_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("expected");
    // Every row's value is option "v" of section [s]; [DEFAULT] has base = D and [s] has name = N, pct = 5%%.
    QTest::newRow("no percent") << "v = plain" << value("plain");
    QTest::newRow("double percent") << "v = 100%%" << value("100%");
    // Each %% becomes one %, so four percent signs read as two.
    QTest::newRow("four percent") << "v = %%%%" << value("%%");
    QTest::newRow("reference") << "v = <%(name)s>" << value("<N>");
    QTest::newRow("reference folds case") << "v = %(NAME)s" << value("N");
    QTest::newRow("reference to DEFAULT") << "v = %(base)s-%(name)s" << value("D-N");
    // A referenced value is itself interpolated before insertion: pct is written 5%% and inserts
    // 5%.
    QTest::newRow("referenced value interpolated") << "v = %(pct)s" << value("5%");
    // w is defined after v, so references are resolved at look-up, not while reading.
    QTest::newRow("nested references") << "v = %(w)s!\nw = [%(name)s]" << value("[N]!");
    QTest::newRow("lone percent") << "v = 100%" << ABSENT;
    QTest::newRow("percent before letter") << "v = 5%d" << ABSENT;
    QTest::newRow("reference without s") << "v = %(name)d" << ABSENT;
    QTest::newRow("reference unclosed") << "v = %(name" << ABSENT;
    QTest::newRow("empty reference") << "v = %()s" << ABSENT;
    QTest::newRow("unknown reference") << "v = %(nothing)s" << ABSENT;
    // A broken referenced value makes every value that refers to it missing too.
    QTest::newRow("broken referenced value") << "v = %(w)s\nw = 3%" << ABSENT;
    // A loop of references yields a missing value instead of endless expansion.
    QTest::newRow("self reference") << "v = %(v)s" << ABSENT;
    QTest::newRow("loop of two") << "v = %(w)s\nw = %(v)s" << ABSENT;
    // From v to c9 there are nine levels of references, and they resolve.
    QTest::newRow("chain within depth")
        << "v = %(c1)s\nc1 = %(c2)s\nc2 = %(c3)s\nc3 = %(c4)s\nc4 = %(c5)s\nc5 = %(c6)s\n"
           "c6 = %(c7)s\nc7 = %(c8)s\nc8 = %(c9)s\nc9 = end"
        << value("end");
    // Eleven levels of references, v through c10, exceed the allowed depth, so the value is
    // missing.
    QTest::newRow("chain too deep")
        << "v = %(c1)s\nc1 = %(c2)s\nc2 = %(c3)s\nc3 = %(c4)s\nc4 = %(c5)s\nc5 = %(c6)s\n"
           "c6 = %(c7)s\nc7 = %(c8)s\nc8 = %(c9)s\nc9 = %(c10)s\nc10 = %(c11)s\nc11 = end"
        << ABSENT;
}

// The prefix puts base in [DEFAULT] and name and pct in [s]. Each row's text is appended, so its
// lines belong to [s].
void TestModuleConfigParser::interpolation() {
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, expected);
    const ModuleConfigParser parser = parser_of("[DEFAULT]\nbase = D\n[s]\nname = N\npct = 5%%\n" + text);
    QCOMPARE(parser.get_config("s", "v", std::nullopt, false), expected);
}

// l1 is 16 copies of 1000 characters, which is 16000 characters and resolves. l9 would be 1000 ×
// 16^9, about 6.9 × 10^13 characters. Its nine levels are within the depth that the chain row
// allows, so only its size can make it missing.
void TestModuleConfigParser::runaway_interpolation_counts_as_missing() {
    // Each level refers to the one below sixteen times: fully expanded it would be far beyond any memory.
    QString text = "[s]\nl0 = " + QString(1000, QLatin1Char('x')) + "\n";
    for (int level = 1; level <= 9; ++level) {
        text += QString("l%1 = ").arg(level);
        for (int i = 0; i < 16; ++i) {
            text += QString("%(l%1)s").arg(level - 1);
        }
        text += "\n";
    }
    const ModuleConfigParser parser = parser_of(text);
    QCOMPARE(parser.get_config("s", "l9", std::nullopt, false), ABSENT);
    QCOMPARE(parser.get_config("s", "l1", std::nullopt, false), value(QString(16000, QLatin1Char('x'))));
}

// A value broken by a lone % acts as missing for every kind of look-up: the default is returned, a
// required look-up throws, and a listing with values throws.
void TestModuleConfigParser::broken_percent_is_missing_for_every_lookup() {
    const ModuleConfigParser parser = parser_of("[s]\ncmd = AT%\nother = ok\n");
    QCOMPARE(parser.get_config("s", "cmd", value("fallback")), value("fallback"));
    QCOMPARE(message_of([&] { parser.get_config("s", "cmd"); }), QString("no option 'cmd' in section [s]"));
    QCOMPARE(message_of([&] { parser.options("s", QString("cmd"), true); }),
             QString("no option 'cmd' in section [s]"));
    // Its name is still listed; only the value is missing.
    QCOMPARE(parser.options("s"), QStringList({"cmd", "other"}));
    // The raw text AT% is not compared, because the value has no interpolated form.
    QCOMPARE(parser.reverse_option_lookup("s", "AT%"), ABSENT);
}

// Each expected message starts with source, line number and the rule broken. Blank and comment
// lines count toward the line number, and a duplicate names the line of the first occurrence.
void TestModuleConfigParser::rule_breaks_name_file_and_line_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("section twice") << "[a]\nx = 1\n\n[a]\ny = 2"
                                   << "defs.ini:4: section [a] appears again (first at line 1)";
    QTest::newRow("DEFAULT twice") << "[DEFAULT]\n[DEFAULT]"
                                   << "defs.ini:2: section [DEFAULT] appears again";
    QTest::newRow("option twice") << "[a]\nx = 1\ny = 2\nX = 3"
                                  << "defs.ini:4: option 'x' appears again in section [a] (first at line 2)";
    QTest::newRow("option before any section") << "# head\nx = 1"
                                               << "defs.ini:2: option outside of any section";
    QTest::newRow("line without separator") << "[a]\nx = 1\njust words"
                                            << "defs.ini:3: line is neither";
    QTest::newRow("unterminated section") << "[a]\n[b\nx = 1"
                                          << "defs.ini:2: section header without closing";
    QTest::newRow("empty section name") << "[ ]\nx = 1"
                                        << "defs.ini:1: section header without a name";
    QTest::newRow("option without name") << "[a]\n = 1"
                                         << "defs.ini:2: option without a name";
    QTest::newRow("nul line") << QString("[a]\n") + QChar(0) << "defs.ini:2: line is neither";
}

// Only the start is compared, leaving the rest of the message, such as an excerpt of the line,
// free to vary.
void TestModuleConfigParser::rule_breaks_name_file_and_line() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString message = message_of([&] { parser_of(text, "defs.ini"); });
    QVERIFY2(message.startsWith(expected), qPrintable(message));
}

// A text that fails to read is not applied at all. Neither a = 2 nor section [new] from the failed
// text remains.
void TestModuleConfigParser::broken_text_leaves_nothing_behind() {
    ModuleConfigParser parser = parser_of("[kept]\na = 1\n", "first.ini");
    QVERIFY_EXCEPTION_THROWN(parser.read_string("[kept]\na = 2\n[new]\nb = 1\nbroken line\n", "second.ini"),
                             ModuleConfigError);
    QCOMPARE(parser.sections(), QStringList({"kept"}));
    QCOMPARE(parser.get_config("kept", "a"), value("1"));
    // The same section and option again in a later text is a merge, not a duplicate.
    parser.read_string("[kept]\na = 3\n", "third.ini");
    QCOMPARE(parser.get_config("kept", "a"), value("3"));
}

// read returns only the paths it actually read. The missing file and the directory are skipped
// without an exception, and later files replace the values of earlier ones.
void TestModuleConfigParser::files_merge_with_later_values_winning() {
    ModuleConfigParser parser;
    const QStringList files = {test::fixture_path("ini/base.ini"), test::fixture_path("ini/no_such_file.ini"),
                               test::scratch_dir(), test::fixture_path("ini/conf.ini")};
    QCOMPARE(parser.read(files), QStringList({files.at(0), files.at(3)}));
    QCOMPARE(parser.sections(), QStringList({"radio", "Radio", "extra"}));
    QCOMPARE(parser.get_config("radio", "config1_read_cmd"), value("AT+B?"));
    // A replaced option keeps its place; new ones follow.
    QCOMPARE(parser.options("radio", QString("_dfvns$")),
             QStringList({"config1_dfvns", "config2_dfvns", "config3_dfvns"}));
    QCOMPARE(parser.get_config("extra", "timeout"), value("100"));
    QCOMPARE(parser.get_config("Radio", "label"), value("upper-case section"));
}

// Both files must decode é correctly: one starts with a UTF-8 byte-order mark, the other goes
// through the Latin-1 fallback named by its row.
void TestModuleConfigParser::encodings_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("utf-8 with byte-order mark")
        << "utf8_bom.ini" << QString("Fr") + QChar(0xe9) + "quence " + QChar(0x20ac);
    QTest::newRow("latin-1 fallback") << "latin1.ini" << QString("Fr") + QChar(0xe9) + "quence";
}

void TestModuleConfigParser::encodings() {
    QFETCH(QString, file);
    QFETCH(QString, expected);
    ModuleConfigParser parser;
    QCOMPARE(parser.read({test::fixture_path("ini/" + file)}).size(), 1);
    QCOMPARE(parser.sections(), QStringList({"first"}));
    QCOMPARE(parser.get_config("first", "label"), value(expected));
}

// An empty filter means no filter. With the variant TX2, the variant section's options come first,
// then the common section's, then DEFAULT's. A name in both sections appears once from each, and
// [radio.TX3] is never consulted.
void TestModuleConfigParser::variant_sections_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("all") << QString()
                         << QStringList({"config9_dfvns", "config1_read_cmd", "config1_dfvns",
                                         "config1_read_cmd", "timeout"});
    QTest::newRow("filtered") << "_dfvns$" << QStringList({"config9_dfvns", "config1_dfvns"});
    QTest::newRow("in both listed from each")
        << "read_cmd" << QStringList({"config1_read_cmd", "config1_read_cmd"});
}

// get_config prefers the variant's value, finds options only the variant has, never sees another
// variant's options, and still falls back to DEFAULT.
void TestModuleConfigParser::variant_sections() {
    QFETCH(QString, filter);
    QFETCH(QStringList, names);
    ModuleConfigParser parser = parser_of("[DEFAULT]\ntimeout = 7\n"
                                          "[radio]\nconfig1_dfvns = 12\nconfig1_read_cmd = AT+A?\n"
                                          "[radio.TX2]\nconfig9_dfvns = 12\nconfig1_read_cmd = AT+TX?\n"
                                          "[radio.TX3]\nconfig5_dfvns = 12\n");
    parser.device_variant = QString("TX2");
    const std::optional<QString> re_filter = filter.isEmpty() ? std::nullopt : std::optional<QString>(filter);
    QCOMPARE(parser.options("radio", re_filter), names);
    QCOMPARE(parser.get_config("radio", "config1_read_cmd"), value("AT+TX?"));
    QCOMPARE(parser.get_config("radio", "config9_dfvns"), value("12"));
    QCOMPARE(parser.get_config("radio", "config5_dfvns", std::nullopt, false), ABSENT);
    QCOMPARE(parser.get_config("radio", "timeout"), value("7"));
}

// Without a variant set, [radio.TX2] contributes nothing to [radio]: neither its value for a nor
// its option b.
void TestModuleConfigParser::variant_ignored_without_variant() {
    ModuleConfigParser parser =
        parser_of("[radio]\na = common\n[radio.TX2]\na = variant\nb = only\n[other]\nc = 1\n");
    QCOMPARE(parser.options("radio"), QStringList({"a"}));
    QCOMPARE(parser.get_config("radio", "a"), value("common"));
    QCOMPARE(parser.get_config("radio", "b", std::nullopt, false), ABSENT);
    // A variant with no section of its own changes nothing.
    parser.device_variant = QString("TX9");
    QCOMPARE(parser.options("radio"), QStringList({"a"}));
    QCOMPARE(parser.get_config("radio", "a"), value("common"));
    // The variant section does not stand in for a missing common section.
    parser.device_variant = QString("TX2");
    QCOMPARE(message_of([&] { parser.options("nothing"); }), QString("No section: 'nothing'"));
    // A section with no variant section of its own reads as usual while a variant is set.
    QCOMPARE(parser.get_config("other", "c"), value("1"));
}

// A filter is a regular expression searched anywhere in the name, and matches keep file order. In
// module1234_conf, four digits follow "module", so {1,3} cannot reach "_conf".
void TestModuleConfigParser::option_filters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("searched anywhere")
        << "module[0-9]{1,3}_name"
        << QStringList({"module2_name", "module1_name", "xmodule3_name", "module4_name_old"});
    QTest::newRow("dollar anchors the end")
        << "module[0-9]{1,3}_name$" << QStringList({"module2_name", "module1_name", "xmodule3_name"});
    QTest::newRow("caret anchors the start")
        << "^module[0-9]{1,3}_name$" << QStringList({"module2_name", "module1_name"});
    QTest::newRow("digit count") << "module[0-9]{1,3}_conf" << QStringList({"module1_conf"});
    // "modules?1_" matches module1_name and module1_conf, but not module1234_conf, where "module1"
    // is followed by 2, not '_'.
    QTest::newRow("optional character") << "modules?1_" << QStringList({"module1_name", "module1_conf"});
    QTest::newRow("alternatives") << "conf$|old$"
                                  << QStringList({"module4_name_old", "module1_conf", "module1234_conf"});
    QTest::newRow("nothing matches") << "group" << QStringList();
}

void TestModuleConfigParser::option_filters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, names);
    const ModuleConfigParser parser =
        parser_of("[modules]\nmodule2_name = B\nmodule1_name = A\nxmodule3_name = C\n"
                  "module4_name_old = D\nmodule1_conf = a.ini\nmodule1234_conf = z\n");
    QCOMPARE(parser.options("modules", filter), names);
    // The same filter again comes from the cache and must give the same answer.
    QCOMPARE(parser.options("modules", filter), names);
}

// at_least is a floor on the number of names the filter must match, so each row really exercises a
// match. Example: "config.1_dfvns" matches config11_dfvns through config91_dfvns, nine names.
void TestModuleConfigParser::large_section_filters_agree_with_plain_search_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("at_least");
    QTest::newRow("item widgets") << "config7_widget[0-9]{1,3}$" << 2;
    QTest::newRow("all items") << "config[0-9]{1,3}_dfvns$" << 400;
    QTest::newRow("required text inside the name") << "g17_widget" << 3;
    QTest::newRow("repeated runs") << "aaaa" << 2;
    QTest::newRow("run found nowhere") << "config7_zzz" << 0;
    QTest::newRow("short required text") << "7_" << 40;
    QTest::newRow("optional last character") << "config12?_d" << 2;
    QTest::newRow("anchored start") << "^config3_" << 2;
    QTest::newRow("dot") << "config.1_dfvns" << 9;
    QTest::newRow("default option") << "shared" << 1;
    QTest::newRow("upper case finds nothing") << "CONFIG1_" << 0;
}

void TestModuleConfigParser::large_section_filters_agree_with_plain_search() {
    QFETCH(QString, filter);
    QFETCH(int, at_least);
    // Large enough that listings use the reader's index of names.
    QString text = "[DEFAULT]\nshared = 1\n[big]\n";
    for (int i = 0; i < 400; ++i) {
        text += QString("config%1_dfvns = 12\nconfig%1_widget1 = w\n").arg(i);
        if (i % 10 == 7) {
            text +=
                QString("config%1_widget2 = w\nxconfig%1_widget1 = w\nconfig%1_note = g17_widget\n").arg(i);
        }
    }
    text += "aaaaaaa = 1\nbaaaab = 2\naaa = 3\n";
    const ModuleConfigParser parser = parser_of(text);
    // The expected listing comes from a plain QRegularExpression search over the unfiltered
    // listing, which the reader's filtered listing must equal.
    const QRegularExpression pattern(filter);
    QStringList expected;
    for (const QString& name : parser.options("big")) {
        if (pattern.match(name).hasMatch()) {
            expected.append(name);
        }
    }
    QVERIFY2(expected.size() >= at_least, qPrintable(QString::number(expected.size())));
    QCOMPARE(parser.options("big", filter), expected);
    // The value of the first matching name (or of shared when none matched) is searched back with
    // the same filter. The answer must be that first name, since reverse look-up returns the first
    // match in file order. With no match at all it must be absent.
    const std::optional<QString> first =
        expected.isEmpty() ? ABSENT : std::optional<QString>(expected.first());
    QCOMPARE(parser.reverse_option_lookup(
                 "big", parser.get_config("big", expected.value(0, "shared")).value(), filter),
             first);
}

// A pattern that does not compile raises InvalidPatternError from both the listing and the reverse
// look-up, and logs an ERROR line naming the pattern.
void TestModuleConfigParser::invalid_filter_is_an_invalid_pattern() {
    const ModuleConfigParser parser = parser_of("[s]\na = 1\n");
    test::LogCapture log(LOG_ERROR);
    QVERIFY_EXCEPTION_THROWN(parser.options("s", QString("a(")), InvalidPatternError);
    QVERIFY_EXCEPTION_THROWN(parser.reverse_option_lookup("s", "1", QString("[")), InvalidPatternError);
    QVERIFY(log.messages().contains("ERROR:Invalid regex 'a('"));
}

// Reverse look-up returns the first option, in file order, whose interpolated value exactly equals
// the given text. The filter restricts which names are considered, and DEFAULT options are
// searched too.
void TestModuleConfigParser::reverse_lookup_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<std::optional<QString>>("expected");
    // alias also holds Pager but fails the filter. module2_name comes before module1_name in the
    // text, so it is found first.
    QTest::newRow("first in file order") << "Pager"
                                         << "module[0-9]{1,3}_name" << value("module2_name");
    QTest::newRow("filter skips earlier match") << "Pager"
                                                << "module1_" << value("module1_name");
    QTest::newRow("without filter") << "Pager" << QString() << value("alias");
    // module3_name is written 50%%. Its interpolated value 50% is what gets compared.
    QTest::newRow("interpolated value compared") << "50%" << QString() << value("module3_name");
    QTest::newRow("exact comparison") << "pager" << QString() << ABSENT;
    QTest::newRow("DEFAULT option found") << "dflt" << QString() << value("fallback");
    QTest::newRow("broken value matches nothing") << "x%" << QString() << ABSENT;
    QTest::newRow("no such value") << "Other" << QString() << ABSENT;
}

void TestModuleConfigParser::reverse_lookup() {
    QFETCH(QString, value);
    QFETCH(QString, filter);
    QFETCH(std::optional<QString>, expected);
    const ModuleConfigParser parser =
        parser_of("[DEFAULT]\nfallback = dflt\n"
                  "[modules]\nalias = Pager\nmodule2_name = Pager\nmodule1_name = Pager\n"
                  "module3_name = 50%%\nbroken = x%\n");
    const std::optional<QString> re_filter = filter.isEmpty() ? std::nullopt : std::optional<QString>(filter);
    QCOMPARE(parser.reverse_option_lookup("modules", value, re_filter), expected);
}

// The integer picks which call the test makes on a section that does not exist.
void TestModuleConfigParser::missing_section_data() {
    QTest::addColumn<int>("operation");
    QTest::newRow("options") << 0;
    QTest::newRow("options with values") << 1;
    QTest::newRow("reverse look-up") << 2;
    QTest::newRow("get_config") << 3;
}

// Listings and reverse look-up report the missing section. get_config reports the option missing
// from that section instead.
void TestModuleConfigParser::missing_section() {
    QFETCH(int, operation);
    const ModuleConfigParser parser = parser_of("[present]\na = 1\n");
    const QString message = message_of([&] {
        switch (operation) {
        case 0:
            parser.options("absent");
            break;
        case 1:
            parser.options("absent", std::nullopt, true);
            break;
        case 2:
            parser.reverse_option_lookup("absent", "1");
            break;
        default:
            parser.get_config("absent", "a");
        }
    });
    QCOMPARE(message,
             operation == 3 ? QString("no option 'a' in section [absent]") : QString("No section: 'absent'"));
}

// A found value is logged at DEBUG, naming the section it came from, including a variant section.
// The value is quoted in single quotes, or in double quotes with backslashes doubled when it holds
// a single quote. A default is logged with "(default)", except the defaults "" and "0", which log
// nothing. A missing option that is not required logs at TRACE.
void TestModuleConfigParser::lookup_log_lines_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<std::optional<QString>>("default_value");
    QTest::addColumn<bool>("must_find");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("found") << "cmd" << ABSENT << true << value("AT+X?")
                           << QStringList({"DEBUG:read section [s] option cmd is 'AT+X?'"});
    QTest::newRow("value in quoted form")
        << "quote" << ABSENT << true << value("it's\\r")
        << QStringList({"DEBUG:read section [s] option quote is \"it's\\\\r\""});
    QTest::newRow("found from variant") << "var" << value("x") << true << value("v")
                                        << QStringList({"DEBUG:read section [s.TX2] option var is 'v'"});
    QTest::newRow("found ignores default") << "cmd" << value("x") << true << value("AT+X?")
                                           << QStringList({"DEBUG:read section [s] option cmd is 'AT+X?'"});
    QTest::newRow("default") << "none" << value("200") << true << value("200")
                             << QStringList({"DEBUG:read section [s] option none is '200' (default)"});
    QTest::newRow("empty default not logged") << "none" << value("") << true << value("") << QStringList();
    QTest::newRow("zero default not logged") << "none" << value("0") << true << value("0") << QStringList();
    QTest::newRow("missing, not required")
        << "none" << ABSENT << false << ABSENT << QStringList({"TRACE:no option 'none' in section [s]"});
    // A value broken by % is treated as missing, so the default is returned and logged as one.
    QTest::newRow("broken percent with default")
        << "pct" << value("d") << true << value("d")
        << QStringList({"DEBUG:read section [s] option pct is 'd' (default)"});
}

void TestModuleConfigParser::lookup_log_lines() {
    QFETCH(QString, item);
    QFETCH(std::optional<QString>, default_value);
    QFETCH(bool, must_find);
    QFETCH(std::optional<QString>, expected);
    QFETCH(QStringList, log);
    // Values come back as written: escapes are decoded by whoever needs them decoded.
    ModuleConfigParser parser = parser_of("[s]\ncmd = AT+X?\nquote = it's\\r\npct = 9%\n[s.TX2]\nvar = v\n");
    parser.device_variant = QString("TX2");
    test::LogCapture capture(LOG_TRACE);
    QCOMPARE(parser.get_config("s", item, default_value, must_find), expected);
    QCOMPARE(capture.messages(), log);
}

// Each capture lives in its own block, so it sees only the lines logged in that block.
void TestModuleConfigParser::listing_log_lines() {
    ModuleConfigParser parser = parser_of("[s]\na = 1\nb = 2\n[s.TX2]\nc = 3\n");
    {
        test::LogCapture capture(LOG_TRACE);
        // With must_find left at its default, a missing option throws and the TRACE line says so.
        QVERIFY_EXCEPTION_THROWN(parser.get_config("s", "none"), ModuleConfigError);
        QCOMPARE(capture.messages(),
                 QStringList({"TRACE:no option 'none' in section [s], raising exception"}));
    }
    {
        test::LogCapture capture(LOG_TRACE);
        QCOMPARE(parser.options("s", QString("a")), QStringList({"a"}));
        // The total counts every option read from the section, not those the filter kept: filter
        // "a" keeps one name while the line says 2.
        QCOMPARE(capture.messages(), QStringList({"TRACE:read a total of 2 options from section [s]"}));
    }
    parser.device_variant = QString("TX2");
    test::LogCapture capture(LOG_TRACE);
    QCOMPARE(parser.options("s"), QStringList({"c", "a", "b"}));
    // With a variant, its section's count is logged first. The total of 3 is that one plus the two
    // common options.
    QCOMPARE(capture.messages(), QStringList({"TRACE:read 1 options from section_dv [s.TX2]",
                                              "TRACE:read a total of 3 options from section [s]"}));
}

// The error column is the expected "file:line:" start of the message. An empty error means the
// file must read successfully.
void TestModuleConfigParser::malformed_files_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");
    QTest::newRow("binary garbage") << "garbage.ini"
                                    << "garbage.ini:1:";
    QTest::newRow("unterminated section") << "unterminated_section.ini"
                                          << "unterminated_section.ini:3:";
    QTest::newRow("option outside a section") << "option_outside.ini"
                                              << "option_outside.ini:2:";
    QTest::newRow("nuls inside a value") << "nuls.ini" << QString();
    QTest::newRow("self-referencing interpolation") << "self_reference.ini" << QString();
}

void TestModuleConfigParser::malformed_files() {
    QFETCH(QString, file);
    QFETCH(QString, error);
    const QString path = test::fixture_path("ini/" + file);
    ModuleConfigParser parser;
    if (!error.isEmpty()) {
        const QString message = message_of([&] { parser.read({path}); });
        // The path minus the file name is the directory, so the message must start with the full
        // path and line. A failed read must leave no sections behind.
        QVERIFY2(message.startsWith(path.left(path.size() - file.size()) + error), qPrintable(message));
        QVERIFY(parser.sections().isEmpty());
        return;
    }
    QCOMPARE(parser.read({path}), QStringList({path}));
    if (file == "nuls.ini") {
        // The literal is split after the two NULs so that "\0" followed by "2" is not read as one
        // octal escape. The explicit length 8 keeps the NULs that would otherwise end a C string.
        QCOMPARE(parser.get_config("s", "a"), value(QString::fromLatin1("1\0\0"
                                                                        "2\n\0\0\0",
                                                                        8)));
    } else {
        // Value a is missing and b does not exist, yet d reads normally, so a broken value does
        // not spoil the rest of the section.
        QCOMPARE(parser.get_config("s", "a", value("none")), value("none"));
        QCOMPARE(parser.get_config("s", "b", std::nullopt, false), ABSENT);
        QCOMPARE(parser.get_config("s", "d"), value("fine"));
    }
}

void TestModuleConfigParser::huge_line_is_read() {
    const QString path = QDir(test::scratch_dir()).filePath("huge.ini");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[s]\nbig = ");
    file.write(QByteArray(1024 * 1024, 'y'));
    file.write("\nafter = 1\n");
    file.write(QByteArray(1024 * 1024, 'z'));
    file.close();
    ModuleConfigParser parser;
    const QString message = message_of([&] { parser.read({path}); });
    // Only the first 200 characters are printed on failure, so a message holding the whole line
    // cannot flood the output.
    QVERIFY2(message.startsWith(path + ":4: line is neither"), qPrintable(message.left(200)));
    // The excerpt of the line is short, whatever the line's length.
    QVERIFY(message.size() < path.size() + 200);

    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[s]\nbig = ");
    file.write(QByteArray(1024 * 1024, 'y'));
    file.write("\nafter = 1\n");
    file.close();
    QCOMPARE(parser.read({path}).size(), 1);
    // The 1 MiB value comes back whole: 1024 × 1024 = 1048576 characters.
    QCOMPARE(parser.get_config("s", "big")->size(), 1024 * 1024);
    QCOMPARE(parser.get_config("s", "after"), value("1"));
}

// A file is read by its own size: asking the I/O layer for the size limit would make it reserve a buffer
// of the limit (64 MiB) for every file.
void TestModuleConfigParser::small_file_is_read_without_a_large_buffer() {
#if !defined(__SANITIZE_ADDRESS__)
    // The hooks exist only under the address sanitizer, so other builds skip the test.
    QSKIP("allocation sizes are observed through the address sanitizer of the test build");
#else
    const QString path = QDir(test::scratch_dir()).filePath("small.ini");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[s]\na = 1\n");
    file.close();
    // static installs the hooks once per process, even if the test runs more than once. The code
    // treats a nonzero result as success.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    QVERIFY(installed);
    ModuleConfigParser parser;
    // Reset before watching starts, and watching stops right after the read, so only the read's
    // allocations are measured.
    largest_allocation = 0;
    watching_allocations = true;
    const QStringList read = parser.read({path});
    watching_allocations = false;
    QCOMPARE(read, QStringList{path});
    QCOMPARE(parser.get_config("s", "a"), value("1"));
    // A 10-byte file must not cause any allocation of 1 MiB or more.
    QVERIFY2(largest_allocation.load() < 1024 * 1024, qPrintable(QString::number(largest_allocation.load())));
#endif
}

void TestModuleConfigParser::random_bytes_never_crash() {
    // Deterministic noise shaped like definition text: brackets, separators, percent signs, line breaks,
    // blanks, NULs and arbitrary bytes. Each text must be read or refused with ModuleConfigError.
    const char alphabet[] = "[]=:%()s#; \t\n\r\\abcAB0\x00\xff\xc3\xa9";
    // A fixed seed gives the same 300 texts on every run. The linear congruential step uses the
    // high bits (>> 16), because the low bits of such a generator repeat with short periods.
    quint32 state = 12345;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    int read_ok = 0;
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes;
        // Each text is 0 to 399 bytes long.
        const int size = int(next() % 400);
        for (int i = 0; i < size; ++i) {
            // sizeof minus one leaves out only the terminator that the literal adds. The embedded
            // \x00 can still be chosen.
            bytes.append(alphabet[next() % (sizeof(alphabet) - 1)]);
        }
        ModuleConfigParser parser;
        try {
            // The [start] header puts the noise inside a section, so option lines can be accepted
            // instead of always failing as options outside any section.
            parser.read_string("[start]\n" + QString::fromUtf8(bytes), "noise.ini");
            // read_ok is counted before the look-ups. A ModuleConfigError thrown by a look-up
            // would count that round a second time, as refused, and break the total of 300.
            ++read_ok;
            for (const QString& section : parser.sections()) {
                for (const QString& name : parser.options(section)) {
                    // The empty default keeps broken values from throwing. The results are
                    // ignored, since only a crash or a stray exception matters.
                    parser.get_config(section, name, value(""));
                    parser.reverse_option_lookup(section, name, QString("a"));
                }
            }
        } catch (const ModuleConfigError&) {
            ++refused;
        }
    }
    QCOMPARE(read_ok + refused, 300);
    // The noise must exercise both outcomes, or it tests nothing.
    QVERIFY(read_ok > 0);
    QVERIFY(refused > 0);
}

// The macro supplies main with a non-GUI application object. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestModuleConfigParser)
#include "tst_module_configparser.moc"
