// The strict JSON reader under saved configurations: well-formed values come out exactly (escapes,
// surrogate pairs, numbers at the edges, nesting up to the limit); everything a lenient or careless reader
// would let through is refused with the offset where reading stopped.
#include "file/json_reader.h"

#include <QtTest>

#include <cmath>

using namespace mirelo;

namespace {

// A canonical text of the tree: strings with every code unit outside printable ASCII as \uXXXX, numbers
// with all their digits, object members in the order read.
QString render(const JsonValue& v) {
    // Builds the text bottom-up, calling itself for each element and member value, so the expected
    // strings in the data rows are this canonical form and not the input bytes. Keys are written
    // bare, without quotes or escapes, which is why the row with an empty key expects ":{}".
    switch (v.type()) {
    case JsonValue::Type::Null:
        return QStringLiteral("null");
    case JsonValue::Type::Bool:
        return v.boolean() ? QStringLiteral("true") : QStringLiteral("false");
    case JsonValue::Type::Number:
        // Zero is split into sign and magnitude so both zeros print in one way: the sign comes
        // from signbit and the magnitude is printed as 0.0, so -0 gives "-" + "0" = "-0" and 0
        // gives "0". Other values use 'g' with 17 significant digits, enough to keep distinct
        // doubles distinct, e.g. 1e308 prints as "1e+308".
        return (std::signbit(v.number()) && v.number() == 0 ? QStringLiteral("-") : QString()) +
               QString::number(std::fabs(v.number()) == 0 ? 0.0 : v.number(), 'g', 17);
    case JsonValue::Type::String: {
        QString out = QStringLiteral("\"");
        for (const QChar c : v.string()) {
            // Only code units 0x20 through 0x7e stay as they are. Quote and backslash therefore
            // appear raw, as the simple-escapes row expects, while every control or non-ASCII unit
            // becomes an escape. QChar is one UTF-16 unit, so a character beyond 0xFFFF yields two
            // escapes, as the surrogate-pair rows expect.
            if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
                out += c;
            } else {
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            }
        }
        return out + QLatin1Char('"');
    }
    case JsonValue::Type::Array: {
        QStringList parts;
        for (const JsonValue& e : v.elements()) {
            parts << render(e);
        }
        return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case JsonValue::Type::Object: {
        QStringList parts;
        for (const JsonMember& m : v.members()) {
            parts << m.key + QLatin1Char(':') + render(m.value);
        }
        return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    }
    // Reached only if type() returns a value outside the cases above; the empty text then fails
    // any comparison.
    return QString();
}

// Depth levels of empty lists, all opened before any is closed: nested(3) is "[[[]]]", whose third
// bracket sits at offset 2.
QByteArray nested(int depth) {
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// An object of many distinct keys, so that repeated keys are looked for the way large objects are.
QByteArray many_keys(int count, const QByteArray& last) {
    QByteArray out = "{";
    for (int i = 0; i < count; ++i) {
        // Each member ends with ", ", so `last` must be a full member or the object ends in a
        // trailing comma; with last "z": -1 and count 2 the result is {"k0": 0, "k1": 1, "z": -1}.
        out += "\"k" + QByteArray::number(i) + "\": " + QByteArray::number(i) + ", ";
    }
    return out + last + "}";
}

} // namespace

class TestJsonReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void well_formed_values_are_read_exactly_data();
    void well_formed_values_are_read_exactly();
    void malformed_input_is_refused_data();
    void malformed_input_is_refused();
    void members_are_found_by_key_from_any_hint();
};

// Each row pairs raw input bytes with the render() text of the tree the reader must return.
void TestJsonReader::well_formed_values_are_read_exactly_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("tree");

