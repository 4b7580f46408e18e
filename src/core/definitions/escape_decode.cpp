/*
 * Turns the backslash escapes of a Latin-1 text into the characters they stand for, in one pass
 * from left to right. The local helpers read hex digits, check code points and raise ValueError
 * with the position of the escape's backslash. decode_unicode_escape drives them and moves its
 * index past every character an escape consumes.
 */
#include "definitions/escape_decode.h"

#include "app/errors.h"
#include "app/text_format.h"

namespace mirelo {

namespace {

// Gives the value of one hexadecimal digit in either case, or -1 for any other character, which
// read_hex treats as a missing digit.
int hex_digit(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return -1;
}

bool is_octal_digit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '7';
}

// Positions are indices into the input text, counted from 0, and point at the backslash that
// starts the escape.
[[noreturn]] void fail(int position, const QString& reason) {
    throw ValueError(format("cannot decode escape at position {}: {}", position, reason));
}

[[noreturn]] void fail_not_latin1(int position, QChar c) {
    fail(position, format("character U+{:04X} is not a Latin-1 character", int(c.unicode())));
}

// Reads exactly `digits` hexadecimal digits after position `start`; fails when fewer are there.
char32_t read_hex(const QString& text, int start, int digits, int escape_position, const char* what) {
    // Up to 8 digits fit, since 0xFFFFFFFF still fits a char32_t; the range is checked afterwards
    // by append_code_point.
    char32_t value = 0;
    for (int i = 0; i < digits; ++i) {
        // Running past the end counts as a non-digit, so "\x4" at the end of the text fails as
        // truncated instead of reading beyond it.
        const int digit = start + i < text.size() ? hex_digit(text.at(start + i)) : -1;
        if (digit < 0) {
            fail(escape_position, format("truncated {} escape", what));
        }
        value = value * 16 + char32_t(digit);
    }
    return value;
}

void append_code_point(QString& out, char32_t code, int escape_position) {
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        fail(escape_position, format("U+{:X} is not a valid character", qlonglong(code)));
    }
    // Code points above U+FFFF take two UTF-16 units.
    if (QChar::requiresSurrogates(code)) {
        out += QChar(QChar::highSurrogate(code));
        out += QChar(QChar::lowSurrogate(code));
    } else {
        out += QChar(char16_t(code));
    }
}

} // namespace

QString decode_unicode_escape(const QString& text) {
    QString out;
    out.reserve(text.size());
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        // Checked before the backslash test, so a character beyond U+00FF fails wherever it stands
        // outside an escape.
        if (c.unicode() > 0xFF) {
            fail_not_latin1(i, c);
        }
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        const int start = i;
        if (i + 1 >= size) {
            fail(start, QStringLiteral("lone backslash at the end of the text"));
        }
        // i now points at the escape letter; each case leaves i on the last character it consumed,
        // and the loop's ++i moves past it.
        const QChar e = text.at(++i);
        switch (e.unicode()) {
        case '\\':
        case '\'':
        case '"':
            out += e;
            break;
        case 'a':
            out += QChar(7);
            break;
        case 'b':
            out += QChar(8);
            break;
        case 't':
            out += QChar(9);
            break;
        case 'n':
            out += QChar(10);
            break;
        case 'v':
            out += QChar(11);
            break;
        case 'f':
            out += QChar(12);
            break;
        case 'r':
            out += QChar(13);
            break;
        case '\n':
            break;
        case '\r':
            // A backslash before \r\n drops all three characters; a lone \r after a backslash is
            // kept together with the backslash.
            if (i + 1 < size && text.at(i + 1) == QLatin1Char('\n')) {
                ++i;
                break;
            }
            out += c;
            out += e;
            break;
        case 'x':
            // Two hex digits give at most 0xFF, so no range check is needed.
            out += QChar(char16_t(read_hex(text, i + 1, 2, start, "\\xXX")));
            i += 2;
            break;
        case 'u':
            append_code_point(out, read_hex(text, i + 1, 4, start, "\\uXXXX"), start);
            i += 4;
            break;
        case 'U':
            append_code_point(out, read_hex(text, i + 1, 8, start, "\\UXXXXXXXX"), start);
            i += 8;
            break;
        case 'N':
            // fail does not return, so this case never falls into default.
            fail(start, QStringLiteral("named characters (\\N{...}) are not supported"));
        default:
            if (is_octal_digit(e)) {
                int value = e.unicode() - '0';
                // Example: \101 reads 1, then 0 and 1, giving 1*64 + 0*8 + 1 = 65; at most three
                // digits are taken, so \1012 gives 65 followed by '2'.
                for (int n = 0; n < 2 && i + 1 < size && is_octal_digit(text.at(i + 1)); ++n) {
                    value = value * 8 + (text.at(++i).unicode() - '0');
                }
                out += QChar(char16_t(value));
            } else {
                // Unknown sequences stay as written.
                if (e.unicode() > 0xFF) {
                    // The escape letter skipped the check at the top of the loop, so it is checked
                    // here.
                    fail_not_latin1(i, e);
                }
                out += c;
                out += e;
            }
            break;
        }
    }
    return out;
}

} // namespace mirelo
