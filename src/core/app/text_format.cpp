/*
 * Implements the text helpers: quoted forms of strings, byte arrays and lists, and the "{}" field
 * formatter. format_fields walks the pattern, turns doubled braces into single ones, splits each
 * field at its first colon into a name and a spec, and asks a lookup for the value. format_value
 * then formats that value by the kind it holds (integer, floating or text), using parse_spec, the
 * kind's formatter and pad. Malformed patterns and specs throw ValueError; names the lookup does
 * not know throw KeyError.
 */
#include "text_format.h"

#include "errors.h"

#include <QLocale>

#include <cmath>

namespace mirelo {

namespace {

// Control characters, DEL through U+00A0, and the soft hyphen are written as \xNN; every other
// character goes out as it is.
bool needs_hex_escape(char16_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0xad;
}

} // namespace

QString quoted(const QString& text) {
    // Uses single quotes unless the text holds a ' and no ". For example, it's gives "it's", while
    // a'b"c gives 'a\'b"c' with the single quote escaped.
    const bool use_double = text.contains(QLatin1Char('\'')) && !text.contains(QLatin1Char('"'));
    const QChar quote = use_double ? QLatin1Char('"') : QLatin1Char('\'');
    QString out;
    out.reserve(text.size() + 2);
    out += quote;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (ch == quote || c == u'\\') {
            out += QLatin1Char('\\');
            out += ch;
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\t') {
            out += QLatin1String("\\t");
        } else if (needs_hex_escape(c)) {
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        } else {
            out += ch;
        }
    }
    out += quote;
    return out;
}

// Each byte becomes the character with the same value, so bytes 0x80 to 0xA0 come out as \x80 to
// \xa0.
QString quoted(const QByteArray& bytes) {
    return quoted(QString::fromLatin1(bytes));
}

QString quoted_list(const QStringList& texts) {
    QStringList parts;
    parts.reserve(texts.size());
    for (const QString& t : texts) {
        // A null string is shown as None and an empty one as ''; for example, {"a", null} gives
        // ['a', None].
        parts << (t.isNull() ? QStringLiteral("None") : quoted(t));
    }
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}

namespace {

// One parsed spec. A width or precision of -1 means it was not given, a sign of '-' is the default
// (only negatives are signed), and a null type means the value kind's default.
struct Spec {
    QChar fill = QLatin1Char(' ');
    QChar align;          // '<', '>', '^', '=' or null for the kind's default
    QChar sign = QLatin1Char('-');
    bool alternate = false;
    bool thousands = false;
    int width = -1;
    int precision = -1;
    QChar type;
};

// Width and precision beyond this are refused: a field is a command or log text of a few dozen characters,
// and a width in the millions would make one field ask for megabytes.
constexpr int MAX_FORMAT_WIDTH = 1024;

// The decimal number at `i` (advanced past it); one beyond the limit throws ValueError naming `what`.
int bounded_number(const QString& text, int& i, const char* what) {
    int value = 0;
    // The limit is checked after each digit, so the value never passes 10249 and cannot overflow;
    // "2000" throws when it reaches 2000. With no digits the result is 0 and i is unchanged, which
    // callers detect by comparing i.
    for (; i < text.size() && text[i].isDigit(); ++i) {
        value = value * 10 + text[i].digitValue();
        if (value > MAX_FORMAT_WIDTH) {
            throw ValueError(QStringLiteral("Format %1 in '%2' exceeds %3")
                                 .arg(QLatin1String(what), text)
                                 .arg(MAX_FORMAT_WIDTH));
        }
    }
    return value;
}

bool is_align(QChar c) {
    return c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('^') || c == QLatin1Char('=');
}

Spec parse_spec(const QString& text) {
    Spec s;
    int i = 0;
    const int n = text.size();
    // The second character is tested first, so a fill character needs an align character after it.
    // "*^10" gives fill '*', centred, width 10; "<5" gives align '<' with the default space fill.
    if (n >= 2 && is_align(text[1])) {
        s.fill = text[0];
        s.align = text[1];
        i = 2;
    } else if (n >= 1 && is_align(text[0])) {
        s.align = text[0];
        i = 1;
    }
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-') || text[i] == QLatin1Char(' '))) {
        s.sign = text[i++];
    }
    if (i < n && text[i] == QLatin1Char('#')) {
        s.alternate = true;
        ++i;
    }
    // A 0 before the width means zero fill between sign and digits, but only when no align was
    // given; "08" becomes fill '0', align '=', width 8.
    if (i < n && text[i] == QLatin1Char('0')) {
        if (s.align.isNull()) {
            s.fill = QLatin1Char('0');
            s.align = QLatin1Char('=');
        }
        ++i;
    }
    int start = i;
    const int width = bounded_number(text, i, "width");
    if (i > start) {
        s.width = width;
    }
    if (i < n && text[i] == QLatin1Char(',')) {
        s.thousands = true;
        ++i;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        start = i;
        const int precision = bounded_number(text, i, "precision");
        // A dot with no digits after it is an error, unlike a missing width.
        if (i == start) {
            throw ValueError(QStringLiteral("Format specifier missing precision"));
        }
        s.precision = precision;
    }
    if (i < n) {
        s.type = text[i++];
    }
    // At most one type character may follow; "5dd" leaves a character over and is refused.
    if (i != n) {
        throw ValueError(QStringLiteral("Invalid format specifier '%1'").arg(text));
    }
    return s;
}

