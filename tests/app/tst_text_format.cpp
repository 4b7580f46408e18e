// Quoted form of texts and the filling of replacement fields.
#include "app/errors.h"
#include "app/text_format.h"

#include <QtTest>

#include <limits>

using namespace mirelo;

// Table-driven checks of quoted(), format() and format_fields(): each *_data slot adds rows, and
// the slot of the same name without _data fetches one row at a time and checks it.
class TestTextFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void quoted_form_data();
    void quoted_form();
    void quoted_bytes_are_latin1();
    void fields_data();
    void fields();
    void bad_patterns_data();
    void bad_patterns();
    void named_fields_and_unknown_names();
    void edge_values_data();
    void edge_values();
};

// The rows fix the quoting rules. Single quotes are used unless the text holds only single quotes.
// Backslash and the named control characters take their escapes, the other non-printable code
// points up to 0xff become \xNN, and characters beyond Latin-1 are kept as they are.
void TestTextFormat::quoted_form_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "AT" << "'AT'";
    QTest::newRow("carriage return") << "AT\r" << "'AT\\r'";
    QTest::newRow("line feed and tab") << "a\n\tb" << "'a\\n\\tb'";
    QTest::newRow("backslash") << "a\\b" << "'a\\\\b'";
    QTest::newRow("empty") << "" << "''";
    // With only a single quote inside, the delimiters switch to double quotes and nothing is
    // escaped. With both kinds of quote, two rows down, single quotes stay and the inner single
    // quote gets a backslash.
    QTest::newRow("single quote only") << "it's" << "\"it's\"";
    QTest::newRow("double quote only") << "say \"hi\"" << "'say \"hi\"'";
    QTest::newRow("both quotes") << "'\"" << "'\\'\"'";
    // fromLatin1 with an explicit length of 2 keeps the leading NUL, where a plain C string would
    // end.
    QTest::newRow("nul and escape") << QString::fromLatin1("\x00\x1b", 2) << "'\\x00\\x1b'";
    QTest::newRow("delete and latin-1 controls") << QString(QChar(0x7f)) + QChar(0x85) + QChar(0xa0) << "'\\x7f\\x85\\xa0'";
    QTest::newRow("soft hyphen") << QString(QChar(0xad)) << "'\\xad'";
    // Printable Latin-1 letters pass through unescaped, unlike the non-printable code points in
    // the rows above.
    QTest::newRow("printable latin-1") << QString(QChar(0xe9)) + QChar(0xff) << QString("'") + QChar(0xe9) + QChar(0xff) + "'";
    QTest::newRow("beyond latin-1 as is") << QString(QChar(0x20ac)) << QString("'") + QChar(0x20ac) + "'";
}

void TestTextFormat::quoted_form() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(quoted(text), expected);
}

void TestTextFormat::quoted_bytes_are_latin1() {
    // The QByteArray overload reads each byte as Latin-1, so the 0xff byte shows as its printable
    // character and is not escaped.
    QCOMPARE(quoted(QByteArray("OK\r\xff", 4)), QString("'OK\\r") + QChar(0xff) + "'");
    // quoted_list writes a null QString as None and quotes each other element by the same rule as
    // quoted(), so "b'" takes double quotes.
    QCOMPARE(quoted_list({"a", QString(), "b'"}), QString("['a', None, \"b'\"]"));
}

// Every row is filled from the same four arguments, so field {0} is 42, {1} is "abc", {2} is -7
// and {3} is 2.5.
void TestTextFormat::fields_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    // The arguments are always: 42, "abc", -7, 2.5
    QTest::newRow("automatic") << "{} {} {} {}" << "42 abc -7 2.5";
    QTest::newRow("numbered") << "{1}{0}{1}" << "abc42abc";
    QTest::newRow("braces") << "{{{}}}" << "{42}";
    // The width in #06x counts the 0x prefix, so 42 becomes 0x002a with two zeros added. Without
    // #, x and X differ only in letter case.
    QTest::newRow("hex") << "{0:x} {0:X} {0:#x} {0:#06x}" << "2a 2A 0x2a 0x002a";
    QTest::newRow("mask trace") << "mask:{0:#08x}" << "mask:0x00002a";
    QTest::newRow("binary and octal") << "{0:b} {0:o} {0:#b}" << "101010 52 0b101010";
    // Zero padding puts the sign first and counts it in the width: -7 with 04d becomes -007.
    QTest::newRow("zero padded") << "{0:04d} {2:04d}" << "0042 -007";
    QTest::newRow("align int") << "[{0:<5}][{0:>5}][{0:^6}]" << "[42   ][   42][  42  ]";
    // The '=' alignment puts the fill between the sign and the digits, so -7 in width 6 gives
    // -****7. '+' always shows the sign, and ' ' puts a space before a positive number.
    QTest::newRow("fill and equals") << "[{2:*=6}][{0:+}][{0: }]" << "[-****7][+42][ 42]";
    // A text is left-aligned by default, and a number right-aligned as in the row before.
    // Precision cuts a text to its first two characters, with or without the s type.
    QTest::newRow("text width and precision") << "[{1:5}][{1:>5}][{1:.2}][{1:.2s}]" << "[abc  ][  abc][ab][ab]";
    QTest::newRow("text centred with fill") << "[{1:_^7}]" << "[__abc__]";
    QTest::newRow("float") << "{3} {3:.3f} {3:08.2f}" << "2.5 2.500 00002.50";
    // 42 has no thousands to group, so the ',' option leaves it as it is.
    QTest::newRow("thousands") << "{0:,}" << "42";
}

