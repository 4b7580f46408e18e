// The settings table: every key the program keeps, the initial value of those a first run creates, the
// table of initial settings in the order a first run creates them, and the log texts of the settings.
// Keys, values and texts are written exactly as the store and the log show them.
#pragma once

#include "setting_value.h"

#include <QString>

#include <utility>
#include <vector>

namespace mirelo {

// Device and link, chosen in the setup dialog. Host texts are host:port; baud is rate,bits,parity,stop.
inline constexpr const char DEVICE_NAME_KEY[] = "device/name";
inline constexpr NoValue DEVICE_NAME_DEFAULT{};
inline constexpr const char DEVICE_HOST_KEY[] = "device/host";
inline constexpr const char DEVICE_HOST_DEFAULT[] = "192.168.0.7:8234";
inline constexpr const char DEVICE_LOCAL_KEY[] = "device/local";
inline constexpr const char DEVICE_LOCAL_DEFAULT[] = "localhost:8235";
inline constexpr const char DEVICE_PORT_KEY[] = "device/port";
inline constexpr NoValue DEVICE_PORT_DEFAULT{};
inline constexpr const char DEVICE_SHOW_VIRTUAL_PORTS_KEY[] = "device/show_virtual_ports";
inline constexpr DeviceYesNo DEVICE_SHOW_VIRTUAL_PORTS_DEFAULT = DeviceYesNo::NO;
inline constexpr const char DEVICE_BAUD_KEY[] = "device/baud";
inline constexpr const char DEVICE_BAUD_DEFAULT[] = "9600,8,N,1";
inline constexpr const char DEVICE_INTERFACE_KEY[] = "device/interface";
inline constexpr DeviceInterface DEVICE_INTERFACE_DEFAULT = DeviceInterface::SERIAL;
inline constexpr const char DEVICE_MODE_KEY[] = "device/mode";
inline constexpr DeviceIpMode DEVICE_MODE_DEFAULT = DeviceIpMode::TCPSERVER;
inline constexpr const char DEVICE_RESET_BEFORE_READ_KEY[] = "device/reset_before_read";
inline constexpr DeviceReset DEVICE_RESET_BEFORE_READ_DEFAULT = DeviceReset::NO;
inline constexpr const char DEVICE_RESET_AFTER_WRITE_KEY[] = "device/reset_after_write";
inline constexpr DeviceReset DEVICE_RESET_AFTER_WRITE_DEFAULT = DeviceReset::YES;
// Absent until the user picks a choice; absent means no check.
inline constexpr const char DEVICE_CHECK_SN_BEFORE_WRITE_KEY[] = "device/check_sn_before_write";

// Whether every write is read back and compared with what was sent, before the reset after it. Absent
// until the user picks a choice; absent means no read-back (a device may apply some values only after
// its reset).
inline constexpr const char DEVICE_VERIFY_AFTER_WRITE_KEY[] = "device/verify_after_write";
inline constexpr DeviceYesNo DEVICE_VERIFY_AFTER_WRITE_DEFAULT = DeviceYesNo::NO;

// Automatic back-ups of every configuration read from or written to a device. None of these keys is
// created on a first run: absent, each means its default. The folder, absent or empty, is the sub-folder
// "backups" of the per-user application data folder; the number kept is per device, a decimal text.
inline constexpr const char BACKUP_ENABLED_KEY[] = "backup/enabled";
inline constexpr DeviceYesNo BACKUP_ENABLED_DEFAULT = DeviceYesNo::YES;
inline constexpr const char BACKUP_KEEP_KEY[] = "backup/keep";
inline constexpr int BACKUP_KEEP_DEFAULT = 50;
inline constexpr const char BACKUP_FOLDER_KEY[] = "backup/folder";

// The main window's geometry and tool-bar state, byte arrays the window itself produces and restores.
inline constexpr const char WINDOW_GEOMETRY_KEY[] = "window/geometry";
inline constexpr const char WINDOW_STATE_KEY[] = "window/state";
// Whether the main window asks before it throws away edits that were not written (closing, a new read, a
// restore). Not created on a first run: absent means ask.
inline constexpr const char WINDOW_ASK_DISCARD_KEY[] = "window/ask_before_discarding";
inline constexpr DeviceYesNo WINDOW_ASK_DISCARD_DEFAULT = DeviceYesNo::YES;
// Whether the main window lists what a write will send, for the user to confirm, before it sends anything.
// Not created on a first run: absent means review.
inline constexpr const char WINDOW_REVIEW_WRITE_KEY[] = "window/review_before_writing";
inline constexpr DeviceYesNo WINDOW_REVIEW_WRITE_DEFAULT = DeviceYesNo::YES;

// The folder last used for data files.
inline constexpr const char FILE_RECENT_DIR[] = "file/recent_dir";

// The login every read-configuration request to a discovered gateway carries. Both are secrets: the log
// never shows their values (see is_secret_setting).
inline constexpr const char DISCOVERY_USERNAME_KEY[] = "discovery/username";
inline constexpr const char DISCOVERY_USERNAME_DEFAULT[] = "gamut";
inline constexpr const char DISCOVERY_PASSWORD_KEY[] = "discovery/password";
inline constexpr const char DISCOVERY_PASSWORD_DEFAULT[] = "gamut";

// Log texts of the settings.
inline constexpr const char SETTINGS_CLEARED[] = "Settings: cleared settings";
inline constexpr const char SETTINGS_KEY_EXISTS[] = "init_settings: key {} exists";
inline constexpr const char SETTINGS_SET[] = "set_setting: {} = {}";
inline constexpr const char SETTINGS_SET_BINARY[] = "set_setting: {} = <binary_data>";
inline constexpr const char SETTINGS_GET[] = "get_setting: {} = {}";
inline constexpr const char SETTINGS_GET_BINARY[] = "get_setting: {} = <binary_data>";
inline constexpr const char SETTINGS_GET_DEFAULT[] = "get_setting: {} = {} (default)";
inline constexpr const char SETTINGS_GET_BINARY_DEFAULT[] = "get_setting: {} = <binary_data> (default)";
inline constexpr const char SETTINGS_SET_SECRET[] = "set_setting: {} = <secret>";
inline constexpr const char SETTINGS_GET_SECRET[] = "get_setting: {} = <secret>";
inline constexpr const char SETTINGS_GET_SECRET_DEFAULT[] = "get_setting: {} = <secret> (default)";

// Keys with the value a store that lacks them is given, in the order they are created.
using InitialSettings = std::vector<std::pair<QString, SettingValue>>;

// The main window's initial settings: the ten keys a first run creates.
inline InitialSettings application_init_settings() {
    return {
        {DEVICE_NAME_KEY, DEVICE_NAME_DEFAULT},
        {DEVICE_HOST_KEY, DEVICE_HOST_DEFAULT},
        {DEVICE_PORT_KEY, DEVICE_PORT_DEFAULT},
        {DEVICE_BAUD_KEY, DEVICE_BAUD_DEFAULT},
        {DEVICE_SHOW_VIRTUAL_PORTS_KEY, DEVICE_SHOW_VIRTUAL_PORTS_DEFAULT},
        {DEVICE_INTERFACE_KEY, DEVICE_INTERFACE_DEFAULT},
        {DEVICE_LOCAL_KEY, DEVICE_LOCAL_DEFAULT},
        {DEVICE_MODE_KEY, DEVICE_MODE_DEFAULT},
        {DEVICE_RESET_BEFORE_READ_KEY, DEVICE_RESET_BEFORE_READ_DEFAULT},
        {DEVICE_RESET_AFTER_WRITE_KEY, DEVICE_RESET_AFTER_WRITE_DEFAULT},
    };
}

// The discovery package's initial settings, created when a Discover window or the headless front end
// first needs them.
inline InitialSettings discovery_init_settings() {
    return {
        {DISCOVERY_USERNAME_KEY, DISCOVERY_USERNAME_DEFAULT},
        {DISCOVERY_PASSWORD_KEY, DISCOVERY_PASSWORD_DEFAULT},
    };
}

// Whether the key holds a secret, whose value the log never shows.
inline bool is_secret_setting(const QString& key) {
    return key == QLatin1String(DISCOVERY_USERNAME_KEY) || key == QLatin1String(DISCOVERY_PASSWORD_KEY);
}

} // namespace mirelo