QString pad(const QString& sign_and_prefix, const QString& body, const Spec& s, QChar default_align) {
    const QChar align = s.align.isNull() ? default_align : s.align;
    const int length = sign_and_prefix.size() + body.size();
    if (s.width <= length) {
        return sign_and_prefix + body;
    }
    const int missing = s.width - length;
    const QString fill(missing, s.fill);
    if (align == QLatin1Char('<')) {
        return sign_and_prefix + body + fill;
    }
    if (align == QLatin1Char('^')) {
        // With odd padding the extra fill goes on the right: 5 missing gives 2 on the left and 3
        // on the right.
        const int left = missing / 2;
        return QString(left, s.fill) + sign_and_prefix + body + QString(missing - left, s.fill);
    }
    if (align == QLatin1Char('=')) {
        // '=' puts the fill between the sign or prefix and the digits: -42 with "06" gives
        // "-00042".
        return sign_and_prefix + fill + body;
    }
    return fill + sign_and_prefix + body;
}

QString group_thousands(const QString& digits) {
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        // A comma goes before each digit whose count of remaining digits is a multiple of three,
        // so "1234567" gives "1,234,567".
        if (i > 0 && (n - i) % 3 == 0) {
            out += QLatin1Char(',');
        }
        out += digits[i];
    }
    return out;
}

// With '+' non-negative values get "+", with ' ' they get a space, and the default '-' leaves them
// bare.
QString sign_text(bool negative, QChar sign) {
    if (negative) {
        return QStringLiteral("-");
    }
    if (sign == QLatin1Char('+')) {
        return QStringLiteral("+");
    }
    if (sign == QLatin1Char(' ')) {
        return QStringLiteral(" ");
    }
    return {};
}

QString format_float(double v, const Spec& s);

// The character of a code point, all of it (two UTF-16 units above U+FFFF).
QString code_point_text(qlonglong v) {
    if (v < 0 || v > 0x10FFFF) {
        throw ValueError(QStringLiteral("%c arg not in range(0x110000)"));
    }
    const char32_t code = char32_t(v);
    return QString::fromUcs4(&code, 1);
}

