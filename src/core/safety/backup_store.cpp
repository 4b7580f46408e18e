#include "safety/backup_store.h"

#include "app/logging.h"
#include "app/text_format.h"
#include "file/file.h"
#include "file/module_codec.h"
#include "model/module_data.h"
#include "safety/safety_messages.h"
#include "settings/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace mirelo {

namespace {

QString text_of(const char* text) {
    return QString::fromUtf8(text);
}

QString extension() {
    return QLatin1Char('.') + QString::fromLatin1(FILE_EXTENSION);
}

// Characters no part of a path may hold on any system the program runs on.
bool forbidden(QChar c) {
    static const QString reserved = QStringLiteral("/\\:*?\"<>|");
    return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
           c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph ||
           reserved.contains(c);
}

// Names Windows gives a meaning of their own, with any extension.
bool reserved_device_name(const QString& name) {
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(name).hasMatch();
}

// Newest first: the time of the name, then (for back-ups of the same second) the number that tells apart
// names of the same second, which grows with every save, then the time the file was written (a file
// system may keep that to the second only, or worse).
bool newer(const BackupEntry& a, const BackupEntry& b) {
    if (a.time != b.time) {
        return a.time > b.time;
    }
    if (a.sequence != b.sequence) {
        return a.sequence > b.sequence;
    }
    if (a.written != b.written) {
        return a.written > b.written;
    }
    return a.path > b.path;
}

// Whether `path` lies directly in `folder`.
bool directly_inside(const QString& folder, const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absolutePath()) == QDir::cleanPath(QDir(folder).absolutePath());
}

// Saves of one process take their names one at a time and prune one at a time: sessions on several
// threads (a fleet of devices of one name) would otherwise pick the same free name within one second, one
// file then replacing the other, and prune one folder twice over. A name taken stays taken until its file
// is written (or given up), while the configuration is encoded into it outside the lock.
QMutex& save_mutex() {
    static QMutex mutex;
    return mutex;
}

QSet<QString>& names_being_written() {
    static QSet<QString> names;
    return names;
}

// The number for the next back-up of a name's stem: none (0) for the first one, else one above every
// number of the stem still on disk or being written, so that a number freed by pruning is never given
// again and the numbers keep the order of saving. Called under the save lock.
int next_sequence(const QString& device_dir, const QString& stem) {
    const QString plain = stem + extension();
    const QString numbered = stem + QLatin1Char('-');
    int highest = -1;
    const auto consider = [&](const QString& name) {
        if (name == plain) {
            highest = std::max(highest, 1);
        } else if (name.startsWith(numbered) && name.endsWith(extension())) {
            bool ok = false;
            const int number =
                name.mid(numbered.size(), name.size() - numbered.size() - extension().size()).toInt(&ok);
            if (ok && number > 0) {
                highest = std::max(highest, number);
            }
        }
    };
    for (const QString& name : QDir(device_dir).entryList(QDir::Files)) {
        consider(name);
    }
    for (const QString& path : names_being_written()) {
        if (directly_inside(device_dir, path)) {
            consider(QFileInfo(path).fileName());
        }
    }
    return highest < 0 ? 0 : std::max(2, highest + 1);
}

std::optional<QString> usable_serial(const QString& serial) {
    if (serial.isEmpty() || serial == QLatin1String(INVALID_SN)) {
        return std::nullopt;
    }
    return safe_file_name(serial);
}

} // namespace

QString backup_kind_text(BackupKind kind) {
    return text_of(kind == BackupKind::Read ? BACKUP_KIND_READ : BACKUP_KIND_WRITTEN);
}

