/*
 * Holds the program's settings in one QSettings, opened from a SettingsStore that names either the
 * native store or a file. Construction may clear the store, then adds the initial keys it lacks.
 * set_setting and get_setting are the paths through which this class writes and reads values, and
 * both log each access while hiding the values of secret keys. save_settings and load_settings
 * move the window's geometry and state, as byte arrays, through SettingsWindow.
 */
#include "settings.h"

#include "app/logging.h"
#include "app/messages.h"

namespace mirelo {

SettingsStore SettingsStore::native() {
    return SettingsStore(QString(), QSettings::NativeFormat);
}

SettingsStore SettingsStore::file(const QString& path, QSettings::Format format) {
    return SettingsStore(path, format);
}

std::unique_ptr<QSettings> SettingsStore::open() const {
    if (is_native()) {
        // Named explicitly, so the store does not depend on what the application object was told.
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           QString::fromUtf8(APP_ORGANIZATION_NAME),
                                           QString::fromUtf8(APP_NAME));
    }
    // A file store uses the path and format given to SettingsStore::file, which is INI unless the
    // caller chose another format.
    return std::make_unique<QSettings>(path_, format_);
}

Settings::Settings(SettingsWindow* window, const InitialSettings& table, bool clear,
                   const SettingsStore& store, QObject* parent)
    : QObject(parent), location_(store), store_(store.open()), window_(window) {
    // Clearing comes before init_settings, so a cleared store gets every key of the table afresh.
    if (clear) {
        store_->clear();
        logging::info(SETTINGS_CLEARED);
    }
    init_settings(table);
}

Settings::~Settings() = default;

void Settings::init_settings(const InitialSettings& table) {
    for (const auto& [key, initial] : table) {
        // On a second run with application_init_settings, each of the ten keys already exists, so
        // each one is only logged.
        if (store_->contains(key)) {
            logging::info(SETTINGS_KEY_EXISTS, key);
        } else {
            set_setting(key, initial);
        }
    }
}

void Settings::save_settings() {
    store_->sync();
    if (window_ == nullptr) {
        return;
    }
    // Written through set_setting like any other key, so the window keys pass through the same
    // logging.
    set_setting(WINDOW_GEOMETRY_KEY, window_->current_geometry());
    set_setting(WINDOW_STATE_KEY, window_->current_state());
    // The window keys would otherwise wait for the store's next automatic flush; a process that ends
    // abnormally after the window closed would lose them.
    store_->sync();
}

void Settings::load_settings() {
    if (window_ == nullptr) {
        return;
    }
    // Anything but a byte array (a value of another kind stored under the key) leaves the window as it is.
    if (const auto geometry = get_setting(WINDOW_GEOMETRY_KEY, window_->current_geometry()).bytes()) {
        window_->restore_geometry(*geometry);
    }
    if (const auto state = get_setting(WINDOW_STATE_KEY, window_->current_state()).bytes()) {
        window_->restore_state(*state);
    }
}

void Settings::set_setting(const QString& key, const SettingValue& value) {
    store_->setValue(key, value.to_stored());
    const auto text = value.text();
    // Secret keys are checked first, so their value never reaches the log, even when it is
    // printable text.
    if (is_secret_setting(key)) {
        logging::info(SETTINGS_SET_SECRET, key);
    } else if (text && is_printable_text(*text)) {
        logging::info(SETTINGS_SET, key, *text);
    } else {
        logging::info(SETTINGS_SET_BINARY, key);
    }
}

SettingValue Settings::get_setting(const QString& key, const SettingValue& default_value) const {
    // An absent key returns the default unchanged and is logged at info level; a present key is
    // logged at debug level instead.
    if (!store_->contains(key)) {
        const auto text = default_value.text_form();
        if (is_secret_setting(key)) {
            logging::info(SETTINGS_GET_SECRET_DEFAULT, key);
        } else if (text && is_printable_text(*text)) {
            logging::info(SETTINGS_GET_DEFAULT, key, *text);
        } else {
            logging::info(SETTINGS_GET_BINARY_DEFAULT, key);
        }
        return default_value;
    }
    // A stored value that from_stored cannot decode falls back to the default, which is then
    // logged as the value read.
    const SettingValue value = SettingValue::from_stored(store_->value(key)).value_or(default_value);
    const auto text = value.text_form();
    if (is_secret_setting(key)) {
        logging::debug(SETTINGS_GET_SECRET, key);
    } else if (text && is_printable_text(*text)) {
        logging::debug(SETTINGS_GET, key, *text);
    } else {
        logging::debug(SETTINGS_GET_BINARY, key);
    }
    return value;
}

bool Settings::contains(const QString& key) const {
    return store_->contains(key);
}

void Settings::sync() {
    store_->sync();
}

} // namespace mirelo
