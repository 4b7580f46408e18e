// The one place an error goes that no step handled. Entries from the event loop (request slots, timers,
// queued signals) run their bodies inside `guarded`, so no error crosses Qt's own code. The front end
// installs its handler (the widget box, or the console); until then errors are recorded and printed.
#pragma once

#include <exception>
#include <functional>
#include <utility>

namespace mirelo {

using UnhandledErrorHandler = std::function<void(const std::exception_ptr&)>;

// Installs the handler of unhandled errors and returns the one it replaces. An empty handler restores
// the default, which writes the exception log and prints notice and report to standard error.
UnhandledErrorHandler set_unhandled_error_handler(UnhandledErrorHandler handler);

// Hands an error to the installed handler. Never throws: a failing handler falls back to the default.
void handle_unhandled_error(const std::exception_ptr& error) noexcept;

// The default handler.
void record_and_print_unhandled_error(const std::exception_ptr& error) noexcept;

// Makes a call of std::terminate (an error escaping a thread or a noexcept function) pass through the
// handler before the process ends.
void install_terminate_handler();

// Runs `body`; an error escaping it goes to the handler and the caller goes on. Returns whether the body
// finished without error.
template <typename Body> bool guarded(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
        return true;
    } catch (...) {
        handle_unhandled_error(std::current_exception());
        return false;
    }
}

} // namespace mirelo
