// The four enums in which device settings are held, each member with its name (the identifier) and its
// value text (what the setup dialog shows). Generic helpers go from a member to its texts and back, and list
// the members in declaration order, which is the order of the setup dialog's radio buttons.
#pragma once

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace mirelo {

enum class DeviceInterface { SERIAL, ETHERNET };
enum class DeviceReset { YES, NO };
enum class DeviceYesNo { YES, NO };
// The role of the remote device, not of this program.
enum class DeviceIpMode { UDPCLIENT, TCPCLIENT, UDPSERVER, TCPSERVER };

template <typename E> struct SettingEnumMember {
    E member;
    const char* name;
    const char* value_text;
};

// Specialised once per enum: its name and its members in declaration order.
template <typename E> struct SettingEnum;

template <> struct SettingEnum<DeviceInterface> {
    static constexpr const char name[] = "DeviceInterface";
    static constexpr std::array<SettingEnumMember<DeviceInterface>, 2> members{{
        {DeviceInterface::SERIAL, "SERIAL", "Serial"},
        {DeviceInterface::ETHERNET, "ETHERNET", "Ethernet"},
    }};
};

template <> struct SettingEnum<DeviceReset> {
    static constexpr const char name[] = "DeviceReset";
    static constexpr std::array<SettingEnumMember<DeviceReset>, 2> members{{
        {DeviceReset::YES, "YES", "Yes"},
        {DeviceReset::NO, "NO", "No"},
    }};
};

template <> struct SettingEnum<DeviceYesNo> {
    static constexpr const char name[] = "DeviceYesNo";
    static constexpr std::array<SettingEnumMember<DeviceYesNo>, 2> members{{
        {DeviceYesNo::YES, "YES", "Yes"},
        {DeviceYesNo::NO, "NO", "No"},
    }};
};

template <> struct SettingEnum<DeviceIpMode> {
    static constexpr const char name[] = "DeviceIpMode";
    static constexpr std::array<SettingEnumMember<DeviceIpMode>, 4> members{{
        {DeviceIpMode::UDPCLIENT, "UDPCLIENT", "UDP Client"},
        {DeviceIpMode::TCPCLIENT, "TCPCLIENT", "TCP Client"},
        {DeviceIpMode::UDPSERVER, "UDPSERVER", "UDP Server"},
        {DeviceIpMode::TCPSERVER, "TCPSERVER", "TCP Server"},
    }};
};

// "DeviceInterface", ...
template <typename E> QString enum_name() {
    return QString::fromLatin1(SettingEnum<E>::name);
}

// The members of an enum in declaration order.
template <typename E> std::vector<E> enum_members() {
    std::vector<E> result;
    for (const auto& entry : SettingEnum<E>::members) {
        result.push_back(entry.member);
    }
    return result;
}

// "ETHERNET" for DeviceInterface::ETHERNET.
template <typename E> QString member_name(E member) {
    for (const auto& entry : SettingEnum<E>::members) {
        if (entry.member == member) {
            return QString::fromLatin1(entry.name);
        }
    }
    return QString();
}

// "Ethernet" for DeviceInterface::ETHERNET.
template <typename E> QString value_text(E member) {
    for (const auto& entry : SettingEnum<E>::members) {
        if (entry.member == member) {
            return QString::fromLatin1(entry.value_text);
        }
    }
    return QString();
}

// The member whose name is `name` exactly, if there is one.
template <typename E> std::optional<E> member_from_name(const QString& name) {
    for (const auto& entry : SettingEnum<E>::members) {
        if (name == QLatin1String(entry.name)) {
            return entry.member;
        }
    }
    return std::nullopt;
}

// The member whose value text is `text` exactly (a radio button's text back to its member).
template <typename E> std::optional<E> member_from_value_text(const QString& text) {
    for (const auto& entry : SettingEnum<E>::members) {
        if (text == QLatin1String(entry.value_text)) {
            return entry.member;
        }
    }
    return std::nullopt;
}

} // namespace mirelo