QString safe_file_name(const QString& text) {
    QString name;
    name.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            name += c;
            name += text.at(++i);
        } else if (c.isSurrogate() || forbidden(c)) {
            // A lone half of a pair is no character a file system takes.
            name += QLatin1Char('_');
        } else {
            name += c;
        }
    }
    // No run of dots: ".." never survives as a part of its own, or within one.
    static const QRegularExpression dots(QStringLiteral("\\.{2,}"));
    name.replace(dots, QStringLiteral("."));
    // Windows drops trailing dots and spaces; a leading dot hides the file elsewhere.
    static const QRegularExpression ends(QStringLiteral("^[\\s.]+|[\\s.]+$"));
    name.remove(ends);
    if (name.size() > BACKUP_NAME_MAX_LENGTH) {
        name.truncate(BACKUP_NAME_MAX_LENGTH);
        // Never half a pair.
        if (name.at(name.size() - 1).isHighSurrogate()) {
            name.chop(1);
        }
        name.remove(ends);
    }
    if (name.isEmpty()) {
        return text_of(BACKUP_UNNAMED_DEVICE);
    }
    if (reserved_device_name(name)) {
        name.prepend(QLatin1Char('_'));
    }
    return name;
}

BackupSettings backup_settings(const Settings& settings) {
    BackupSettings result;
    result.enabled = settings.get_setting(QString::fromLatin1(BACKUP_ENABLED_KEY), BACKUP_ENABLED_DEFAULT) ==
                     SettingValue(DeviceYesNo::YES);
    const std::optional<QString> keep = settings.get_setting(QString::fromLatin1(BACKUP_KEEP_KEY)).text();
    if (keep && !keep->trimmed().isEmpty()) {
        bool ok = false;
        const int number = keep->trimmed().toInt(&ok);
        if (ok && number >= 1) {
            result.keep = number;
        } else {
            logging::warning(text_of(BACKUP_LOG_BAD_KEEP), quoted(*keep), result.keep);
        }
    }
    const std::optional<QString> folder = settings.get_setting(QString::fromLatin1(BACKUP_FOLDER_KEY)).text();
    result.folder = folder && !folder->trimmed().isEmpty() ? *folder : BackupStore::default_folder();
    return result;
}

BackupStore::BackupStore(const QString& folder, int keep) : folder_(folder), keep_(std::max(1, keep)) {}

QString BackupStore::default_folder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty()) {
        base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    return QDir::cleanPath(QDir(base).filePath(text_of(BACKUP_FOLDER_NAME)));
}

QString BackupStore::device_folder(const QString& device_name) const {
    return QDir(folder_).filePath(safe_file_name(device_name));
}

BackupResult BackupStore::save(const ModuleData& data, const QString& device_name,
                               const std::optional<QString>& serial_number, BackupKind kind,
                               const QDateTime& time) const {
    BackupResult result;
    const QString device_dir = device_folder(device_name);
    QString stem = time.toString(text_of(BACKUP_TIME_FORMAT));
    if (const std::optional<QString> serial = usable_serial(serial_number.value_or(QString()))) {
        stem += QLatin1Char('_') + *serial;
    }
    stem += QLatin1Char('_') + backup_kind_text(kind);
    QString path;
    {
        const QMutexLocker lock(&save_mutex());
        const int sequence = next_sequence(device_dir, stem);
        QString name = stem;
        if (sequence != 0) {
            name += QLatin1Char('-') + QString::number(sequence);
        }
        path = QDir(device_dir).filePath(name + extension());
        names_being_written().insert(path);
    }
    result.path = path;
    const bool written = write_file(data, device_dir, result);
    const QMutexLocker lock(&save_mutex());
    names_being_written().remove(path);
    if (written) {
        result.saved = true;
        logging::info(text_of(BACKUP_LOG_SAVED), path);
        result.pruned = prune(QFileInfo(device_dir).fileName());
    }
    return result;
}