void TestTextFormat::fields() {
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(format(pattern, 42, QStringLiteral("abc"), -7, 2.5), expected);
}

void TestTextFormat::bad_patterns_data() {
    QTest::addColumn<QString>("pattern");
    QTest::newRow("lone open brace") << "a{";
    QTest::newRow("lone close brace") << "a}b";
    QTest::newRow("hex of a text") << "{1:x}";
    QTest::newRow("sign on a text") << "{1:+}";
    QTest::newRow("precision on an int") << "{0:.2}";
    QTest::newRow("junk after type") << "{0:dd}";
    QTest::newRow("missing argument") << "{4}";
}

void TestTextFormat::bad_patterns() {
    QFETCH(QString, pattern);
    // Only 42 and "abc" are passed here, so {4} names an argument that is not there. Every row
    // must throw MireloError.
    QVERIFY_EXCEPTION_THROWN(format(pattern, 42, QStringLiteral("abc")), MireloError);
}

void TestTextFormat::named_fields_and_unknown_names() {
    // The lookup stands in for named arguments: it returns a FormatArg for the two known names and
    // nullopt for any other.
    const auto lookup = [](const QString& name) -> std::optional<FormatArg> {
        if (name == "index") {
            return FormatArg(10);
        }
        if (name == "data") {
            return FormatArg(QStringLiteral("on,5"));
        }
        return std::nullopt;
    };
    // Named fields take the same format specs as numbered ones: 10 with 03d gives 010, and with
    // 02X, on the next line, it gives 0A.
    QCOMPARE(format_fields("AT+C{index:03d}={data}\r", lookup), QString("AT+C010=on,5\r"));
    QCOMPARE(format_fields("R{index:02X}", lookup), QString("R0A"));
    try {
        // The lookup returns nullopt for 'idx', which must surface as KeyError whose message is
        // the name in quoted form. If no exception is thrown, QFAIL ends the test.
        format_fields("AT+{idx}", lookup);
        QFAIL("an unknown field name must fail");
    } catch (const KeyError& e) {
        QCOMPARE(e.message(), QString("'idx'"));
    }
}

void TestTextFormat::edge_values_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("pattern");
    // A null text: the pattern must be refused with ValueError.
    QTest::addColumn<QString>("expected");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("negative infinity") << QVariant(-inf) << "{}"
                                       << "-inf";
    QTest::newRow("negative infinity with width") << QVariant(-inf) << "{:>5}"
                                                  << " -inf";
    QTest::newRow("infinity") << QVariant(inf) << "{}"
                              << "inf";
    QTest::newRow("character") << QVariant(65LL) << "{:c}"
                               << "A";
    // A code point above U+FFFF becomes a surrogate pair in QString, so fromUcs4 builds the
    // two-unit string that is expected.
    QTest::newRow("character above U+FFFF")
        << QVariant(0x1F600LL) << "{:c}" << QString::fromUcs4(U"\U0001F600");
    QTest::newRow("last code point") << QVariant(0x10FFFFLL) << "{:c}" << QString::fromUcs4(U"\U0010FFFF");
    // QString() is null, which edge_values reads as "must throw". An empty "" would instead expect
    // empty output.
    QTest::newRow("beyond the last code point") << QVariant(0x110000LL) << "{:c}" << QString();
    QTest::newRow("negative code point") << QVariant(-65LL) << "{:c}" << QString();
    // Width 1024 is still accepted and gives a right-aligned 7 with 1023 spaces before it. The
    // widths and precisions in the millions, in the rows below, must be refused.
    QTest::newRow("width at the limit") << QVariant(7LL) << "{:1024}" << QString(1023, ' ') + "7";
    QTest::newRow("width in the millions") << QVariant(7LL) << "{:99999999}" << QString();
    // A width too large even for a 32-bit int must also be refused with ValueError.
    QTest::newRow("width beyond a whole number") << QVariant(7LL) << "{:99999999999}" << QString();
    QTest::newRow("text precision in the millions") << QVariant("abc") << "{:.99999999}" << QString();
    QTest::newRow("float precision in the millions") << QVariant(2.5) << "{:.99999999f}" << QString();
}

void TestTextFormat::edge_values() {
    QFETCH(QVariant, value);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    // The FormatArg constructor is chosen by the QVariant's type: double, long long, or otherwise
    // text. QVariant("abc") holds a QString, so it takes the text branch.
    const FormatArg arg = value.type() == QVariant::Double     ? FormatArg(value.toDouble())
                          : value.type() == QVariant::LongLong ? FormatArg(value.toLongLong())
                                                               : FormatArg(value.toString());
    // A null expected string marks a row that must throw ValueError. Any other string, empty
    // included, is compared with the output.
    if (expected.isNull()) {
        QVERIFY_EXCEPTION_THROWN(format(pattern, arg), ValueError);
    } else {
        QCOMPARE(format(pattern, arg), expected);
    }
}

// QTEST_APPLESS_MAIN runs the tests without creating any application object.
QTEST_APPLESS_MAIN(TestTextFormat)
#include "tst_text_format.moc"
