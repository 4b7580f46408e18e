/*
 * Gathers and writes the support bundle. collect_support_bundle fills a SupportBundle from the
 * device operations: the trace it is given, the log paths, the definition paths from
 * definition_files, the encoded configuration and the about text built from bundle_settings.
 * write_support_bundle reads the named files only then and stores each as a zip entry, so a file
 * that has gone by then loses its entry. The headless front end keeps its last session's traffic
 * with save_last_session_trace so that a later run can bundle it through last_session_trace, and
 * read_bundle_trace takes the trace back out for replay.
 */
#include "support_bundle.h"

#include "app/errors.h"
#include "app/exception_report.h"
#include "app/logging.h"
#include "app/text_format.h"
#include "app/utils.h"
#include "definitions/module_configparser.h"
#include "file/module_codec.h"
#include "model/module_data.h"
#include "model/module_messages.h"
#include "operations/module_functions.h"
#include "settings/settings.h"
#include "settings/settings_enums.h"
#include "settings/settings_keys.h"

// KZip first: the entry headers lean on the archive class it brings.
#include <KZip>

#include <KArchiveDirectory>
#include <KArchiveFile>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>

namespace mirelo {

namespace {

// Turns a char constant into a QString byte for byte, as Latin-1.
QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

// A setting as a person reads it: a member by its text ("Serial"), no value as "None".
QString shown_value(const SettingValue& value) {
    // std::visit needs a call for every alternative of the setting's variant, so an alternative
    // added to SettingValue without an overload here stops this from compiling.
    struct Visitor {
        QString operator()(NoValue) const { return QStringLiteral("None"); }
        QString operator()(const QString& shown) const { return shown; }
        // Bytes show as lower-case hex, so the bytes 0x0a 0xff give "0aff".
        QString operator()(const QByteArray& bytes) const { return QString::fromLatin1(bytes.toHex()); }
        QString operator()(DeviceInterface member) const { return value_text(member); }
        QString operator()(DeviceIpMode member) const { return value_text(member); }
        QString operator()(DeviceReset member) const { return value_text(member); }
        QString operator()(DeviceYesNo member) const { return value_text(member); }
    };
    return std::visit(Visitor{}, value.variant());
}

// The whole file, or nothing when it cannot be read.
std::optional<QByteArray> file_bytes(const QString& path) {
    // An empty path names no file, so nothing is opened and the caller leaves the entry out.
    if (path.isEmpty()) {
        return std::nullopt;
    }
    QFile file(path);
    // A missing or unreadable file gives nothing rather than empty bytes, so its entry is dropped
    // rather than written empty.
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

// Three runs in a fixed order: each key of application_init_settings with its current value, then
// the check-serial-before-write key, then each key of discovery_init_settings paired with
// BUNDLE_SECRET, so those values are never read here.
std::vector<std::pair<QString, QString>> bundle_settings(Settings& settings) {
    std::vector<std::pair<QString, QString>> shown;
    QStringList keys;
    for (const auto& [key, initial] : application_init_settings()) {
        keys << key;
    }
    keys << text(DEVICE_CHECK_SN_BEFORE_WRITE_KEY);
    for (const QString& key : keys) {
        // The NoValue default makes a key that has no value show as "None".
        shown.emplace_back(key, shown_value(settings.get_setting(key, NoValue{})));
    }
    for (const auto& [key, initial] : discovery_init_settings()) {
        shown.emplace_back(key, text(BUNDLE_SECRET));
    }
    return shown;
}

// One item a line: program, build, platform as product name, kernel and CPU architecture, Qt at
// run time and at build time, time in ISO form with milliseconds, a blank line, then each setting
// indented by two spaces as "  key = value".
QString bundle_about_text(const BundleFacts& facts) {
    QStringList lines;
    lines << format(QStringLiteral("program: mirelo {}"), facts.version)
          << format(QStringLiteral("build: {}"), facts.hash)
          << format(QStringLiteral("platform: {} ({}, {})"), QSysInfo::prettyProductName(),
                    QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion(),
                    QSysInfo::currentCpuArchitecture())
          << format(QStringLiteral("Qt: {} (built with {})"), QString::fromLatin1(qVersion()),
                    QStringLiteral(QT_VERSION_STR))
          << format(QStringLiteral("time: {}"), facts.time.toString(Qt::ISODateWithMs)) << QString()
          << QStringLiteral("settings:");
    for (const auto& [key, value] : facts.settings) {
        lines << format(QStringLiteral("  {} = {}"), key, value);
    }
    // The trailing newline ends the text's last line.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QStringList definition_files(const QString& module_dir, const QString& device_name) {
    const QDir dir(module_dir);
    QStringList files;
    // The lambda drops empty names (an option that is absent reads as empty), paths already listed
    // and anything that is not a regular file. The list keeps the order of the calls: conf, base,
    // then group and menu files.
    const auto add = [&files, &dir](const QString& name) {
        const QString path = dir.filePath(name);
        if (!name.isEmpty() && !files.contains(path) && QFileInfo(path).isFile()) {
            files << path;
        }
    };
    try {
        ModuleConfigParser modules;
        const QString index = dir.filePath(text(MODULES_FILE_NAME));
        // read returns only the files it could open, so an index file that is missing or
        // unreadable gives an empty list.
        if (!modules.read({index}).contains(index)) {
            return files;
        }
        const QString section = text(MODULE_NAME_SECTION);
        const std::optional<QString> option =
            modules.reverse_option_lookup(section, device_name, text(MODULE_NAME_OPTION_RE));
        if (!option) {
            return files;
        }
        // Cuts the name suffix off the option name that carries the device name; the remaining
        // stem plus SUFFIX_BASE or SUFFIX_CONF names the sibling options. The suffix length is
        // counted in bytes by qstrlen but removed in UTF-16 units, and the two agree only while
        // the suffix is ASCII.
        const QString stem = option->left(option->size() - int(qstrlen(SUFFIX_NAME)));
        // With an empty default and must_find false, a missing option gives empty text, which add
        // skips.
        const QString base =
            modules.get_config(section, stem + text(SUFFIX_BASE), QString(), false).value_or(QString());
        const QString conf =
            modules.get_config(section, stem + text(SUFFIX_CONF), QString(), false).value_or(QString());
        add(conf);
        add(base);
        ModuleConfigParser definition;
        QStringList read_first;
        if (!base.isEmpty()) {
            read_first << dir.filePath(base);
        }
        // The base file, when there is one, goes into the list before the conf file, because read
        // takes files in the order given.
        definition.read(read_first << dir.filePath(conf));
        for (const char* listing : {SECTION_CONFIGURATION_GROUPS, SECTION_CONFIGURATION_MENUS}) {
            if (!definition.has_section(text(listing))) {
                continue;
            }
            // Only options whose name has a digit just before SUFFIX_FILE at its end match.
            // get_values makes the result the file names, not the option names.
            for (const QString& name : definition.options(
                     text(listing), QStringLiteral("[0-9]") + text(SUFFIX_FILE) + QLatin1Char('$'), true)) {
                add(name);
            }
        }
    } catch (const MireloError& error) {
        // A broken definition is likely what the bundle is about: the files found so far go in.
        logging::info(QStringLiteral("support bundle: definition files of {}: {}"), device_name,
                      error.message());
    }
    return files;
}

SupportBundle collect_support_bundle(ModuleFunctions& functions, const QByteArray& trace,
                                     const ModuleData* shown) {
    SupportBundle bundle;
    bundle.trace = trace;
    bundle.log_file = LogFacility::instance().file_path();
    bundle.exception_log = exception_log_path();
    // An unset device name goes on as empty text.
    const QString device = functions.settings.get_setting(text(DEVICE_NAME_KEY)).text().value_or(QString());
    bundle.definition_files = definition_files(functions.module_dir, device);
    // A null `shown` leaves configuration empty, which the writer takes as having no configuration
    // entry.
    if (shown != nullptr) {
        bundle.configuration = encode_module_data(*shown);
    }
    // The time in the about text is the moment of collection, not the moment the bundle is
    // written.
    bundle.about =
        bundle_about_text(BundleFacts{functions.tool_version, functions.tool_hash,
                                      bundle_settings(functions.settings), QDateTime::currentDateTime()});
    return bundle;
}

QString last_session_trace_path() {
    return QDir(get_writable_path()).filePath(QStringLiteral("last-session-trace.txt"));
}

void save_last_session_trace(const QByteArray& trace) {
    // QSaveFile replaces the target only on commit. A short write fails the size comparison before
    // commit, so the previous trace stays in place.
    QSaveFile file(last_session_trace_path());
    if (!file.open(QIODevice::WriteOnly) || file.write(trace) != trace.size() || !file.commit()) {
        logging::info(QStringLiteral("the last session's traffic could not be kept in {}: {}"),
                      file.fileName(), file.errorString());
    }
}

QByteArray last_session_trace() {
    return file_bytes(last_session_trace_path()).value_or(QByteArray());
}

std::optional<QString> write_support_bundle(const QString& path, const SupportBundle& bundle) {
    KZip zip(path);
    if (!zip.open(QIODevice::WriteOnly)) {
        return zip.errorString();
    }
    const QDateTime now = QDateTime::currentDateTime();
    // All entries share one mode and one time, taken once, so the three time stamps of every entry
    // agree.
    const auto put = [&zip, &now](const QString& name, const QByteArray& data) {
        return zip.writeFile(name, data, 0100644, QString(), QString(), now, now, now);
    };
    // The trace and the about text are always written, even when empty. Every later entry is
    // written only if its file reads and all earlier writes succeeded, so after the first failure
    // the rest are skipped.
    bool written =
        put(text(BUNDLE_TRACE_ENTRY), bundle.trace) && put(text(BUNDLE_ABOUT_ENTRY), bundle.about.toUtf8());
    if (const auto log = file_bytes(bundle.log_file); written && log) {
        written = put(text(BUNDLE_LOG_ENTRY), *log);
    }
    if (const auto exception_log = file_bytes(bundle.exception_log); written && exception_log) {
        written = put(text(BUNDLE_EXCEPTION_LOG_ENTRY), *exception_log);
    }
    for (const QString& definition : bundle.definition_files) {
        if (const auto bytes = file_bytes(definition); written && bytes) {
            written = put(text(BUNDLE_DEFINITIONS_FOLDER) + QFileInfo(definition).fileName(), *bytes);
        }
    }
    if (written && !bundle.configuration.isEmpty()) {
        written = put(text(BUNDLE_CONFIGURATION_ENTRY), bundle.configuration);
    }
    // The error text is taken before close. If close reports no error of its own, the text from
    // the failed write is the one returned, and if both are empty the fixed message is returned.
    const QString reason = zip.errorString();
    if (!zip.close() || !written) {
        const QString why = zip.errorString().isEmpty() ? reason : zip.errorString();
        return why.isEmpty() ? QStringLiteral("the archive could not be written") : why;
    }
    return std::nullopt;
}

QByteArray read_bundle_trace(const QString& path) {
    KZip zip(path);
    if (!zip.open(QIODevice::ReadOnly)) {
        throw ValueError(format(QStringLiteral("{} is not a support bundle: {}"), path, zip.errorString()));
    }
    const KArchiveEntry* entry = zip.directory()->entry(text(BUNDLE_TRACE_ENTRY));
    if (entry == nullptr || !entry->isFile()) {
        throw ValueError(format(QStringLiteral("{} holds no {}"), path, text(BUNDLE_TRACE_ENTRY)));
    }
    const auto* file = static_cast<const KArchiveFile*>(entry);
    // The size is checked before data() loads the entry into memory, so a trace entry over 256 MiB
    // is refused without being read.
    if (file->size() > BUNDLE_TRACE_LIMIT) {
        throw ValueError(format(QStringLiteral("the {} of {} is too large"), text(BUNDLE_TRACE_ENTRY), path));
    }
    return file->data();
}

} // namespace mirelo