bool BackupStore::write_file(const ModuleData& data, const QString& device_dir, BackupResult& result) const {
    const QString& path = result.path;
    // The safe name keeps every part inside; this holds the promise should that ever change.
    if (!directly_inside(device_dir, path) || !directly_inside(folder_, device_dir)) {
        result.reason = format(text_of(BACKUP_OUTSIDE_FOLDER), quoted(path));
        return false;
    }
    if (!QDir().mkpath(device_dir) || !QFileInfo(device_dir).isDir()) {
        result.reason = format(text_of(BACKUP_FOLDER_FAILED), device_dir);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.reason = format(text_of(BACKUP_WRITE_FAILED), path, file.errorString());
        return false;
    }
    // Encoded straight into the file: a large configuration is written while it is encoded and never
    // stands whole in memory.
    if (!write_module_data(data, file) || !file.commit()) {
        result.reason = format(text_of(BACKUP_WRITE_FAILED), path, file.errorString());
        return false;
    }
    return true;
}

std::optional<BackupEntry> BackupStore::parse_file_name(const QString& file_name) {
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2})(?:_(.+))?_(read|written)(?:-(\\d{1,9}))?$"));
    if (!file_name.endsWith(extension())) {
        return std::nullopt;
    }
    const QString id = file_name.left(file_name.size() - extension().size());
    const QRegularExpressionMatch match = form.match(id);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    BackupEntry entry;
    entry.time = QDateTime::fromString(match.captured(1), text_of(BACKUP_TIME_FORMAT));
    if (!entry.time.isValid()) {
        return std::nullopt;
    }
    entry.id = id;
    if (match.capturedStart(2) >= 0) {
        entry.serial = match.captured(2);
    }
    entry.kind =
        match.captured(3) == QLatin1String(BACKUP_KIND_READ) ? BackupKind::Read : BackupKind::Written;
    entry.sequence = match.captured(4).isEmpty() ? 0 : match.captured(4).toInt();
    return entry;
}

std::vector<BackupEntry> BackupStore::list_folder(const QString& device_folder_name) const {
    std::vector<BackupEntry> entries;
    const QDir dir(QDir(folder_).filePath(device_folder_name));
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*") + extension()}, QDir::Files);
    for (const QFileInfo& file : files) {
        if (std::optional<BackupEntry> entry = parse_file_name(file.fileName())) {
            entry->device = device_folder_name;
            entry->path = file.filePath();
            entry->written = file.lastModified();
            entries.push_back(std::move(*entry));
        }
    }
    std::sort(entries.begin(), entries.end(), newer);
    return entries;
}

std::vector<BackupEntry> BackupStore::list(const std::optional<QString>& device_name) const {
    if (device_name) {
        return list_folder(safe_file_name(*device_name));
    }
    std::vector<BackupEntry> entries;
    for (const QString& device : QDir(folder_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        std::vector<BackupEntry> of_device = list_folder(device);
        entries.insert(entries.end(), of_device.begin(), of_device.end());
    }
    std::stable_sort(entries.begin(), entries.end(), newer);
    return entries;
}

std::vector<BackupEntry> BackupStore::find(const QString& id) const {
    QString wanted = id;
    if (wanted.endsWith(extension())) {
        wanted.chop(extension().size());
    }
    std::optional<QString> device;
    const int slash = wanted.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) {
        device = wanted.left(slash);
        wanted = wanted.mid(slash + 1);
    }
    std::vector<BackupEntry> found;
    for (const BackupEntry& entry : list(device)) {
        if (entry.id == wanted) {
            found.push_back(entry);
        }
    }
    return found;
}

int BackupStore::prune(const QString& device_folder_name) const {
    const std::vector<BackupEntry> entries = list_folder(device_folder_name);
    int removed = 0;
    for (std::size_t i = std::size_t(keep_); i < entries.size(); ++i) {
        if (QFile::remove(entries[i].path)) {
            logging::info(text_of(BACKUP_LOG_PRUNED), entries[i].path, keep_);
            ++removed;
        } else {
            logging::warning(text_of(BACKUP_LOG_PRUNE_FAILED), entries[i].path);
        }
    }
    return removed;
}

} // namespace mirelo
