/*
 * Gathers process-level helpers. It reads the build identifier file with strict decoding and picks
 * writable and module directories. It also resolves a host name to IPv4 addresses under a bounded
 * wait to decide whether the machine is at home. Finally it walks up the parent processes to tell
 * whether a development tool started the program. Each helper reports trouble as a fallback text,
 * an empty list, a false or an absent value.
 */
#include "utils.h"

#include "app/build_config.h"
#include "logging.h"
#include "messages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextCodec>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>

#if defined(Q_OS_WIN)
#include <QHostAddress>
#include <QHostInfo>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <tlhelp32.h>

#include <map>
#elif defined(Q_OS_UNIX)
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace mirelo {

namespace {

std::optional<QString> decode_utf8_strictly(const QByteArray& bytes) {
    QTextCodec* codec = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    // invalidChars counts bytes that are not UTF-8, and remainingChars counts a sequence cut off
    // at the end; either one rejects the whole text, where a plain decode would put replacement
    // characters in.
    const QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0) {
        return std::nullopt;
    }
    return text;
}

// Qt's own UTF-16 decoder replaces broken surrogates silently; an identifier must come out whole or not at
// all.
std::optional<QString> decode_utf16le_strictly(const QByteArray& bytes) {
    // An odd byte count cannot be whole 16-bit units.
    if (bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    QString text;
    text.reserve(bytes.size() / 2);
    bool expect_low = false;
    for (int i = 0; i < bytes.size(); i += 2) {
        // Little-endian: the first byte is the low half, so bytes 41 00 give U+0041.
        const char16_t unit = char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8));
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // A low surrogate is accepted only right after a high one, and after a high one only a low
        // one may follow: D83D DE00 passes, while DE00 alone or D83D 0041 fails.
        if (expect_low != low || (expect_low && high)) {
            return std::nullopt;
        }
        expect_low = high;
        text.append(QChar(unit));
    }
    // A text ending on a high surrogate is cut off and rejected.
    if (expect_low) {
        return std::nullopt;
    }
    return text;
}

QString ascii_only(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Non-ASCII units are dropped, not replaced, so a byte-order mark U+FEFF decoded from
        // either encoding disappears.
        if (c.unicode() < 0x80) {
            out.append(c);
        }
    }
    return out;
}

} // namespace

std::optional<QString> decode_git_hash(const QByteArray& bytes) {
    std::optional<QString> text = decode_utf8_strictly(bytes);
    if (!text) {
        // UTF-16LE is tried only when the bytes are not valid UTF-8, for example a file that
        // starts with the bytes FF FE.
        text = decode_utf16le_strictly(bytes);
    }
    if (!text) {
        return std::nullopt;
    }
    // The file is one line of text; its line break is not part of the name.
    return ascii_only(*text).trimmed();
}

QString get_git_hash() {
    // The file is looked up in the current working directory, not the program directory.
    QFile file(QDir::current().filePath(QString::fromLatin1(GIT_HASH_FILE_NAME)));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString::fromLatin1(GIT_HASH_UNCONTROLLED);
    }
    // A missing file, one that fails to open, or one that fails both decodings all give the same
    // fallback text.
    return decode_git_hash(file.readAll()).value_or(QString::fromLatin1(GIT_HASH_UNCONTROLLED));
}

