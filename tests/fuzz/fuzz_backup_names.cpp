// The names of back-ups: a device name or serial number from a device or a definition made safe for a
// path, and the file names found in a back-up folder read back into entries. Whatever the text, the safe
// name is one non-empty part of a path that stays inside its folder, and a name that reads as a back-up
// gives a valid time and its own id back.
#include "fuzz_support.h"

#include "safety/backup_store.h"

#include <QDir>
#include <QFileInfo>

using namespace mirelo;

namespace {

void check_safe(const QString& text) {
    const QString name = safe_file_name(text);
    const QString folder = QStringLiteral("/backups");
    const QString joined = QDir::cleanPath(folder + QLatin1Char('/') + name);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1String("..")) || QFileInfo(joined).absolutePath() != folder ||
        QFileInfo(joined).fileName() != name) {
        __builtin_trap();
    }
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            __builtin_trap();
        }
    }
}

void check_parse(const QString& text) {
    const QString file_name = text + QStringLiteral(".mrc");
    const std::optional<BackupEntry> entry = BackupStore::parse_file_name(file_name);
    if (entry && (!entry->time.isValid() || entry->id != text)) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    const QByteArray bytes = fuzz::input(data, size);
    for (const QString& text : {QString::fromUtf8(bytes), QString::fromLatin1(bytes)}) {
        check_safe(text);
        check_parse(text);
    }
    return 0;
}
