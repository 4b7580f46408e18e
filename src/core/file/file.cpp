/*
 * Implements the file store: Interaction dialogs choose names, file_read and file_write move whole
 * byte arrays, and object_save and object_restore wrap them with the module codec and the format
 * conversions. Each name that is read or written goes through update_details, which makes it the
 * current file and stores its folder in the shared settings under FILE_RECENT_DIR. dialog_folder
 * reads that setting back, so any store sharing the settings starts where the last one left off.
 * Outcomes come back as messages rather than exceptions, except for errors from decoding that are
 * not among the two kinds caught.
 */
#include "file.h"

#include "app/logging.h"
#include "app/text_format.h"
#include "model/module_data_conversion.h"
#include "model/versionable.h"
#include "app/interaction.h"
#include "module_codec.h"
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace mirelo {

namespace {

// The message constants are UTF-8 byte strings.
QString text(const char* s) {
    return QString::fromUtf8(s);
}

QString base_name(const QString& fullname) {
    return QFileInfo(fullname).fileName();
}

// A missing name and an empty name both count as none, so a dialog that returns an empty string
// reads as cancelled.
std::optional<QString> given(const std::optional<QString>& name) {
    if (!name || name->isEmpty()) {
        return std::nullopt;
    }
    return name;
}

} // namespace

// absolutePath resolves a relative name against the working directory, so the stored folder is
// always absolute.
FileDetails FileDetails::from_filename(const QString& fullname) {
    const QFileInfo info(fullname);
    FileDetails d;
    d.filename = info.fileName();
    d.dirname = info.absolutePath();
    return d;
}

// The filename stays unset, so get_fullname gives nothing and the next file_write asks for a name.
FileDetails FileDetails::from_dirname(const QString& dirname) {
    FileDetails d;
    d.dirname = dirname;
    return d;
}

// An empty folder or an empty name counts as missing as well.
std::optional<QString> FileDetails::get_fullname() const {
    if (!filename || !dirname || filename->isEmpty() || dirname->isEmpty()) {
        return std::nullopt;
    }
    return QDir(*dirname).filePath(*filename);
}

// For example, "mrc" gives ".mrc" to append to names and "*.mrc" for the dialog filters. The old
// pattern always uses FILE_EXTENSION_OLD, whatever extension is given.
File::File(Interaction* window, const QString& extension, Settings* settings)
    : window_(window), extension_(QLatin1Char('.') + extension),
      extension_pattern_(QStringLiteral("*.") + extension),
      extension_pattern_old_(QStringLiteral("*.") + text(FILE_EXTENSION_OLD)) {
    init_details(settings);
}

// Falls back to the home folder when there are no settings or the stored folder is empty.
// update_details then stores that non-empty folder, so a store with settings leaves a recent
// folder behind.
void File::init_details(Settings* settings) {
    settings_ = settings;
    QString folder;
    if (settings_) {
        folder = settings_->get_setting(text(FILE_RECENT_DIR)).text().value_or(QString());
    }
    if (folder.isEmpty()) {
        folder = QDir::homePath();
    }
    update_details(std::nullopt, folder);
}

// With a file name, the folder comes from that name and `dirname` is ignored. Without one, an
// absent folder becomes an empty one, which is still written to the settings.
void File::update_details(const std::optional<QString>& filename, const std::optional<QString>& dirname) {
    details_ = filename ? FileDetails::from_filename(*filename)
                        : FileDetails::from_dirname(dirname.value_or(QString()));
    if (settings_ && details_.dirname) {
        settings_->set_setting(text(FILE_RECENT_DIR), *details_.dirname);
    }
}

QString File::dialog_folder() const {
    // The settings are shared: another store (the one of a model's own operations object, writing a
    // back-up) may have chosen a folder since this one did, and the last folder used is the one to start in.
    if (settings_) {
        const QString recent = settings_->get_setting(text(FILE_RECENT_DIR)).text().value_or(QString());
        if (!recent.isEmpty()) {
            return recent;
        }
    }
    return details_.dirname.value_or(QString());
}

// Without a window there is no dialog and the open counts as cancelled. A chosen name goes through
// file_read, which also makes it the current file.
FileReadResult File::file_open() {
    const QString filter = format(text(FILE_OPEN_FILTER), extension_pattern_, extension_pattern_old_);
    const std::optional<QString> name =
        window_ ? given(window_->choose_open_file(text(FILE_OPEN_TITLE), dialog_folder(), filter))
                : std::nullopt;
    if (!name) {
        return {std::nullopt, text(FILE_CANCELLED)};
    }
    return file_read(name);
}

FileReadResult File::file_read(const std::optional<QString>& fname) {
    const std::optional<QString> name = given(fname);
    if (!name) {
        return {std::nullopt, text(FILE_NO_FILENAME)};
    }
    QFile file(*name);
    // Only plain files: opening a pipe or a device could block or never end.
    if (!QFileInfo(*name).isFile() || !file.open(QIODevice::ReadOnly)) {
        return {std::nullopt, format(text(FILE_READ_FAILED), *name)};
    }
    // The file becomes current as soon as it opens, before its size is checked or its bytes are
    // read, so a refused or short read still changes the current file and the recent folder.
    update_details(*name);
    const qint64 size = file.size();
    // Larger than any configuration: refused before a byte is read.
    if (size > MODULE_CODEC_MAX_BYTES) {
        logging::warning(QStringLiteral("file {} has {} bytes, more than a configuration can have"), *name,
                         size);
        return {std::nullopt, format(text(FILE_INVALID_DATA), base_name(*name))};
    }
    // A read shorter than the size is a failure, not partial data.
    const QByteArray data = file.read(size);
    if (data.size() != size) {
        return {std::nullopt, format(text(FILE_READ_FAILED), *name)};
    }
    return {data, format(text(FILE_READ_DONE), base_name(*name))};
}

FileWriteResult File::file_write(const QByteArray& data) {
    // With no current full name, as after from_dirname, the write goes through file_write_as to
    // ask for one. That call sets the name and comes back here with it.
    const std::optional<QString> fullname = details_.get_fullname();
    if (!fullname) {
        return file_write_as(data);
    }
    const QString name = base_name(*fullname);
    // Written beside the target and moved over it only when complete: a failed or interrupted save
    // leaves the previous file as it was.
    QSaveFile file(*fullname);
    if (!file.open(QIODevice::WriteOnly)) {
        return {format(text(FILE_OPEN_FOR_WRITE_FAILED), name), false};
    }
    // WRITE_ERROR and a short count both fail. commit moves the temporary file over the target
    // only after all bytes were written.
    const qint64 written = file.write(data);
    if (written == WRITE_ERROR || written != data.size() || !file.commit()) {
        logging::warning(QStringLiteral("writing {} failed: {}"), *fullname, file.errorString());
        file.cancelWriting();
        return {format(text(FILE_WRITE_FAILED), name), false};
    }
    return {format(text(FILE_WRITE_DONE), name), true};
}

// An empty name counts as none and opens the save dialog; without a window it counts as cancelled.
FileWriteResult File::file_write_as(const QByteArray& data, const std::optional<QString>& fname) {
    std::optional<QString> name = given(fname);
    if (!name && window_) {
        name = given(window_->choose_save_file(text(FILE_SAVE_TITLE), dialog_folder(),
                                               format(text(FILE_SAVE_FILTER), extension_pattern_)));
    }
    if (!name) {
        return {text(FILE_CANCELLED), false};
    }
    // The extension is added only when the base name has no dot at all, so "cfg.v2" is saved as
    // given and "cfg" becomes "cfg.mrc" with the default extension.
    if (!base_name(*name).contains(QLatin1Char('.'))) {
        *name += extension_;
    }
    // The new name becomes current before writing, so it is the name the next file_write uses,
    // even if this write fails.
    update_details(*name);
    return file_write(data);
}

FileWriteResult File::object_save(const ModuleData& data, const std::optional<QString>& fname) {
    return file_write_as(encode_module_data(data), fname);
}

ModuleRestoreResult File::object_restore(SavedFormat saved_format) {
    return restore_read(file_open(), saved_format);
}

ModuleRestoreResult File::object_restore(const QString& fname, SavedFormat saved_format) {
    return restore_read(file_read(fname), saved_format);
}

// Old data goes through convert_old_module_data0 and current data through
// convert_old_module_data1. require_complete is called on the converted data before ownership
// moves into the result.
ModuleRestoreResult File::restore_read(const FileReadResult& read, SavedFormat saved_format) {
    if (!read.data) {
        return {nullptr, read.message};
    }
    // The current file name, which file_read set when it opened the file.
    const QString name = details_.filename.value_or(QString());
    try {
        RestoredModuleData restored = decode_module_data(*read.data);
        if (saved_format == SavedFormat::Old) {
            logging::debug(text(FILE_CONVERTING_OLD_FORMAT));
            convert_old_module_data0(restored);
        } else {
            convert_old_module_data1(restored);
        }
        restored.require_complete();
        return {std::move(restored.data), format(text(FILE_RESTORE_DONE), name)};
    } catch (const UnexpectedSavedDataError& e) {
        logging::warning(QStringLiteral("file {} holds no module data: {}"), name, e.message());
        return {nullptr, format(text(FILE_UNEXPECTED_DATA), name)};
    } catch (const InvalidSavedDataError& e) {
        logging::warning(QStringLiteral("file {} is not a valid configuration: {}"), name, e.message());
        return {nullptr, format(text(FILE_INVALID_DATA), name)};
    }
}

} // namespace mirelo