    // White space before and after the single top-level value is skipped.
    QTest::newRow("plain values") << QByteArray(" [null, true, false, \"a\", 1] ")
                                  << "[null,true,false,\"a\",1]";
    // Members keep the order read, b before a, and the empty key is an ordinary key.
    QTest::newRow("object in order") << QByteArray("{\"b\": 1, \"a\": {\"c\": []}, \"\": {}}")
                                     << "{b:1,a:{c:[]},:{}}";
    QTest::newRow("white space of all kinds") << QByteArray("\t\r\n[ 1 ,\n2\t]\r\n") << "[1,2]";
    // An escaped slash reads as a plain slash, and \b, \f, \n, \r and \t become single control
    // units, which render() prints as escapes.
    QTest::newRow("all simple escapes")
        << QByteArray("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"") << "\"\"\\/\\u0008\\u000c\\u000a\\u000d\\u0009\"";
    QTest::newRow("unicode escapes of any case")
        << QByteArray("\"\\u00e9\\u00E9\\u20ac\"") << "\"\\u00e9\\u00e9\\u20ac\"";
    // An escaped NUL is an ordinary unit inside the text and does not end it; a raw NUL byte is
    // refused in the other table.
    QTest::newRow("escaped NUL") << QByteArray("\"a\\u0000b\"") << "\"a\\u0000b\"";
    QTest::newRow("escaped surrogate pair") << QByteArray("\"\\ud83d\\ude00\"") << "\"\\ud83d\\ude00\"";
    // Input UTF-8 is decoded into UTF-16 units, so a four-byte sequence becomes a surrogate pair.
    QTest::newRow("UTF-8 of two, three and four bytes")
        << QByteArray("\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"") << "\"\\u00e9\\u20ac\\ud83d\\ude00\"";
    QTest::newRow("UTF-8 after an escape") << QByteArray("\"\\n\xc3\xa9\"") << "\"\\u000a\\u00e9\"";
    // The largest code point accepted; the sequence one above it is refused among the malformed
    // rows.
    QTest::newRow("highest code point") << QByteArray("\"\xf4\x8f\xbf\xbf\"") << "\"\\udbff\\udfff\"";
    QTest::newRow("minus zero") << QByteArray("-0") << "-0";
    // Exponents take either case of e and an optional sign: 2E+2 is 200 and 25e-1 is 2.5.
    QTest::newRow("zero with fraction and exponent")
        << QByteArray("[0.5, 0e0, 2E+2, 25e-1]") << "[0.5,0,200,2.5]";
    // 999999999999999 is below 2^53 and stays exact; 1234567890123456789 is above it, so the
    // double holds the nearest representable value, which prints as 1.2345678901234568e+18.
    QTest::newRow("whole numbers past the quick path")
        << QByteArray("[999999999999999, 1234567890123456789, -2147483648]")
        << "[999999999999999,1.2345678901234568e+18,-2147483648]";
    // 1e308 is below the largest double (about 1.8e308) and is kept, while 1e400 overflows and is
    // refused.
    QTest::newRow("large but finite") << QByteArray("1e308") << "1e+308";
    // A leading UTF-8 byte order mark is skipped before the value.
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf{}") << "{}";
    // Exactly JSON_MAX_DEPTH levels are read; one more is refused with the offset of the extra
    // bracket.
    QTest::newRow("nesting at the limit")
        << nested(JSON_MAX_DEPTH)
        << QString(QString(JSON_MAX_DEPTH, QLatin1Char('[')) + QString(JSON_MAX_DEPTH, QLatin1Char(']')));
}

void TestJsonReader::well_formed_values_are_read_exactly() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, tree);
    // read_json throws JsonSyntaxError for bad input, so a throw on any of these rows fails the
    // row.
    QCOMPARE(render(read_json(bytes)), tree);
}