QString get_writable_path(const std::optional<QString>& suffix, bool document) {
    // When document is true the Documents location is used; otherwise the app-local data location
    // is used, with the app data location as a fallback when that is empty.
    QString base = QStandardPaths::writableLocation(document ? QStandardPaths::DocumentsLocation
                                                             : QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty() && !document) {
        base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    // QDir::filePath returns an absolute suffix unchanged, so an absolute suffix replaces the
    // base.
    QString path = suffix ? QDir(base).filePath(*suffix) : base;
    path = QDir::cleanPath(path);
    // The result of mkpath is not checked; the path is returned whether or not the directory could
    // be made.
    QDir().mkpath(path);
    return path;
}

QString get_timestamp() {
    // Local time, in the layout given by TIMESTAMP_FORMAT.
    return QDateTime::currentDateTime().toString(QString::fromLatin1(TIMESTAMP_FORMAT));
}

QString installed_module_dir(const QString& program_dir) {
    return installed_module_dir(program_dir, QString::fromUtf8(build::MODULES_FROM_PROGRAM_DIR));
}

QString installed_module_dir(const QString& program_dir, const QString& relative) {
    const QDir dir(program_dir);
    const QString beside = dir.filePath(QString::fromLatin1(APP_MODULES_DIR_NAME));
    // A modules directory right beside the program wins when it exists; an empty relative path
    // always yields the beside path, whether it exists or not.
    if (relative.isEmpty() || QFileInfo(beside).isDir()) {
        return beside;
    }
    // Otherwise the build's relative path is resolved from the program directory and normalised.
    return QDir::cleanPath(dir.filePath(relative));
}

std::optional<QStringList> resolve_ipv4(const QString& host, QString& error) {
#if defined(Q_OS_WIN)
    // Qt's blocking look-up starts Winsock itself and asks the same system resolver.
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError) {
        error = info.errorString();
        return std::nullopt;
    }
    QStringList addresses;
    for (const QHostAddress& address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            addresses << address.toString();
        }
    }
    // Only IPv4 entries are kept, so a name with only IPv6 addresses gives an empty list rather
    // than an error.
    return addresses;
#elif defined(Q_OS_UNIX)
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Asking for one socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found);
    if (status != 0) {
        error = QString::fromLocal8Bit(gai_strerror(status));
        return std::nullopt;
    }
    QStringList addresses;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        // An entry that fails conversion is skipped rather than failing the look-up.
        if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) != nullptr) {
            addresses << QString::fromLatin1(text);
        }
    }
    // Freed only on success; after a failing call nothing was handed back.
    freeaddrinfo(found);
    return addresses;
#else
    Q_UNUSED(host);
    error = QStringLiteral("name look-up is not available on this platform");
    return std::nullopt;
#endif
}

bool check_at_home() {
    return check_at_home(QString::fromUtf8(build::AT_HOME_HOST), QString::fromUtf8(build::AT_HOME_ADDRESS),
                         AT_HOME_TIMEOUT_MSECS);
}

bool check_at_home(const QString& host, const QString& address, int timeout_ms,
                   const HostResolver& resolver) {
    // Without both a host and an address no look-up is started, and the answer is false.
    if (host.isEmpty() || address.isEmpty()) {
        logging::debug(QString::fromLatin1(AT_HOME_NOT_CONFIGURED));
        logging::debug(QString::fromLatin1(AT_HOME_RESULT), false);
        return false;
    }
    logging::debug(QString::fromLatin1(AT_HOME_LOOKUP_STARTS), host);

    // The worker may outlive this call; what it writes to lives as long as either side holds it.
    struct Lookup {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::optional<QStringList> addresses;
        QString error;
    };
    // Shared ownership lets the detached worker write its result after this call has already
    // returned on time-out.
    auto lookup = std::make_shared<Lookup>();
    // The resolver and host are captured by value, so the worker does not refer to this call's
    // parameters.
    std::thread([lookup, resolver, host] {
        QString error;
        std::optional<QStringList> addresses = resolver(host, error);
        std::lock_guard<std::mutex> lock(lookup->mutex);
        lookup->addresses = std::move(addresses);
        lookup->error = error;
        lookup->done = true;
        lookup->finished.notify_all();
    }).detach();

    bool at_home = false;
    {
        std::unique_lock<std::mutex> lock(lookup->mutex);
        // The predicate covers spurious wake-ups and a worker that finished before the wait began.
        const bool in_time = lookup->finished.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                                       [&lookup] { return lookup->done; });
        if (!in_time) {
            // The lock is released before logging, so the worker is not kept waiting on the mutex
            // while the line is written.
            lock.unlock();
            logging::debug(QString::fromLatin1(AT_HOME_TIMED_OUT), host);
        } else if (!lookup->addresses) {
            // The message is copied while the lock is still held, because the worker writes the
            // same field under that lock.
            const QString error = lookup->error;
            lock.unlock();
            logging::debug(QString::fromLatin1(AT_HOME_FAILED), host, error);
        } else {
            at_home = lookup->addresses->contains(address);
        }
    }
    logging::debug(QString::fromLatin1(AT_HOME_RESULT), at_home);
    return at_home;
}

