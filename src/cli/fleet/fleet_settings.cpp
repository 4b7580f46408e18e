#include "fleet_settings.h"

#include "app/messages.h"
#include "settings/settings_keys.h"

#include <QIODevice>
#include <QSettings>

#include <atomic>

namespace mirelo::cli::fleet {

namespace {

// The format of the memory stores. Their files lie in Qt's resource system, which is read-only: a store
// finds no file to read, and its flush finds its file unwritable and writes nothing, not even a folder.
// The functions refuse besides, should a store ever find a file.
bool read_nothing(QIODevice&, QSettings::SettingsMap&) {
    return false;
}

bool write_nothing(QIODevice&, const QSettings::SettingsMap&) {
    return false;
}

QSettings::Format memory_format() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("mirelo-fleet"), read_nothing, write_nothing);
    return format;
}

QString key(const char* name) {
    return QString::fromLatin1(name);
}

} // namespace

SettingsSnapshot SettingsSnapshot::read(const SettingsStore& store) {
    SettingsSnapshot snapshot;
    const std::unique_ptr<QSettings> settings = store.open();
    for (const QString& name : settings->allKeys()) {
        snapshot.stored_.emplace_back(name, settings->value(name));
    }
    return snapshot;
}

std::optional<SettingValue> SettingsSnapshot::value(const QString& name) const {
    for (const auto& [stored_key, stored] : stored_) {
        if (stored_key == name) {
            return SettingValue::from_stored(stored);
        }
    }
    return std::nullopt;
}

SettingsStore memory_store() {
    // QSettings objects on one file name share their values within the process, so every store has a
    // name of its own.
    static std::atomic<int> next{0};
    return SettingsStore::file(QStringLiteral(":/mirelo-fleet/session-%1").arg(++next), memory_format());
}

std::unique_ptr<Settings> session_settings(const SettingsSnapshot& snapshot,
                                           const std::vector<LinkOverride>& overrides, const FleetRow& row) {
    auto settings = std::make_unique<Settings>(nullptr, InitialSettings{}, false, memory_store());
    for (const auto& [name, stored] : snapshot.stored()) {
        if (const std::optional<SettingValue> value = SettingValue::from_stored(stored)) {
            settings->set_setting(name, *value);
        }
    }
    settings->init_settings(application_init_settings());
    for (const LinkOverride& change : overrides) {
        settings->set_setting(change.key, change.value);
    }
    settings->set_setting(key(DEVICE_NAME_KEY), row.name);
    const FleetLink& link = row.link;
    if (link.serial) {
        settings->set_setting(key(DEVICE_INTERFACE_KEY), DeviceInterface::SERIAL);
        settings->set_setting(key(DEVICE_PORT_KEY), link.port);
        if (link.baud) {
            settings->set_setting(key(DEVICE_BAUD_KEY), *link.baud);
        }
        return settings;
    }
    settings->set_setting(key(DEVICE_INTERFACE_KEY), DeviceInterface::ETHERNET);
    settings->set_setting(key(DEVICE_HOST_KEY), link.host);
    if (link.mode) {
        settings->set_setting(key(DEVICE_MODE_KEY), *link.mode);
    }
    if (link.local) {
        settings->set_setting(key(DEVICE_LOCAL_KEY), *link.local);
    }
    return settings;
}

} // namespace mirelo::cli::fleet
