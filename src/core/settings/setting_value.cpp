/*
 * Converts a setting value to and from its stored QVariant form and to a log text. The visitors
 * map each variant alternative: text and bytes are stored as they are, while enum members and no
 * value become a marked string list. from_stored picks a decoder by the variant's type, and
 * decode_marked_list tries each enum in turn. is_printable_text checks characters against a fixed
 * ASCII set.
 */
#include "setting_value.h"

#include <QStringList>

namespace mirelo {

namespace {

// A stored enum member is the list (marker, enum name, member name); no value is (marker, NONE_MARK). The
// store keeps a text list apart from a text (a text holding commas is quoted in a settings file), so no
// text a user enters can be taken for one of these.
const QString STORED_MARKER = QStringLiteral("mirelo");
const QString STORED_NONE = QStringLiteral("NoValue");

// For example, a DeviceInterface member is stored as the marker, the enum's name and the member's
// name.
template <typename E> QVariant stored_member(E member) {
    return QStringList{STORED_MARKER, enum_name<E>(), member_name(member)};
}

template <typename E>
std::optional<SettingValue> decode_member(const QString& enum_text, const QString& name) {
    if (enum_text != enum_name<E>()) {
        return std::nullopt;
    }
    if (const auto member = member_from_name<E>(name)) {
        return SettingValue(*member);
    }
    return std::nullopt;
}

// Only two shapes decode: (marker, none mark) and (marker, enum, member). Any other length, or a
// first element other than the marker, gives nothing.
std::optional<SettingValue> decode_marked_list(const QStringList& list) {
    if (list.isEmpty() || list.front() != STORED_MARKER) {
        return std::nullopt;
    }
    if (list.size() == 2 && list.at(1) == STORED_NONE) {
        return SettingValue(NoValue{});
    }
    if (list.size() != 3) {
        return std::nullopt;
    }
    const QString& enum_text = list.at(1);
    const QString& name = list.at(2);
    // Each decode_member gives nothing unless the enum name matches, so at most one enum can
    // succeed. A known enum name with an unknown member name falls through to nothing.
    if (auto v = decode_member<DeviceInterface>(enum_text, name)) {
        return v;
    }
    if (auto v = decode_member<DeviceIpMode>(enum_text, name)) {
        return v;
    }
    if (auto v = decode_member<DeviceReset>(enum_text, name)) {
        return v;
    }
    return decode_member<DeviceYesNo>(enum_text, name);
}

bool is_printable_char(QChar c) {
    const ushort u = c.unicode();
    // 0x21 to 0x7e is printable ASCII without the space, which is accepted just below.
    if (u >= 0x21 && u <= 0x7e) { // digits, letters and punctuation
        return true;
    }
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\v' || u == '\f';
}

struct TextFormVisitor {
    // The log reads a key without a value as "None", unlike empty text, which stays empty.
    std::optional<QString> operator()(NoValue) const { return QStringLiteral("None"); }
    std::optional<QString> operator()(const QString& text) const { return text; }
    std::optional<QString> operator()(const QByteArray&) const { return std::nullopt; }
    template <typename E> std::optional<QString> operator()(E member) const {
        return enum_name<E>() + QLatin1Char('.') + member_name(member);
    }
};

struct StoredFormVisitor {
    QVariant operator()(NoValue) const { return QStringList{STORED_MARKER, STORED_NONE}; }
    QVariant operator()(const QString& text) const { return text; }
    QVariant operator()(const QByteArray& bytes) const { return bytes; }
    template <typename E> QVariant operator()(E member) const { return stored_member(member); }
};

} // namespace

std::optional<QString> SettingValue::text() const {
    if (const QString* held = std::get_if<QString>(&value_)) {
        return *held;
    }
    return std::nullopt;
}

std::optional<QByteArray> SettingValue::bytes() const {
    if (const QByteArray* held = std::get_if<QByteArray>(&value_)) {
        return *held;
    }
    return std::nullopt;
}

std::optional<QString> SettingValue::text_form() const {
    return std::visit(TextFormVisitor{}, value_);
}

QVariant SettingValue::to_stored() const {
    return std::visit(StoredFormVisitor{}, value_);
}

std::optional<SettingValue> SettingValue::from_stored(const QVariant& stored) {
    // Only strings, byte arrays and string lists decode; any other stored type, such as a number,
    // gives nothing.
    switch (static_cast<QMetaType::Type>(stored.userType())) {
    case QMetaType::QString:
        return SettingValue(stored.toString());
    case QMetaType::QByteArray:
        return SettingValue(stored.toByteArray());
    case QMetaType::QStringList:
        return decode_marked_list(stored.toStringList());
    default:
        return std::nullopt;
    }
}

// Empty text has no character to reject and so counts as printable.
bool is_printable_text(const QString& text) {
    for (const QChar c : text) {
        if (!is_printable_char(c)) {
            return false;
        }
    }
    return true;
}

} // namespace mirelo
