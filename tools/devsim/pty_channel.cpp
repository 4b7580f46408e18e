/*
 * Serves the device over a pseudo-terminal. open creates the master and slave pair, puts the slave
 * in raw mode, makes the master non-blocking and watches it with a QSocketNotifier. Each
 * notification drains the master in read_available and emits the bytes as one received signal,
 * while send writes answers to the master. The returned slave path is what the peer opens; drop
 * and the destructor both close everything through close_fds.
 */
#include "pty_channel.h"

#ifndef Q_OS_WIN

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace mirelo::devsim {

PtyChannel::PtyChannel(QObject* parent) : Channel(parent) {}

PtyChannel::~PtyChannel() {
    close_fds();
}

QString PtyChannel::open() {
    char name[256] = {};
    // name receives the slave's device path, which open returns for printing. A failed openpty
    // throws with the system error text.
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        throw std::runtime_error(std::string("openpty failed: ") + std::strerror(errno));
    }
    termios tio{};
    if (::tcgetattr(slave_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    // The notifier is created with this as its parent, and each readable event on the master calls
    // read_available.
    connect(notifier_, &QSocketNotifier::activated, this, [this] { read_available(); });
    return QString::fromLocal8Bit(name);
}

void PtyChannel::read_available() {
    char buffer[1024];
    QByteArray bytes;
    for (;;) {
        // Reading repeats until read returns 0 or an error other than EINTR, so everything
        // available arrives in a single received signal.
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<int>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        break; // EAGAIN: all read; EIO: no slave open at the moment, nothing to read
    }
    if (!bytes.isEmpty()) {
        Q_EMIT received(bytes);
    }
}

void PtyChannel::send(const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // The loop stops once master_ is -1 after drop. On EAGAIN or EINTR it waits up to 100 ms for
    // the master to become writable and tries again, so a peer that never reads can hold up the
    // event loop.
    while (master_ >= 0 && left > 0) {
        const ssize_t n = ::write(master_, data, static_cast<size_t>(left));
        if (n > 0) {
            data += n;
            left -= n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 100); // the peer is slow to read; answers are short, so waiting a little is fine
        } else {
            break;
        }
    }
}

bool PtyChannel::drop() {
    // After this, master_ and slave_ are -1, so send does nothing and a second close is harmless.
    close_fds();
    return false;
}

void PtyChannel::close_fds() {
    if (notifier_ != nullptr) {
        notifier_->setEnabled(false);
        // deleteLater rather than delete, because this can be reached while the notifier's own
        // activated signal is still being delivered.
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
    if (slave_ >= 0) {
        ::close(slave_);
        slave_ = -1;
    }
}

} // namespace mirelo::devsim

#endif // Q_OS_WIN