// Each row gives the input, a substring of why() and the exact byte offset where reading stopped.
void TestJsonReader::malformed_input_is_refused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");
    QTest::addColumn<qint64>("offset");

    // With no value the offset is where a value was looked for: 0 for empty input, and 3, the end,
    // after the three white-space bytes.
    QTest::newRow("empty") << QByteArray() << "missing" << qint64(0);
    QTest::newRow("only white space") << QByteArray("  \n") << "missing" << qint64(3);
    // Escape errors point at the letter after the backslash: in ["ab\x"] the x is at offset 5, and
    // in the apostrophe row the apostrophe is at 2.
    QTest::newRow("unknown escape") << QByteArray("[\"ab\\x\"]") << "unknown escape" << qint64(5);
    QTest::newRow("escaped apostrophe") << QByteArray("\"\\'\"") << "unknown escape" << qint64(2);
    // The short escape is reported at its first digit (3), where only three bytes remain before
    // the end; the escape with a bad digit is reported at the g itself (5).
    QTest::newRow("short unicode escape") << QByteArray("\"\\u12\"") << "\\u escape" << qint64(3);
    QTest::newRow("unicode escape not hex") << QByteArray("\"\\u12g4\"") << "\\u escape" << qint64(5);
    // Surrogate errors point at the backslash of the first escape: offset 2 after the x, offset 1
    // where the escape opens the text. A high surrogate must be followed at once by an escaped low
    // one, so a letter or a second high surrogate also fails.
    QTest::newRow("lone high surrogate") << QByteArray("\"x\\ud800\"") << "lone surrogate" << qint64(2);
    QTest::newRow("lone low surrogate") << QByteArray("\"\\udc00\"") << "lone surrogate" << qint64(1);
    QTest::newRow("high surrogate then a letter")
        << QByteArray("\"\\ud800\\u0041\"") << "lone surrogate" << qint64(1);
    QTest::newRow("two high surrogates") << QByteArray("\"\\ud800\\ud800\"") << "lone surrogate" << qint64(1);
    // UTF-8 errors point at the byte that starts the bad sequence: the 0xff at 2 here, and offset
    // 1 in the rows below even when a later byte or the end of input is what breaks it.
    QTest::newRow("invalid UTF-8 byte") << QByteArray("\"a\xff\"") << "UTF-8" << qint64(2);
    QTest::newRow("UTF-8 continuation alone") << QByteArray("\"\x80\"") << "UTF-8" << qint64(1);
    // Overlong forms encode a value a shorter sequence could hold and are refused like any other
    // bad sequence.
    QTest::newRow("overlong UTF-8") << QByteArray("\"\xc0\xaf\"") << "UTF-8" << qint64(1);
    QTest::newRow("overlong UTF-8 of three bytes") << QByteArray("\"\xe0\x80\xaf\"") << "UTF-8" << qint64(1);
    QTest::newRow("UTF-8 of a surrogate") << QByteArray("\"\xed\xa0\x80\"") << "UTF-8" << qint64(1);
    QTest::newRow("UTF-8 past the last code point")
        << QByteArray("\"\xf4\x90\x80\x80\"") << "UTF-8" << qint64(1);
    QTest::newRow("UTF-8 cut short") << QByteArray("\"\xe2\x82\"") << "UTF-8" << qint64(1);
    QTest::newRow("UTF-8 cut by the end") << QByteArray("\"\xe2\x82") << "UTF-8" << qint64(1);
    // Non-ASCII bytes are allowed only inside strings; outside one they begin no value.
    QTest::newRow("UTF-8 outside a string") << QByteArray("[\xc3\xa9]") << "not a value" << qint64(1);
    // Rows holding a NUL byte pass their length, since a QByteArray built from a plain C string
    // stops at the first NUL.
    QTest::newRow("raw NUL in a string") << QByteArray("\"a\0b\"", 5) << "control character" << qint64(2);
    // Control bytes below 0x20 must be escaped inside strings, tab included.
    QTest::newRow("raw tab in a string") << QByteArray("\"a\tb\"") << "control character" << qint64(2);
    // A NUL after the value counts neither as white space nor as the end of input.
    QTest::newRow("NUL after the value") << QByteArray("[1]\0", 4) << "more after" << qint64(3);
    QTest::newRow("NUL before the value") << QByteArray("\0[1]", 4) << "not a value" << qint64(0);
    QTest::newRow("trailing garbage") << QByteArray("{} x") << "more after" << qint64(3);
    // After a complete value only white space may follow; the offset is that of the next non-space
    // byte, 4 here.
    QTest::newRow("two values") << QByteArray("[1] [2]") << "more after" << qint64(4);
    // Numbers out of range are reported at their first byte, minus sign included: 1 inside the
    // list, 0 for -1e400.
    QTest::newRow("number too large") << QByteArray("[1e400]") << "out of range" << qint64(1);
    QTest::newRow("negative number too large") << QByteArray("-1e400") << "out of range" << qint64(0);
    // The offset is that of the digit after the leading zero: 2 in [01], and 2 in -00, where the
    // first zero is at 1.
    QTest::newRow("leading zero") << QByteArray("[01]") << "leading zero" << qint64(2);
    QTest::newRow("negative leading zero") << QByteArray("-00") << "leading zero" << qint64(2);
    QTest::newRow("plus sign") << QByteArray("+1") << "not a value" << qint64(0);
    // Offsets point where a digit was expected: after the minus at 2, after the point at 2 (the
    // end), after e+ at 3.
    QTest::newRow("minus alone") << QByteArray("[-]") << "malformed number" << qint64(2);
    QTest::newRow("fraction without digits") << QByteArray("1.") << "malformed number" << qint64(2);
    QTest::newRow("fraction without whole part") << QByteArray(".5") << "not a value" << qint64(0);
    QTest::newRow("exponent without digits") << QByteArray("1e+") << "malformed number" << qint64(3);
    // 0 is a complete number, so the x at offset 1 is extra input rather than part of a number.
    QTest::newRow("hexadecimal") << QByteArray("0x10") << "more after" << qint64(1);
    QTest::newRow("NaN") << QByteArray("NaN") << "not a value" << qint64(0);
    QTest::newRow("Infinity") << QByteArray("[Infinity]") << "not a value" << qint64(1);
    // Literals are reported at the first byte that departs from true, false or null: the end at 3
    // for tru, the 1 at 3 for nul1, the capital T at 0.
    QTest::newRow("word cut short") << QByteArray("tru") << "not a value" << qint64(3);
    QTest::newRow("word misspelt") << QByteArray("nul1") << "not a value" << qint64(3);
    QTest::newRow("capitalised word") << QByteArray("True") << "not a value" << qint64(0);
    QTest::newRow("single quotes") << QByteArray("['a']") << "not a value" << qint64(1);
    // After a comma a value is required, so the closing bracket at 3 and the second comma at 6 are
    // not values.
    QTest::newRow("trailing comma in a list") << QByteArray("[1,]") << "not a value" << qint64(3);
    QTest::newRow("double comma") << QByteArray("[1, 2,, 3]") << "not a value" << qint64(6);
    // In an object a comma must be followed by a key; here the closing brace is at offset 8.
    QTest::newRow("trailing comma in an object")
        << QByteArray("{\"a\": 1,}") << "expected a key" << qint64(8);
    QTest::newRow("key without quotes") << QByteArray("{a: 1}") << "expected a key" << qint64(1);
    QTest::newRow("key not a text") << QByteArray("{1: 1}") << "expected a key" << qint64(1);
    // The offset skips the white space after the key and lands on the 1 at 5.
    QTest::newRow("missing colon") << QByteArray("{\"a\" 1}") << "colon" << qint64(5);
    QTest::newRow("missing comma") << QByteArray("[1 2]") << "comma" << qint64(3);
    // Unclosed strings, lists and objects are reported at the end of input: offsets 5, 2, 5 and 7
    // in these rows.
    QTest::newRow("unclosed string") << QByteArray("[\"abc") << "unclosed string" << qint64(5);
    QTest::newRow("unclosed escape") << QByteArray("\"\\") << "unclosed string" << qint64(2);
    QTest::newRow("unclosed list") << QByteArray("[1, 2") << "unclosed list" << qint64(5);
    QTest::newRow("unclosed object") << QByteArray("{\"a\": 1") << "unclosed object" << qint64(7);
    QTest::newRow("value missing in an object") << QByteArray("{\"a\": }") << "not a value" << qint64(6);
    // The extra bracket of nested(JSON_MAX_DEPTH + 1) sits at offset JSON_MAX_DEPTH, since offsets
    // count from 0.
    QTest::newRow("nesting past the limit")
        << nested(JSON_MAX_DEPTH + 1) << "nested too deeply" << qint64(JSON_MAX_DEPTH);
    // Each level {"a": plus a space is six bytes, so the brace of level JSON_MAX_DEPTH + 1 starts
    // at JSON_MAX_DEPTH * 6; the depth is refused before the missing closing braces are reached.
    QTest::newRow("deep objects") << QByteArray("{\"a\": ").repeated(JSON_MAX_DEPTH + 1)
                                  << "nested too deeply" << qint64(JSON_MAX_DEPTH * 6);
    QTest::newRow("repeated key") << QByteArray("{\"a\": 1, \"a\": 2}") << "the key 'a' twice" << qint64(9);
    QTest::newRow("repeated key spelt with an escape")
        << QByteArray("{\"a\": 1, \"\\u0061\": 2}") << "twice" << qint64(9);
    const QByteArray large = many_keys(40, "\"k3\": 0");
    // The expected offset is that of the last "k3", the second occurrence, which comes after forty
    // distinct keys.
    QTest::newRow("repeated key in a large object")
        << large << "the key 'k3' twice" << qint64(large.lastIndexOf("\"k3\""));
}

