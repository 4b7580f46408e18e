#include "ip_receive_process.h"

#include "ipconnect_errors.h"

#include "app/logging.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace mirelo {

namespace {

// The fourth time-out in a row without data releases the pending bytes.
constexpr int QUIET_TIMEOUTS_BEFORE_DELIVERY = 3;

} // namespace

IpReceiveProcess::IpReceiveProcess(std::shared_ptr<IpSocket> sock, std::shared_ptr<SocketHandOver> sock_queue,
                                   double timeout, IpConsole console, QObject* parent)
    : QThread(parent), sock_(std::move(sock)), sock_queue_(std::move(sock_queue)), timeout_(timeout),
      console_(std::move(console)) {
    qRegisterMetaType<std::exception_ptr>();
}

IpReceiveProcess::~IpReceiveProcess() {
    must_stop_.store(true);
    wait();
}

QByteArray IpReceiveProcess::read(int max_rd) {
    QMutexLocker lock(&mutex_);
    const QByteArray taken = rd_queue_.left(max_rd);
    rd_queue_.remove(0, taken.size());
    if (taken.isEmpty() && stream_ended_ && stream_end_is_final()) {
        throw ConnectionResetError(QStringLiteral("Connection closed by peer"));
    }
    return taken;
}

void IpReceiveProcess::begin_stream() {
    QMutexLocker lock(&mutex_);
    stream_ended_ = false;
}

void IpReceiveProcess::end_stream(const QByteArray& bytes) {
    QMutexLocker lock(&mutex_);
    rd_queue_.append(bytes);
    stream_ended_ = true;
}

void IpReceiveProcess::close() {
    must_stop_.store(true);
    QCoreApplication::processEvents();
    // Every wait of the thread is bounded by one receive time-out, so it ends soon after the request.
    wait();
    QCoreApplication::processEvents();
}

std::exception_ptr IpReceiveProcess::first_failure() const {
    QMutexLocker lock(&mutex_);
    return first_failure_;
}

void IpReceiveProcess::deliver(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return;
    }
    QMutexLocker lock(&mutex_);
    rd_queue_.append(bytes);
}

void IpReceiveProcess::report_failure(const std::exception_ptr& error, const QString& console_prefix) {
    console_(console_prefix + failure_text(error));
    {
        QMutexLocker lock(&mutex_);
        if (!first_failure_) {
            first_failure_ = error;
        }
    }
    Q_EMIT thread_failed(error);
}

void IpReceiveProcess::pause() {
    QThread::msleep(static_cast<unsigned long>(std::max(1.0, std::ceil(timeout_ * 1000.0))));
}

void IpReceiveProcess::wait_for_stop() {
    while (!stop_requested()) {
        pause();
    }
}

bool IpReceiveProcess::receive(IpSocket& sock, const QByteArray& initial) {
    static const QString receive_failure = QStringLiteral("[ipconnect][00] Error: ");
    QByteArray pending = initial;
    int quiet = 0;
    for (;;) {
        IpSocket::Received got;
        try {
            got = sock.receive(SOCKET_MAX_READ_NUM, timeout_);
        } catch (...) {
            // What came before the failure is a valid answer: keep it for the reader.
            deliver(pending);
            report_failure(std::current_exception(), receive_failure);
            return false;
        }
        if (!got.bytes.isEmpty()) {
            pending.append(got.bytes);
            quiet = 0;
        } else if (got.timed_out) {
            ++quiet;
            if (!pending.isEmpty() && quiet > QUIET_TIMEOUTS_BEFORE_DELIVERY) {
                deliver(pending);
                pending.clear();
                quiet = 0;
            }
        }
        if (got.peer_closed) {
            // The stream is over: no more bytes can complete the pending ones, and waiting on a closed
            // stream would only spin. Whether the close came too early is for the reader to tell: only it
            // knows whether it still awaits an answer.
            end_stream(pending);
            logging::debug(QStringLiteral("[ipconnect] connection closed by peer"));
            return false;
        }
        if (stop_requested()) {
            Q_EMIT thread_finished(QStringLiteral("[ipconnect][20] must_stop"));
            return true;
        }
    }
}

void IpClientReceiveProcess::run() {
    receive(*sock_, QByteArray());
}

void TcpServerReceiveProcess::run() {
    static const QString server_failure = QStringLiteral("[ipconnect][02] Error: ");
    try {
        sock_->listen(1);
        for (;;) {
            std::shared_ptr<IpSocket> connection = sock_->accept(timeout());
            if (!connection) {
                if (stop_requested()) {
                    Q_EMIT thread_finished(QStringLiteral("[ipconnect][21] must_stop"));
                    break;
                }
                continue;
            }
            begin_stream();
            if (sock_queue_) {
                sock_queue_->put({connection, std::nullopt});
            }
            const bool stopped = receive(*connection, QByteArray());
            // Also tells the sender, which may still hold this connection, that it is gone.
            connection->shutdown();
            if (stopped) {
                Q_EMIT thread_finished(QStringLiteral("[ipconnect][23] close"));
                return;
            }
        }
    } catch (...) {
        report_failure(std::current_exception(), server_failure);
    }
    wait_for_stop();
    Q_EMIT thread_finished(QStringLiteral("[ipconnect][22] must_stop"));
}

void UdpServerReceiveProcess::run() {
    static const QString receive_failure = QStringLiteral("[ipconnect][00] Error: ");
    while (!stop_requested()) {
        IpSocket::Received first;
        try {
            first = sock_->receive(SOCKET_MAX_READ_NUM, timeout());
        } catch (...) {
            report_failure(std::current_exception(), receive_failure);
            return;
        }
        if (first.timed_out) {
            continue;
        }
        if (sock_queue_) {
            sock_queue_->put({sock_, first.sender});
        }
        receive(*sock_, first.bytes);
        return;
    }
}

} // namespace mirelo
