// The file store of saved configurations: the open and save dialogs (through Interaction), reading and
// writing whole files, and saving and restoring module data with the codec. It remembers the current file
// and keeps its folder in the settings, so the next dialog starts there, also after a restart.
#pragma once

#include "model/module_data.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace mirelo {

class Interaction;
class Settings;

inline constexpr const char FILE_EXTENSION[] = "mrc";
inline constexpr const char FILE_EXTENSION_OLD[] = "mrl";
// What a failed write returns.
inline constexpr qint64 WRITE_ERROR = -1;

// Dialogs.
inline constexpr const char FILE_OPEN_TITLE[] = "Select File to Open";
inline constexpr const char FILE_OPEN_FILTER[] =
    "Config Files ({0} {1});;New Config Files Only ({0});;Old Config Files Only ({1});;All Files (*.*)";
inline constexpr const char FILE_SAVE_TITLE[] = "Write Data to File";
inline constexpr const char FILE_SAVE_FILTER[] = "Config Files ({0})";

// Results, returned to the caller to show.
inline constexpr const char FILE_CANCELLED[] = "File operation cancelled";
inline constexpr const char FILE_NO_FILENAME[] = "No filename supplied";
inline constexpr const char FILE_READ_FAILED[] = "Failed to read data from file {0}";
inline constexpr const char FILE_READ_DONE[] = "Read data from file {0}";
inline constexpr const char FILE_RESTORE_DONE[] = "Read data from file {0} successfully";
inline constexpr const char FILE_UNEXPECTED_DATA[] = "File {0} contains unexpected data";
inline constexpr const char FILE_INVALID_DATA[] = "File {0} contains invalid data";
inline constexpr const char FILE_OPEN_FOR_WRITE_FAILED[] = "Failed to open file {0} for writing";
inline constexpr const char FILE_WRITE_FAILED[] = "Failed to write data to file {0}";
inline constexpr const char FILE_WRITE_DONE[] = "Wrote data to file {0} successfully";
inline constexpr const char FILE_CONVERTING_OLD_FORMAT[] = "Converting old format file data to current";

// The current file: folder and base name, or a folder alone.
class FileDetails {
public:
    FileDetails() = default;
    // Split into folder and base name.
    static FileDetails from_filename(const QString& fullname);
    static FileDetails from_dirname(const QString& dirname);

    // Folder and base name joined, or nothing when either is missing.
    std::optional<QString> get_fullname() const;

    std::optional<QString> filename;
    std::optional<QString> dirname;
};

struct FileReadResult {
    std::optional<QByteArray> data;
    QString message;
};

struct FileWriteResult {
    QString message;
    bool success = false;
};

// Which conversion a restore applies: the file formats share the encoding and differ in the fields held.
enum class SavedFormat { Current, Old };

struct ModuleRestoreResult {
    std::unique_ptr<ModuleData> data;
    QString message;
};

class File {
public:
    // `window` asks the user for file names (null: every dialog counts as cancelled); `settings` keeps the
    // recent folder (null: the home folder, nothing kept). Both must outlive the store.
    explicit File(Interaction* window, const QString& extension = QString::fromUtf8(FILE_EXTENSION),
                  Settings* settings = nullptr);

    void init_details(Settings* settings);
    // New details from a full file name or, without one, from a folder; the folder becomes the recent one.
    void update_details(const std::optional<QString>& filename = std::nullopt,
                        const std::optional<QString>& dirname = std::nullopt);

    FileReadResult file_open();
    FileReadResult file_read(const std::optional<QString>& fname);
    FileWriteResult file_write(const QByteArray& data);
    FileWriteResult file_write_as(const QByteArray& data, const std::optional<QString>& fname = std::nullopt);

    // Saves under `fname`, or asks for a name; never silently under the previous one.
    FileWriteResult object_save(const ModuleData& data, const std::optional<QString>& fname = std::nullopt);
    // Asks for a file and restores module data from it, converted by `format`. Invalid or unexpected data
    // gives no data and the message; a stored class version other than the program's throws
    // ClassVersionError to the caller.
    ModuleRestoreResult object_restore(SavedFormat format = SavedFormat::Current);
    // The same from the named file, without a dialog.
    ModuleRestoreResult object_restore(const QString& fname, SavedFormat format = SavedFormat::Current);

    const FileDetails& details() const { return details_; }
    QString extension() const { return extension_; }
    QString extension_pattern() const { return extension_pattern_; }
    QString extension_pattern_old() const { return extension_pattern_old_; }

private:
    ModuleRestoreResult restore_read(const FileReadResult& read, SavedFormat format);
    // The folder a file dialog starts in: the last one any store of these settings used.
    QString dialog_folder() const;

    Interaction* window_;
    QString extension_;
    QString extension_pattern_;
    QString extension_pattern_old_;
    Settings* settings_ = nullptr;
    FileDetails details_;
};

} // namespace mirelo
