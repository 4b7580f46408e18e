// Text helpers shared by every layer: the quoted form of command and answer texts, and replacement
// fields ("{}", "{0}", "{index:02x}") filled with the usual format-specification mini-language. Log lines
// and messages are kept as the patterns they are quoted as and filled here.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

namespace mirelo {

// The quoted form of a text: enclosed in single quotes (double quotes when the text holds a single quote
// and no double quote), with backslash, CR, LF and TAB escaped, other non-printable characters as \xNN.
QString quoted(const QString& text);
// Bytes taken as Latin-1 text, then quoted.
QString quoted(const QByteArray& bytes);
// A list of texts as "['a', 'b']"; absent entries as None.
QString quoted_list(const QStringList& texts);

// One value for a replacement field.
class FormatArg {
public:
    using Value = std::variant<qlonglong, double, QString>;

    FormatArg(int v) : value_(qlonglong(v)) {}
    FormatArg(unsigned v) : value_(qlonglong(v)) {}
    FormatArg(long v) : value_(qlonglong(v)) {}
    FormatArg(unsigned long v) : value_(qlonglong(v)) {}
    FormatArg(long long v) : value_(qlonglong(v)) {}
    FormatArg(unsigned long long v) : value_(qlonglong(v)) {}
    FormatArg(double v) : value_(v) {}
    FormatArg(bool v) : value_(v ? QStringLiteral("True") : QStringLiteral("False")) {}
    FormatArg(const QString& v) : value_(v) {}
    FormatArg(const char* v) : value_(QString::fromUtf8(v)) {}
    FormatArg(QChar v) : value_(QString(v)) {}
    FormatArg(const QStringList& v) : value_(quoted_list(v)) {}
    template <typename T>
    FormatArg(const std::optional<T>& v) : value_(v ? FormatArg(*v).value_ : Value(QStringLiteral("None"))) {}

    const Value& value() const { return value_; }

private:
    Value value_;
};

// Formats one value by a format specification ("", "02x", ">8", ".3s", "#010b", ...). Throws ValueError
// for a specification the value's kind does not accept.
QString format_value(const FormatArg& arg, const QString& spec);

// Fills every replacement field of `pattern`. `lookup` gets the field name ("" for an automatically
// numbered field is passed as its number) and returns the value, or nothing for an unknown field, which
// throws KeyError. "{{" and "}}" stand for braces; a lone brace throws ValueError.
QString format_fields(const QString& pattern, const std::function<std::optional<FormatArg>(const QString&)>& lookup);

// Fills positional fields "{}" / "{0}" with the arguments, in the manner of the log texts.
QString format_args(const QString& pattern, const std::vector<FormatArg>& args);

template <typename... Args>
QString format(const QString& pattern, const Args&... args) {
    return format_args(pattern, std::vector<FormatArg>{FormatArg(args)...});
}

} // namespace mirelo
