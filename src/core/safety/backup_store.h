// Automatic back-ups of configurations: every one an ordinary saved file (the file store's format), in a
// folder per device under the back-up folder, named by local time, serial number and kind, the newest N
// kept per device. Also the listing that the front ends show and the ids by which a listed back-up is
// named again. No dialog and no recent-folder change: a back-up never gets in the user's way.
#pragma once

#include "settings/settings_keys.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace mirelo {

class ModuleData;
class Settings;

enum class BackupKind { Read, Written };

// "read" or "written".
QString backup_kind_text(BackupKind kind);

// A text from a device or a definition (device name, serial number) made fit to be one part of a path: no
// separator, no control character, no run of dots, nothing a file system refuses; never empty ("unnamed"
// instead), never a name of its own meaning ("." and ".." included). Whatever the text, the result joined
// to a folder stays inside that folder.
QString safe_file_name(const QString& text);

// One back-up on disk.
struct BackupEntry {
    // The file's base name, which the listing shows and the front ends accept: time, serial, kind.
    QString id;
    // The device's folder name (the device name made safe).
    QString device;
    QString path;
    QDateTime time;
    std::optional<QString> serial;
    BackupKind kind = BackupKind::Read;
    // 0, or the number that tells apart back-ups saved within the same second.
    int sequence = 0;
    // When the file was last written: orders back-ups of the same second.
    QDateTime written;
};

// What a save did.
struct BackupResult {
    bool saved = false;
    // The file written, or the one that could not be.
    QString path;
    // Why nothing was saved (empty when saved).
    QString reason;
    // Older back-ups removed after the save.
    int pruned = 0;
};

// The back-up settings as they stand now.
struct BackupSettings {
    bool enabled = true;
    int keep = BACKUP_KEEP_DEFAULT;
    QString folder;
};

// Reads the three keys; absent ones (and a keep that is not a whole number from 1 up) give the defaults.
BackupSettings backup_settings(const Settings& settings);

class BackupStore {
public:
    // `keep` below 1 counts as 1: the back-up just saved is never removed.
    explicit BackupStore(const QString& folder, int keep = BACKUP_KEEP_DEFAULT);

    // The sub-folder "backups" of the per-user application data folder (not created here).
    static QString default_folder();

    const QString& folder() const { return folder_; }
    int keep() const { return keep_; }
    // The folder of a device's back-ups (not created here).
    QString device_folder(const QString& device_name) const;

    // Saves the data as a back-up of the device, named by `time`, the serial number (none, or one that
    // could not be read, leaves it out of the name) and the kind; then removes the device's oldest
    // back-ups beyond the number kept. Never throws for a file-system failure: the result tells why
    // nothing was saved. Sessions on several threads may save at once, also for one device: within a
    // process, saves take their names and prune one after another.
    BackupResult save(const ModuleData& data, const QString& device_name,
                      const std::optional<QString>& serial, BackupKind kind,
                      const QDateTime& time = QDateTime::currentDateTime()) const;

    // The back-ups of every device, or of the named one, newest first. Files of other names are not back-ups.
    std::vector<BackupEntry> list(const std::optional<QString>& device_name = std::nullopt) const;
    // The back-ups an id names: "ID" (any device) or "DEVICE/ID" (DEVICE a device name or its folder's
    // name), with or without the ".mrc" of the file. More than one entry means the id is ambiguous.
    std::vector<BackupEntry> find(const QString& id) const;

    // The entry a file name stands for, or nothing for a name of another form.
    static std::optional<BackupEntry> parse_file_name(const QString& file_name);

private:
    // Writes the back-up file of result.path; false with result.reason set when it could not.
    bool write_file(const ModuleData& data, const QString& device_dir, BackupResult& result) const;
    std::vector<BackupEntry> list_folder(const QString& device_folder_name) const;
    int prune(const QString& device_folder_name) const;

    QString folder_;
    int keep_;
};

} // namespace mirelo