void TestJsonReader::malformed_input_is_refused() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);
    QFETCH(qint64, offset);
    // Accepting the input fails the row, printing the tree that was read.
    try {
        const JsonValue v = read_json(bytes);
        QFAIL(qPrintable(QStringLiteral("read as ") + render(v)));
    } catch (const JsonSyntaxError& e) {
        // why() need only contain the expected words, while the offset must match exactly.
        QVERIFY2(e.why().contains(why), qPrintable(e.why()));
        QCOMPARE(e.offset(), offset);
    }
}

void TestJsonReader::members_are_found_by_key_from_any_hint() {
    // find takes a key and an optional hint that it reads and updates; the search starts from the
    // hint and wraps, so members before the hint are still found.
    const JsonValue v = read_json("{\"a\": 1, \"b\": 2, \"c\": 3}");
    std::size_t hint = 0;
    // In order, out of order (the search wraps around) and absent.
    for (const char* key : {"a", "b", "c", "b", "a", "c", "c"}) {
        const JsonValue* found = v.find(QLatin1String(key), &hint);
        QVERIFY(found);
        // The values are 1, 2 and 3 for a, b and c, so key[0] - 'a' + 1 gives each expected
        // number.
        QCOMPARE(found->number(), double(key[0] - 'a' + 1));
    }
    QVERIFY(!v.find(QLatin1String("d"), &hint));
    // Keys are compared case-sensitively; this call passes no hint.
    QVERIFY(!v.find(QLatin1String("A")));
    // A hint past the end, as a stale one could be, still finds the member.
    hint = 99;
    QVERIFY(v.find(QLatin1String("b"), &hint));
    // b sits at index 1 and the hint becomes 2, the index after the found member, although it
    // started past the end.
    QCOMPARE(hint, std::size_t(2));
    // A value that is not an object has no members to find.
    QVERIFY(!read_json("[]").find(QLatin1String("a")));
    // A large object of distinct keys is no repetition, whichever way keys are compared.
    const JsonValue large = read_json(many_keys(40, "\"z\": -1"));
    // Forty generated keys plus z.
    QCOMPARE(int(large.members().size()), 41);
    QCOMPARE(large.find(QLatin1String("k39"))->number(), 39.0);
    QCOMPARE(large.find(QLatin1String("z"))->number(), -1.0);
}

QTEST_GUILESS_MAIN(TestJsonReader)
#include "tst_json_reader.moc"
