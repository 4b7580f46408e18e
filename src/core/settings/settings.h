// The persistent settings: the one class through which every part reads and writes the settings store,
// which creates the missing initial keys at start and saves and restores the main window's geometry and
// state. The main window owns one; the setup dialog is another on the same store.
#pragma once

#include "setting_value.h"
#include "settings_keys.h"

#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QString>

#include <memory>

namespace mirelo {

// Where the settings live: Qt's native store of the application (the user's registry branch on Windows,
// a configuration file elsewhere), or a settings file of the caller's choice (the headless front end when
// told to use one, and tests).
class SettingsStore {
public:
    static SettingsStore native();
    static SettingsStore file(const QString& path, QSettings::Format format = QSettings::IniFormat);

    bool is_native() const { return path_.isEmpty(); }
    QString path() const { return path_; }
    QSettings::Format format() const { return format_; }

    std::unique_ptr<QSettings> open() const;

private:
    SettingsStore(const QString& path, QSettings::Format format) : path_(path), format_(format) {}

    QString path_;
    QSettings::Format format_;
};

// What the settings need of the main window. The core has no widgets, so the window implements this and
// passes its saveGeometry/saveState and restoreGeometry/restoreState through; the settings only move the
// bytes between the window and the store.
class SettingsWindow {
public:
    virtual ~SettingsWindow() = default;
    virtual QByteArray current_geometry() const = 0;
    virtual QByteArray current_state() const = 0;
    virtual void restore_geometry(const QByteArray& geometry) = 0;
    virtual void restore_state(const QByteArray& state) = 0;
};

class Settings : public QObject {
    Q_OBJECT
public:
    // Opens the store, empties it when `clear` is set, and creates the keys of `table` that it lacks. The
    // window may be null (no geometry to keep); it must outlive these settings.
    explicit Settings(SettingsWindow* window = nullptr, const InitialSettings& table = {}, bool clear = false,
                      const SettingsStore& store = SettingsStore::native(), QObject* parent = nullptr);
    ~Settings() override;

    // For each key of the table in order: stores its initial value when the store lacks the key; a stored
    // value is never overwritten.
    void init_settings(const InitialSettings& table);
    // Flushes the store, then records the window's geometry and state.
    void save_settings();
    // Gives the window its recorded geometry and state; without a record the window stays as it is.
    void load_settings();

    void set_setting(const QString& key, const SettingValue& value = QString());
    // The stored value; `default_value` when the store lacks the key or its value cannot be decoded. A key
    // that holds no value yields no value, not the default.
    SettingValue get_setting(const QString& key, const SettingValue& default_value = QString()) const;

    bool contains(const QString& key) const;
    // Writes pending changes to permanent storage now.
    void sync();
    // Where these settings live, so that another object can be opened on the same store.
    const SettingsStore& store_location() const { return location_; }

private:
    SettingsStore location_;
    std::unique_ptr<QSettings> store_;
    SettingsWindow* window_ = nullptr;
};

} // namespace mirelo
