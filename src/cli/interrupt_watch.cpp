#include "interrupt_watch.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace mirelo::cli {

namespace {

int pipe_fds[2] = {-1, -1};

extern "C" void on_sigint(int) {
    // Only async-signal-safe work here: one byte into the pipe.
    const char byte = 1;
    const ssize_t written = ::write(pipe_fds[1], &byte, 1);
    (void)written;
}

} // namespace

InterruptWatch::InterruptWatch(std::function<void()> on_interrupt, QObject* parent)
    : QObject(parent), on_interrupt_(std::move(on_interrupt)) {
    if (::pipe(pipe_fds) != 0) {
        return;
    }
    for (int fd : pipe_fds) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    notifier_ = new QSocketNotifier(pipe_fds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
    struct sigaction action {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
}

InterruptWatch::~InterruptWatch() {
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
    while (::read(pipe_fds[0], bytes, sizeof bytes) > 0) {
    }
    if (on_interrupt_) {
        on_interrupt_();
    }
}

} // namespace mirelo::cli