QString format_integer(qlonglong v, const Spec& s) {
    const char t = s.type.isNull() ? 'd' : char(s.type.toLatin1());
    // A float code applied to an integer formats it as a double, so {:.2f} of 3 gives "3.00".
    if (QByteArrayLiteral("eEfFgG%").contains(t)) {
        return format_float(double(v), s);
    }
    const bool negative = v < 0;
    // The magnitude is taken in unsigned arithmetic, so even the most negative qlonglong has one;
    // sign_text adds the sign separately.
    const qulonglong magnitude = negative ? qulonglong(0) - qulonglong(v) : qulonglong(v);
    QString digits;
    QString prefix;
    switch (t) {
    case 'd':
    case 'n':
        // 'n' is handled like 'd', with no locale grouping; the ',' flag groups digits only for
        // these two codes.
        digits = QString::number(magnitude);
        if (s.thousands) {
            digits = group_thousands(digits);
        }
        break;
    case 'x':
        digits = QString::number(magnitude, 16);
        prefix = QStringLiteral("0x");
        break;
    case 'X':
        digits = QString::number(magnitude, 16).toUpper();
        prefix = QStringLiteral("0X");
        break;
    case 'o':
        digits = QString::number(magnitude, 8);
        prefix = QStringLiteral("0o");
        break;
    case 'b':
        digits = QString::number(magnitude, 2);
        prefix = QStringLiteral("0b");
        break;
    case 'c':
        digits = code_point_text(v);
        break;
    default:
        throw ValueError(QStringLiteral("Unknown format code '%1' for object of type 'int'").arg(s.type));
    }
    // This is checked after the code switch, so an unknown code is reported before a refused
    // precision.
    if (s.precision >= 0) {
        throw ValueError(QStringLiteral("Precision not allowed in integer format specifier"));
    }
    // The base prefix appears only with '#': {:#x} of 255 gives "0xff", while {:x} gives "ff".
    const QString lead = sign_text(negative, s.sign) + (s.alternate ? prefix : QString());
    return pad(lead, digits, s, QLatin1Char('>'));
}

QString shortest_float(double v) {
    if (std::isnan(v)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(v)) {
        return v < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    }
    QString text = QString::number(v, 'g', QLocale::FloatingPointShortest);
    // A whole number gains ".0" so it still reads as a float: 3.0 gives "3.0" rather than "3".
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
        text += QLatin1String(".0");
    }
    return text;
}

QString format_float(double v, const Spec& s) {
    // signbit keeps the sign of -0.0, so {:f} of -0.0 gives "-0.000000"; a NaN is never given a
    // minus.
    const bool negative = std::signbit(v) && !std::isnan(v);
    const double magnitude = std::fabs(v);
    const int precision = s.precision >= 0 ? s.precision : 6;
    QString body;
    const char t = s.type.isNull() ? '\0' : char(s.type.toLatin1());
    switch (t) {
    case '\0':
        // With no type, a given precision means 'g' at that precision; otherwise the value takes
        // the shortest form that reads back as the same double.
        body = s.precision >= 0 ? QString::number(magnitude, 'g', precision) : shortest_float(magnitude);
        break;
    case 'f':
    case 'F':
        body = QString::number(magnitude, 'f', precision);
        break;
    case 'e':
    case 'E':
        body = QString::number(magnitude, char(t), precision);
        break;
    case 'g':
    case 'G':
        body = QString::number(magnitude, char(t), precision == 0 ? 1 : precision);
        break;
    case '%':
        // For example, {:.1%} of 0.25 gives "25.0%".
        body = QString::number(magnitude * 100.0, 'f', precision) + QLatin1Char('%');
        break;
    default:
        throw ValueError(QStringLiteral("Unknown format code '%1' for object of type 'float'").arg(s.type));
    }
    return pad(sign_text(negative, s.sign), body, s, QLatin1Char('>'));
}

