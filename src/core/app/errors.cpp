/*
 * Captures the call stack when a MireloError is built, and reads the type name, message and stack
 * of any std::exception. On glibc the frames come from backtrace and dladdr; on other platforms
 * the stack stays empty. For exceptions that are not MireloError, the error_ functions fall back
 * to the demangled C++ type name, what() and an empty stack.
 */
#include "errors.h"

#if defined(__GNUC__)
#include <cxxabi.h>
#endif

#include <cstdlib>
#include <memory>
#include <typeinfo>

#if defined(__GLIBC__)
#include <dlfcn.h>
#include <execinfo.h>
#endif

namespace mirelo {

namespace {

QString demangle(const char* name) {
#if defined(__GNUC__)
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, which the unique_ptr frees with std::free. When
    // demangling fails, the raw name is returned instead.
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && plain ? QString::fromUtf8(plain.get()) : QString::fromUtf8(name);
#else
    // Visual C++ gives type names in their readable form already.
    return QString::fromUtf8(name);
#endif
}

} // namespace

QStringList capture_call_stack(int skip_frames) {
    QStringList frames;
#if defined(__GLIBC__)
    constexpr int max_frames = 64;
    void* addresses[max_frames];
    // Only the innermost 64 frames are recorded; a deeper stack loses its outermost frames.
    const int count = backtrace(addresses, max_frames);
    // Skip this function itself as well as the frames the caller asked to hide.
    for (int i = 1 + skip_frames; i < count; ++i) {
        Dl_info info{};
        // A frame with a symbol shows the name, the offset from it and the object file. Without a
        // symbol it shows the offset from the object's base. With no object at all it shows the
        // raw address.
        if (dladdr(addresses[i], &info) != 0 && info.dli_sname != nullptr) {
            const auto offset = static_cast<const char*>(addresses[i]) - static_cast<const char*>(info.dli_saddr);
            const QString function = demangle(info.dli_sname);
            frames << QStringLiteral("  %1 + 0x%2 (%3)")
                          .arg(function)
                          .arg(static_cast<qulonglong>(offset), 0, 16)
                          .arg(QString::fromLocal8Bit(info.dli_fname));
            if (function == QLatin1String("main")) {
                break; // what lies below main is the C run time, the same in every report
            }
        } else if (dladdr(addresses[i], &info) != 0 && info.dli_fname != nullptr) {
            const auto offset = static_cast<const char*>(addresses[i]) - static_cast<const char*>(info.dli_fbase);
            frames << QStringLiteral("  ?? (%1 + 0x%2)")
                          .arg(QString::fromLocal8Bit(info.dli_fname))
                          .arg(static_cast<qulonglong>(offset), 0, 16);
        } else {
            frames << QStringLiteral("  ?? [%1]").arg(reinterpret_cast<quintptr>(addresses[i]), 0, 16);
        }
    }
#else
    Q_UNUSED(skip_frames);
#endif
    return frames;
}

MireloError::MireloError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message), what_(message.toStdString()),
      call_stack_(capture_call_stack(1)) {
    // Kinds that inherit this constructor add a frame of their own; the stack starts where it was raised.
    while (!call_stack_.isEmpty() && call_stack_.first().contains(QLatin1String("::MireloError("))) {
        call_stack_.removeFirst();
    }
}

void MireloError::prepend_message(const QString& context) {
    message_.prepend(context);
    // what_ has to follow message_, because what() returns the buffer of what_.
    what_ = message_.toStdString();
}

QString error_type_name(const std::exception& error) {
    // dynamic_cast tells our errors from others; type_name is virtual, so each kind declared with
    // MIRELO_DECLARE_ERROR gives its own name.
    if (const auto* ours = dynamic_cast<const MireloError*>(&error)) {
        return QString::fromLatin1(ours->type_name());
    }
    return demangle(typeid(error).name());
}

QString error_message(const std::exception& error) {
    if (const auto* ours = dynamic_cast<const MireloError*>(&error)) {
        return ours->message();
    }
    return QString::fromLocal8Bit(error.what());
}

QStringList error_call_stack(const std::exception& error) {
    if (const auto* ours = dynamic_cast<const MireloError*>(&error)) {
        return ours->call_stack();
    }
    return {};
}

} // namespace mirelo
