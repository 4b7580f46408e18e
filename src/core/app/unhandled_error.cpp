/*
 * Keeps one process-wide handler for errors nothing else caught, guarded by a mutex, and routes
 * errors from guarded bodies and from std::terminate to it. The handler is copied out under the
 * lock and called after the lock is released, so a handler that installs another handler does not
 * block on the mutex.
 */
#include "unhandled_error.h"

#include "exception_report.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace mirelo {

namespace {

// Function-local statics are built on first use, so they are ready even for calls made during
// other static initialisation.
QMutex& handler_mutex() {
    static QMutex mutex;
    return mutex;
}

UnhandledErrorHandler& installed_handler() {
    static UnhandledErrorHandler handler;
    return handler;
}

[[noreturn]] void on_terminate() {
    // A second terminate from inside the handler must not loop.
    static std::atomic<bool> entered{false};
    // Only the first terminate reaches the handler; any later one goes straight to abort.
    if (!entered.exchange(true)) {
        handle_unhandled_error(std::current_exception());
    }
    // The process ends here even when the handler returns normally.
    std::abort();
}

} // namespace

UnhandledErrorHandler set_unhandled_error_handler(UnhandledErrorHandler handler) {
    QMutexLocker lock(&handler_mutex());
    UnhandledErrorHandler previous = std::move(installed_handler());
    installed_handler() = std::move(handler);
    return previous;
}

void record_and_print_unhandled_error(const std::exception_ptr& error) noexcept {
    try {
        const QString text = record_unhandled_error(error);
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
    } catch (...) {
        // Reached when recording or printing throws.
        std::fputs("An unhandled exception occurred.\n", stderr);
    }
}

void handle_unhandled_error(const std::exception_ptr& error) noexcept {
    UnhandledErrorHandler handler;
    {
        QMutexLocker lock(&handler_mutex());
        handler = installed_handler();
    }
    if (!handler) {
        record_and_print_unhandled_error(error);
        return;
    }
    try {
        handler(error);
    } catch (...) {
        // The default runs with the original error, not with whatever the handler threw.
        record_and_print_unhandled_error(error);
    }
}

void install_terminate_handler() {
    std::set_terminate(on_terminate);
}

} // namespace mirelo