QString format_text(const QString& v, const Spec& s) {
    if (!s.type.isNull() && s.type != QLatin1Char('s')) {
        throw ValueError(QStringLiteral("Unknown format code '%1' for object of type 'str'").arg(s.type));
    }
    // Text refuses '=' alignment, and this also rejects a zero flag given without an align, so
    // {:05} of a string throws here.
    if (s.align == QLatin1Char('=')) {
        throw ValueError(QStringLiteral("'=' alignment not allowed in string format specifier"));
    }
    // An explicit '-' passes because it equals the default; '+', ' ' or '#' throw.
    if (s.sign != QLatin1Char('-') || s.alternate) {
        throw ValueError(QStringLiteral("Sign not allowed in string format specifier"));
    }
    // A precision cuts the text, so {:.3} of "abcdef" gives "abc"; text is left-aligned by
    // default.
    const QString body = s.precision >= 0 ? v.left(s.precision) : v;
    return pad(QString(), body, s, QLatin1Char('<'));
}

} // namespace

QString format_value(const FormatArg& arg, const QString& spec) {
    const auto& value = arg.value();
    // An empty spec skips parsing: integers come out in plain decimal, floats in shortest form
    // with ".0" added, and text as it is.
    if (spec.isEmpty()) {
        if (const auto* i = std::get_if<qlonglong>(&value)) {
            return QString::number(*i);
        }
        if (const auto* d = std::get_if<double>(&value)) {
            return shortest_float(*d);
        }
        return std::get<QString>(value);
    }
    const Spec s = parse_spec(spec);
    if (const auto* i = std::get_if<qlonglong>(&value)) {
        return format_integer(*i, s);
    }
    if (const auto* d = std::get_if<double>(&value)) {
        return format_float(*d, s);
    }
    return format_text(std::get<QString>(value), s);
}

QString format_fields(const QString& pattern,
                      const std::function<std::optional<FormatArg>(const QString&)>& lookup) {
    QString out;
    out.reserve(pattern.size() + 16);
    int next_auto = 0;
    const int n = pattern.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        // "}}" writes one brace; any other lone '}' outside a field is an error.
        if (c == QLatin1Char('}')) {
            if (i + 1 < n && pattern[i + 1] == QLatin1Char('}')) {
                out += c;
                ++i;
                continue;
            }
            throw ValueError(QStringLiteral("Single '}' encountered in format string"));
        }
        if (c != QLatin1Char('{')) {
            out += c;
            continue;
        }
        if (i + 1 < n && pattern[i + 1] == QLatin1Char('{')) {
            out += c;
            ++i;
            continue;
        }
        // A field ends at the first '}', so a spec cannot hold braces, and a '{' in the name, as
        // in "{a{b}", is refused.
        const int close = pattern.indexOf(QLatin1Char('}'), i + 1);
        if (close < 0) {
            throw ValueError(QStringLiteral("Single '{' encountered in format string"));
        }
        const QString field = pattern.mid(i + 1, close - i - 1);
        const int colon = field.indexOf(QLatin1Char(':'));
        QString name = colon < 0 ? field : field.left(colon);
        const QString spec = colon < 0 ? QString() : field.mid(colon + 1);
        if (name.contains(QLatin1Char('{'))) {
            throw ValueError(QStringLiteral("unexpected '{' in field name"));
        }
        if (name.isEmpty()) {
            // Only empty names take the automatic counter, so "{} {1} {}" looks up 0, 1 and 1.
            name = QString::number(next_auto++);
        }
        const std::optional<FormatArg> value = lookup(name);
        if (!value) {
            throw KeyError(quoted(name));
        }
        out += format_value(*value, spec);
        i = close;
    }
    return out;
}

QString format_args(const QString& pattern, const std::vector<FormatArg>& args) {
    return format_fields(pattern, [&args](const QString& name) -> std::optional<FormatArg> {
        bool ok = false;
        const int index = name.toInt(&ok);
        // A name must be a decimal index inside the list. "x", -1 or one past the end give no
        // value, which format_fields turns into a KeyError carrying the quoted name.
        if (!ok || index < 0 || index >= int(args.size())) {
            return std::nullopt;
        }
        return args[size_t(index)];
    });
}

} // namespace mirelo
