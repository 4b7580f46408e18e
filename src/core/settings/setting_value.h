// One value of the persistent settings: text, a byte array (window geometry and state), a member of one of
// the four setting enums, or no value (the key exists but holds nothing). Also the form in which a value is
// kept in the settings store, and the decoding of that form back into a value.
#pragma once

#include "settings_enums.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>
#include <variant>

namespace mirelo {

// The value of a key that exists but holds nothing. It differs from empty text.
struct NoValue {
    friend bool operator==(NoValue, NoValue) { return true; }
    friend bool operator!=(NoValue, NoValue) { return false; }
};

class SettingValue {
public:
    using Variant =
        std::variant<NoValue, QString, QByteArray, DeviceInterface, DeviceIpMode, DeviceReset, DeviceYesNo>;

    // No value.
    SettingValue() = default;
    SettingValue(NoValue) {}
    SettingValue(const QString& text) : value_(text) {}
    SettingValue(const char* text) : value_(QString::fromUtf8(text)) {}
    SettingValue(const QByteArray& bytes) : value_(bytes) {}
    SettingValue(DeviceInterface member) : value_(member) {}
    SettingValue(DeviceIpMode member) : value_(member) {}
    SettingValue(DeviceReset member) : value_(member) {}
    SettingValue(DeviceYesNo member) : value_(member) {}

    bool is_none() const { return std::holds_alternative<NoValue>(value_); }
    bool is_text() const { return std::holds_alternative<QString>(value_); }
    bool is_bytes() const { return std::holds_alternative<QByteArray>(value_); }
    template <typename E> bool is() const { return std::holds_alternative<E>(value_); }

    std::optional<QString> text() const;
    std::optional<QByteArray> bytes() const;
    // The member when the value is a member of enum E; members of other enums give nothing.
    template <typename E> std::optional<E> member() const {
        if (const E* held = std::get_if<E>(&value_)) {
            return *held;
        }
        return std::nullopt;
    }

    // How the value reads in a log line: text as it is, an enum member as "DeviceInterface.ETHERNET", no
    // value as "None". A byte array has no text form.
    std::optional<QString> text_form() const;

    // The form kept in the settings store. Text and byte arrays are stored as they are, so the store stays
    // readable; enum members and no value as a short marked text list.
    QVariant to_stored() const;
    // The value of a stored form, or nothing when it cannot be decoded (another program's value, a member
    // this program does not know, a type the store could not load).
    static std::optional<SettingValue> from_stored(const QVariant& stored);

    const Variant& variant() const { return value_; }

    // Values of different kinds never compare equal, members of different enums included.
    friend bool operator==(const SettingValue& a, const SettingValue& b) { return a.value_ == b.value_; }
    friend bool operator!=(const SettingValue& a, const SettingValue& b) { return !(a == b); }

private:
    Variant value_;
};

// Whether every character is an ASCII digit, letter or punctuation mark, or one of space, tab, line feed,
// carriage return, vertical tab and form feed. Only such texts are written into the log as they are.
bool is_printable_text(const QString& text);

} // namespace mirelo
