#include "command_line_output.h"

#include "app/messages.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdio>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#endif

namespace mirelo {

namespace {

#ifdef Q_OS_WIN

const wchar_t* wide(const QString& text) {
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

// Writes to a console as text in its own right (any language), to a file or pipe in the local encoding.
bool write_to_handle(HANDLE handle, const QString& text) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(handle, &mode)) {
        return WriteConsoleW(handle, wide(text), DWORD(text.size()), &written, nullptr) != 0;
    }
    if (GetFileType(handle) == FILE_TYPE_UNKNOWN) {
        return false;
    }
    const QByteArray bytes = text.toLocal8Bit();
    return WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr) != 0;
}

// A windowed program started from a command prompt has no console, but may borrow the prompt's. The prompt
// does not wait for a windowed program and has shown itself again by now: the text starts on a line of
// its own.
bool write_to_parent_console(const QString& text) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        return false;
    }
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    const bool written = write_to_handle(console, QLatin1Char('\n') + text);
    if (console != INVALID_HANDLE_VALUE) {
        CloseHandle(console);
    }
    FreeConsole();
    return written;
}

void show_in_message_box(const QString& text, bool is_error) {
    const QString title = QString::fromLatin1(APP_SHORT_NAME);
    MessageBoxW(nullptr, wide(text), wide(title), MB_OK | (is_error ? MB_ICONWARNING : MB_ICONINFORMATION));
}

#else

void print(FILE* stream, const QString& text) {
    if (!text.isEmpty()) {
        std::fputs(text.toLocal8Bit().constData(), stream);
        std::fflush(stream);
    }
}

#endif

} // namespace

std::optional<CommandLineExit> early_command_line_exit(const QString& program, const QStringList& arguments,
                                                       const QString& default_module_dir,
                                                       const QString& version, const QString& home) {
    CommandLineResult result =
        parse_command_line(program, with_dev_defaults(arguments, version, home), default_module_dir, version);
    auto* end = std::get_if<CommandLineExit>(&result);
    if (end == nullptr) {
        return std::nullopt;
    }
    if (end->status == 0) {
        return std::move(*end);
    }
    // Qt also takes its own options with two dashes ("--style fusion"); those are known by name.
    static const QStringList qt_long_options = {
        QStringLiteral("style"),         QStringLiteral("stylesheet"),
        QStringLiteral("platform"),      QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"), QStringLiteral("plugin"),
        QStringLiteral("reverse"),       QStringLiteral("session"),
        QStringLiteral("widgetcount"),   QStringLiteral("qwindowgeometry"),
        QStringLiteral("qwindowtitle"),  QStringLiteral("qwindowicon"),
        QStringLiteral("display"),       QStringLiteral("geometry"),
        QStringLiteral("title")};
    const bool may_hold_qt_options =
        std::any_of(arguments.begin(), arguments.end(), [](const QString& argument) {
            if (argument.startsWith(QLatin1String("--"))) {
                return qt_long_options.contains(argument.mid(2).section(QLatin1Char('='), 0, 0));
            }
            return argument.size() > 2 && argument.startsWith(QLatin1Char('-'));
        });
    if (may_hold_qt_options) {
        return std::nullopt;
    }
    return std::move(*end);
}

void show_command_line_texts(const CommandLineExit& end) {
#ifdef Q_OS_WIN
    QString left;
    if (!end.out.isEmpty() && !write_to_handle(GetStdHandle(STD_OUTPUT_HANDLE), end.out)) {
        left += end.out;
    }
    if (!end.err.isEmpty() && !write_to_handle(GetStdHandle(STD_ERROR_HANDLE), end.err)) {
        left += end.err;
    }
    if (left.isEmpty() || write_to_parent_console(left)) {
        return;
    }
    show_in_message_box(left, end.status != 0);
#else
    print(stdout, end.out);
    print(stderr, end.err);
#endif
}

} // namespace mirelo
