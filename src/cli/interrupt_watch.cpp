/*
 * Turns Ctrl+C into one call of the watch's callback on the watch's own thread. On Windows a
 * console control handler posts a queued `drain`. Elsewhere the SIGINT handler writes a byte to a
 * pipe, and a socket notifier on the reading end calls `drain`. The handler's state (the current
 * watch, or the pipe) lives at file scope, so it serves one watch at a time.
 */
#include "interrupt_watch.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QMetaObject>

#include <mutex>
#else
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace mirelo::cli {

#ifdef Q_OS_WIN

// Windows calls the console control handler on a thread of its own, so the handler may post an event to
// the watch; the mutex keeps the watch alive while it does.
namespace {

std::mutex watch_mutex;
InterruptWatch* current_watch = nullptr;

BOOL WINAPI on_console_control(DWORD event) {
    // Other events such as closing the console return FALSE, so the next handler, in the end the
    // system's default, deals with them.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(watch_mutex);
    // Once the destructor has cleared the pointer, the event is left to the default handling.
    if (current_watch == nullptr) {
        return FALSE;
    }
    // The queued call runs `drain` on the watch's thread the next time that thread processes
    // events, not on the system's handler thread.
    QMetaObject::invokeMethod(current_watch, [watch = current_watch] { watch->drain(); }, Qt::QueuedConnection);
    return TRUE;
}

} // namespace

InterruptWatch::InterruptWatch(std::function<void()> on_interrupt, QObject* parent)
    : QObject(parent), on_interrupt_(std::move(on_interrupt)) {
    {
        std::lock_guard<std::mutex> lock(watch_mutex);
        current_watch = this;
    }
    SetConsoleCtrlHandler(on_console_control, TRUE);
}

InterruptWatch::~InterruptWatch() {
    SetConsoleCtrlHandler(on_console_control, FALSE);
    std::lock_guard<std::mutex> lock(watch_mutex);
    current_watch = nullptr;
}

void InterruptWatch::drain() {
    if (on_interrupt_) {
        on_interrupt_();
    }
}

#else

namespace {

int pipe_fds[2] = {-1, -1};

extern "C" void on_sigint(int) {
    // Only async-signal-safe work here: one byte into the pipe.
    const char byte = 1;
    // If the non-blocking pipe is full, the write fails and the byte is lost; one unread byte is
    // enough for `drain` to run.
    const ssize_t written = ::write(pipe_fds[1], &byte, 1);
    (void)written;
}

} // namespace

InterruptWatch::InterruptWatch(std::function<void()> on_interrupt, QObject* parent)
    : QObject(parent), on_interrupt_(std::move(on_interrupt)) {
    // Without a pipe, neither the notifier nor the handler is installed, and SIGINT keeps its
    // default action.
    if (::pipe(pipe_fds) != 0) {
        return;
    }
    // Non-blocking ends lets the handler never block and lets `drain`'s read loop stop once the
    // pipe is empty; close-on-exec keeps child processes from inheriting the pipe.
    for (int fd : pipe_fds) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    notifier_ = new QSocketNotifier(pipe_fds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
    struct sigaction action {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupts instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
}

InterruptWatch::~InterruptWatch() {
    // The default action is restored before the pipe is closed, so a late signal cannot write into
    // a closed descriptor.
    std::signal(SIGINT, SIG_DFL);
    delete notifier_;
    for (int& fd : pipe_fds) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void InterruptWatch::drain() {
    char bytes[16];
    // Reading until the pipe is empty turns several presses made before events were processed into
    // a single callback.
    while (::read(pipe_fds[0], bytes, sizeof bytes) > 0) {
    }
    if (on_interrupt_) {
        on_interrupt_();
    }
}

#endif

} // namespace mirelo::cli
