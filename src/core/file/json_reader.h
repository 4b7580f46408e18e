// A strict reader of JSON text in UTF-8, for saved configurations: it builds a light tree of plain values
// straight from the bytes, much faster than a general document class, and refuses anything that is not
// exactly one well-formed value (bad UTF-8, lone surrogates, bad escapes, duplicate keys, deep nesting).
#pragma once

#include "app/errors.h"

#include <QByteArray>
#include <QLatin1String>
#include <QString>

#include <vector>

namespace mirelo {

// Bytes that are not one well-formed JSON value; the offset is where the reader stopped.
class JsonSyntaxError : public MireloError {
public:
    JsonSyntaxError(qint64 offset, const QString& why);
    const char* type_name() const override { return "JsonSyntaxError"; }
    qint64 offset() const { return offset_; }
    const QString& why() const { return why_; }

private:
    qint64 offset_;
    QString why_;
};

struct JsonMember;

// One value of the tree. Objects keep their members in the order of the text.
class JsonValue {
public:
    enum class Type : unsigned char { Null, Bool, Number, String, Array, Object };

    JsonValue() = default;

    Type type() const { return type_; }
    bool is_null() const { return type_ == Type::Null; }
    bool is_bool() const { return type_ == Type::Bool; }
    bool is_number() const { return type_ == Type::Number; }
    bool is_string() const { return type_ == Type::String; }
    bool is_array() const { return type_ == Type::Array; }
    bool is_object() const { return type_ == Type::Object; }

    bool boolean() const { return boolean_; }
    double number() const { return number_; }
    // Empty unless a string.
    const QString& string() const { return string_; }
    // Empty unless an array.
    const std::vector<JsonValue>& elements() const { return elements_; }
    // Empty unless an object.
    const std::vector<JsonMember>& members() const { return members_; }

    // The member of an object with this key, or null. `hint` is where the search starts and is left just
    // past the member found, so that reading the members in the order they were written costs one
    // comparison each.
    const JsonValue* find(QLatin1String key, std::size_t* hint = nullptr) const;

    // Values made by other readers that hand their results to the same consumers.
    static JsonValue of_bool(bool value);
    static JsonValue of_number(double value);
    static JsonValue of_string(QString value);
    static JsonValue of_array(std::vector<JsonValue> elements);
    static JsonValue of_object(std::vector<JsonMember> members);

private:
    friend class JsonReader;

    Type type_ = Type::Null;
    bool boolean_ = false;
    double number_ = 0;
    QString string_;
    std::vector<JsonValue> elements_;
    std::vector<JsonMember> members_;
};

struct JsonMember {
    QString key;
    JsonValue value;
};

// The deepest nesting of arrays and objects that is read.
inline constexpr int JSON_MAX_DEPTH = 1024;

// Reads the bytes as one JSON value with nothing but white space around it (a leading byte order mark is
// skipped). Throws JsonSyntaxError.
JsonValue read_json(const QByteArray& bytes);

} // namespace mirelo