// Nearest first: names[0] is the direct parent, then its parent, up to 64 names. On systems other
// than Windows and Linux the list is empty.
QStringList parent_process_names() {
    QStringList names;
#if defined(Q_OS_WIN)
    // One snapshot of all processes gives each one's parent and executable name ("devenv.exe").
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return names;
    }
    // Process id mapped to its parent id and executable name.
    std::map<DWORD, std::pair<DWORD, QString>> processes;
    PROCESSENTRY32W entry{};
    // Process32FirstW needs dwSize set to the entry size before the first call.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        processes[entry.th32ProcessID] = {entry.th32ParentProcessID,
                                          QString::fromWCharArray(entry.szExeFile)};
    }
    CloseHandle(snapshot);
    auto own = processes.find(GetCurrentProcessId());
    // If the own process is not in the snapshot, or its parent id is 0, the walk lists nothing.
    DWORD parent = own == processes.end() ? 0 : own->second.first;
    // A bounded walk: process ids are reused, so a chain may even loop back on itself.
    for (int depth = 0; depth < 64 && parent != 0; ++depth) {
        const auto found = processes.find(parent);
        if (found == processes.end()) {
            break;
        }
        names << found->second.second;
        parent = found->second.first;
    }
#elif defined(Q_OS_LINUX)
    // /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may itself hold blanks and parentheses.
    auto read_stat = [](qint64 pid, QString& name, qint64& parent) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('(');
        // The first "(" and the last ")" are used, so a comm such as "a) b" still parses.
        const int close = line.lastIndexOf(')');
        if (open < 0 || close < open) {
            return false;
        }
        name = QString::fromLocal8Bit(line.mid(open + 1, close - open - 1));
        // After ") " the fields are state, parent id and so on. For "1234 (bash) S 1000 ..." the
        // rest is "S 1000 ...", and fields[1] is "1000".
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        bool ok = false;
        parent = fields.size() > 1 ? fields[1].toLongLong(&ok) : 0;
        return ok;
    };
    QString name;
    qint64 parent = 0;
    // The program's own entry gives only its parent; its own name is not listed.
    if (!read_stat(qint64(getpid()), name, parent)) {
        return names;
    }
    // A bounded walk: a chain deeper than this is not a start from a development environment anyway.
    for (int depth = 0; depth < 64 && parent > 1; ++depth) {
        // The pid is taken by value, so the next parent id can be written into the same variable.
        if (!read_stat(parent, name, parent)) {
            break;
        }
        names << name;
    }
#endif
    return names;
}

bool is_dev_process_chain(const QStringList& parent_names) {
    static const QStringList dev_environments = {
        QStringLiteral("qtcreator"),   QStringLiteral("qtcreator_proce"),
        QStringLiteral("gdb"),         QStringLiteral("lldb"),
        QStringLiteral("lldb-server"), QStringLiteral("clion"),
        QStringLiteral("clion.sh"),    QStringLiteral("code"),
        QStringLiteral("devenv.exe"),
    };
    static const QString windows_suffix = QStringLiteral(".exe");
    for (const QString& name : parent_names) {
        // Windows names carry their file suffix ("qtcreator.exe"); the list names most without it.
        const bool has_suffix = name.endsWith(windows_suffix, Qt::CaseInsensitive);
        // Names match case-insensitively, either as given or after a trailing ".exe" of any case
        // is dropped: "QtCreator.EXE" matches through "QtCreator".
        if (dev_environments.contains(name, Qt::CaseInsensitive) ||
            (has_suffix &&
             dev_environments.contains(name.chopped(windows_suffix.size()), Qt::CaseInsensitive))) {
            return true;
        }
    }
    return false;
}

bool detect_is_dev() {
    try {
        return is_dev_process_chain(parent_process_names());
    } catch (...) {
        // Any failure in the walk counts as not started from a development tool.
        return false;
    }
}

void let_interrupt_end_process() {
    // Restores the default SIGINT action, under which an interrupt ends the process.
    std::signal(SIGINT, SIG_DFL);
}

} // namespace mirelo
