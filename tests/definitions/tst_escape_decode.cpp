// Decoding of the backslash sequences in command templates, help texts and value lists.
#include "app/errors.h"
#include "definitions/escape_decode.h"

#include <QtTest>

using namespace mirelo;

// Each *_data slot fills a table whose rows QtTest runs one by one through the slot of the same
// name without the suffix.
class TestEscapeDecode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sequences_data();
    void sequences();
    void errors_data();
    void errors();
    void error_message_names_the_position();
};

namespace {

// Builds a string from raw UTF-16 code units, because a narrow literal converted to QString would
// stop at an embedded NUL and cannot plainly hold control or Latin-1 characters.
QString chars(std::initializer_list<int> codes) {
    QString text;
    for (int code : codes) {
        text += QChar(char16_t(code));
    }
    return text;
}

} // namespace

// The text column holds the undecoded input, so each doubled backslash in the C++ literal is one
// real backslash the decoder sees.
void TestEscapeDecode::sequences_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no escape") << "AT+X?"
                               << "AT+X?";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("carriage return at end") << "AT+X?\\r"
                                            << "AT+X?\r";
    QTest::newRow("backslash") << "a\\\\b"
                               << "a\\b";
    // The escaped backslash pair is consumed first, so the following r stays a plain letter
    // instead of becoming a carriage return.
    QTest::newRow("two backslashes then r") << "\\\\r"
                                            << "\\r";
    QTest::newRow("apostrophe") << "it\\'s"
                                << "it's";
    QTest::newRow("double quote") << "say \\\"x\\\""
                                  << "say \"x\"";
    QTest::newRow("bell to carriage return") << "\\a\\b\\t\\n\\v\\f\\r" << chars({7, 8, 9, 10, 11, 12, 13});
    QTest::newRow("one octal digit") << "\\0" << chars({0});
    QTest::newRow("two octal digits") << "\\12x" << chars({10, 'x'});
    QTest::newRow("three octal digits") << "\\101"
                                        << "A";
    // At most three octal digits are read: 101 octal is 65, which is 'A', and the fourth digit is
    // left as text.
    QTest::newRow("octal stops after three") << "\\1010"
                                             << "A0";
    // The digit 8 is not octal, so only 1 is taken, giving code 1 followed by '8'.
    QTest::newRow("octal stops at 8") << "\\18" << chars({1, '8'});
    // 0777 is 511, which is above Latin-1, yet it is accepted: the Latin-1 limit applies to the
    // raw input only, not to decoded results.
    QTest::newRow("octal above 0377") << "\\777" << chars({0777});
    QTest::newRow("hex lower") << "\\x0d"
                               << "\r";
    QTest::newRow("hex upper and more text") << "\\x41B"
                                             << "AB";
    // Exactly two hex digits are read: 0x41 gives 'A', and the 4 is kept as text.
    QTest::newRow("hex takes exactly two") << "\\x414"
                                           << "A4";
    QTest::newRow("hex high latin-1") << "\\xff" << chars({0xff});
    QTest::newRow("u four digits") << "\\u20ac" << chars({0x20ac});
    // A code point above U+FFFF decodes to a surrogate pair in the QString.
    QTest::newRow("U eight digits") << "\\U0001F600" << QString::fromUcs4(U"\U0001F600");
    QTest::newRow("U below 0x10000") << "\\U00000041"
                                     << "A";
    // A backslash followed by a line break, either LF or CRLF, is removed entirely as a line
    // continuation.
    QTest::newRow("line break removed") << "ab\\\ncd"
                                        << "abcd";
    QTest::newRow("crlf line break removed") << "ab\\\r\ncd"
                                             << "abcd";
    // Unrecognised sequences, including the escaped comma below, keep both the backslash and the
    // following character.
    QTest::newRow("unknown sequence kept") << "\\q\\d\\8\\ "
                                           << "\\q\\d\\8\\ ";
    QTest::newRow("escaped comma kept") << "a\\,b"
                                        << "a\\,b";
    QTest::newRow("latin-1 text passes") << chars({0xe9, 0xff}) << chars({0xe9, 0xff});
    QTest::newRow("nul passes") << chars({'a', 0, 'b'}) << chars({'a', 0, 'b'});
    // Decoding is a single pass, so the backslash it produces never starts a new escape.
    QTest::newRow("decoded backslash is not decoded again") << "\\\\x41"
                                                            << "\\x41";
}

void TestEscapeDecode::sequences() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(decode_unicode_escape(text), expected);
}

// The reason column is a substring that the raised error message must contain.
void TestEscapeDecode::errors_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("beyond latin-1") << chars({'a', 0x20ac}) << "not a Latin-1 character";
    // A raw character above 0xFF is rejected even when it follows a backslash.
    QTest::newRow("beyond latin-1 after backslash") << chars({'\\', 0x20ac}) << "not a Latin-1 character";
    QTest::newRow("lone backslash at end") << "AT\\"
                                           << "lone backslash";
    QTest::newRow("x without digits") << "\\x"
                                      << "truncated \\xXX";
    // The digit 4 is valid but g is not, so the escape has too few hex digits.
    QTest::newRow("x with one digit") << "\\x4g"
                                      << "truncated \\xXX";
    QTest::newRow("u with three digits") << "\\u20a"
                                         << "truncated \\uXXXX";
    QTest::newRow("U with seven digits") << "\\U0001F60"
                                         << "truncated \\UXXXXXXXX";
    // 0x110000 is past U+10FFFF, and 0xD800 is a surrogate; both are rejected as characters.
    QTest::newRow("U above the last code point") << "\\U00110000"
                                                 << "not a valid character";
    QTest::newRow("u surrogate") << "\\ud800"
                                 << "not a valid character";
    QTest::newRow("named character") << "\\N{DIGIT ONE}"
                                     << "not supported";
    QTest::newRow("N without name") << "\\N"
                                    << "not supported";
}

// QFAIL is reached only when decoding returns normally; an exception other than ValueError escapes
// the slot and fails the test.
void TestEscapeDecode::errors() {
    QFETCH(QString, text);
    QFETCH(QString, reason);
    try {
        decode_unicode_escape(text);
        QFAIL("no error raised");
    } catch (const ValueError& error) {
        QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
    }
}

// The position counts from zero at the backslash: a, b and c are 0 to 2, so the truncated \x
// starts at 3.
void TestEscapeDecode::error_message_names_the_position() {
    try {
        decode_unicode_escape(QStringLiteral("abc\\x1"));
        QFAIL("no error raised");
    } catch (const ValueError& error) {
        QVERIFY2(error.message().contains(QLatin1String("position 3")), qPrintable(error.message()));
    }
}

// Generates a main() that runs the tests with a QCoreApplication, without needing a GUI.
QTEST_GUILESS_MAIN(TestEscapeDecode)
#include "tst_escape_decode.moc"
