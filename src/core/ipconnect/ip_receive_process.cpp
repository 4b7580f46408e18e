/*
 * Runs a thread that takes bytes from a socket and hands them to the owner's thread through a
 * locked queue. Bytes first gather as pending and move to the read queue after four quiet
 * time-outs in a row, when the peer closes, or before a receive failure is reported. A backlog
 * above RECEIVE_BUFFER_LIMIT discards everything and fails the link. The owner drains the queue
 * with read() or read_datagrams(), which raise a flood or a final end of stream only when a call
 * takes nothing. The servers first get a socket (TCP accepts one connection at a time, UDP waits
 * for a first datagram) and pass it to the sender through the hand-over queue.
 */
#include "ip_receive_process.h"

#include "ipconnect_errors.h"

#include "app/logging.h"
#include "app/text_format.h"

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
    // Lets the std::exception_ptr of thread_failed travel through a queued signal connection to
    // another thread.
    qRegisterMetaType<std::exception_ptr>();
}

// Requests the stop and blocks until run() has returned, so the thread never outlives the members
// it uses.
IpReceiveProcess::~IpReceiveProcess() {
    must_stop_.store(true);
    wait();
}

// Example: queue ["abcdef"], read(4) takes "abcd" and leaves front_taken_ at 4; the next read(4)
// finds 2 left within its room of 4, takes "ef" and pops the piece.
QByteArray IpReceiveProcess::read(int max_rd) {
    QMutexLocker lock(&mutex_);
    QByteArray taken;
    while (!rd_queue_.empty() && taken.size() < max_rd) {
        const QByteArray& front = rd_queue_.front();
        const int room = max_rd - taken.size();
        const int left = front.size() - front_taken_;
        if (left <= room) {
            taken.append(front.constData() + front_taken_, left);
            rd_queue_.pop_front();
            front_taken_ = 0;
        } else {
            // An offset into the piece rather than a copy of its rest, so a long burst read in small
            // parts costs no more than one pass.
            taken.append(front.constData() + front_taken_, room);
            front_taken_ += room;
        }
    }
    // Only the queued count shrinks here; pending bytes are counted apart in pending_bytes_.
    queued_bytes_ -= taken.size();
    // Bytes that arrived before a flood or an end of stream are read first; the error comes only
    // once a call gets nothing.
    if (taken.isEmpty()) {
        throw_if_over();
    }
    return taken;
}

QList<QByteArray> IpReceiveProcess::read_datagrams() {
    QMutexLocker lock(&mutex_);
    QList<QByteArray> pieces;
    for (QByteArray& piece : rd_queue_) {
        // Only the first piece can be partly read, so front_taken_ is cleared after it and every
        // later piece moves out whole.
        pieces << (front_taken_ > 0 ? piece.mid(front_taken_) : std::move(piece));
        front_taken_ = 0;
    }
    rd_queue_.clear();
    queued_bytes_ = 0;
    if (pieces.isEmpty()) {
        throw_if_over();
    }
    return pieces;
}

void IpReceiveProcess::throw_if_over() {
    if (flood_) {
        // Marks the flood as seen by the reader, so first_failure() does not hand it back again.
        flood_reported_ = true;
        std::rethrow_exception(flood_);
    }
    // An ended stream alone is not enough: stream_end_is_final() must also hold; begin_stream()
    // clears the end for each new TCP connection.
    if (stream_ended_ && stream_end_is_final()) {
        throw ConnectionResetError(QStringLiteral("Connection closed by peer"));
    }
}

int IpReceiveProcess::held_bytes() const {
    QMutexLocker lock(&mutex_);
    return queued_bytes_ + pending_bytes_.load();
}

bool IpReceiveProcess::flooded() const {
    QMutexLocker lock(&mutex_);
    return bool(flood_);
}

void IpReceiveProcess::begin_stream() {
    QMutexLocker lock(&mutex_);
    stream_ended_ = false;
}

// Unlike deliver(), also runs with nothing pending, because the end must be recorded either way;
// it is set under the same lock as the pieces, so a reader that finds the queue empty also sees
// the end.
void IpReceiveProcess::end_stream(Pending& pending) {
    QMutexLocker lock(&mutex_);
    for (QByteArray& piece : pending.pieces) {
        queued_bytes_ += piece.size();
        rd_queue_.push_back(std::move(piece));
    }
    pending_bytes_.store(0);
    pending = Pending();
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
    // Returns nothing when the first failure is a flood that read() or read_datagrams() has
    // already thrown.
    if (flood_reported_ && first_failure_ == flood_) {
        return nullptr;
    }
    return first_failure_;
}

void IpReceiveProcess::add_pending(Pending& pending, const QByteArray& bytes, bool keeps_bounds) {
    // On a datagram socket each datagram stays its own piece, which keeps the boundaries for
    // read_datagrams(); stream bytes join the last piece.
    if (keeps_bounds || pending.pieces.isEmpty()) {
        pending.pieces << bytes;
    } else {
        pending.pieces.last().append(bytes);
    }
    pending.bytes += bytes.size();
    // Published for held_bytes() on the owner's thread, which cannot see the receiver's local
    // Pending.
    pending_bytes_.store(pending.bytes);
}

void IpReceiveProcess::deliver(Pending& pending) {
    if (pending.pieces.isEmpty()) {
        return;
    }
    {
        QMutexLocker lock(&mutex_);
        for (QByteArray& piece : pending.pieces) {
            queued_bytes_ += piece.size();
            rd_queue_.push_back(std::move(piece));
        }
        // In the same step, so that held_bytes() never counts a byte twice.
        pending_bytes_.store(0);
    }
    pending = Pending();
}

bool IpReceiveProcess::over_limit(const Pending& pending) const {
    QMutexLocker lock(&mutex_);
    // Counts the unread queue and the pending bytes together, so a reader that never reads and a
    // peer that never pauses both trip it.
    return qint64(queued_bytes_) + pending.bytes > RECEIVE_BUFFER_LIMIT;
}

void IpReceiveProcess::fail_for_flood(IpSocket& sock, Pending& pending) {
    // Pending bytes are dropped as well: after a flood nothing more of the link is delivered.
    pending = Pending();
    pending_bytes_.store(0);
    const std::exception_ptr error = std::make_exception_ptr(ReceiveOverflowError(
        format(QStringLiteral("more than {} bytes arrived without being read: the link is closed"),
               RECEIVE_BUFFER_LIMIT)));
    {
        QMutexLocker lock(&mutex_);
        // Swapped out rather than cleared, so the memory goes back at once.
        std::deque<QByteArray>().swap(rd_queue_);
        front_taken_ = 0;
        queued_bytes_ = 0;
        flood_ = error;
        if (!first_failure_) {
            first_failure_ = error;
        }
    }
    // Only a stream socket is shut down; a datagram socket is left open.
    if (sock.kind() == IpSocket::Kind::Stream) {
        sock.shutdown();
    }
    console_(QStringLiteral("[ipconnect][00] Error: ") + failure_text(error));
}

void IpReceiveProcess::report_failure(const std::exception_ptr& error, const QString& console_prefix) {
    console_(console_prefix + failure_text(error));
    {
        QMutexLocker lock(&mutex_);
        if (!first_failure_) {
            first_failure_ = error;
        }
    }
    // Emitted after first_failure_ is recorded, so a slot that calls first_failure() already finds
    // it.
    Q_EMIT thread_failed(error);
}

void IpReceiveProcess::pause() {
    // Example: a time-out of 0.0025 s sleeps 3 ms; a time-out of 0 still sleeps 1 ms, so the loop
    // never spins.
    QThread::msleep(static_cast<unsigned long>(std::max(1.0, std::ceil(timeout_ * 1000.0))));
}

void IpReceiveProcess::wait_for_stop() {
    while (!stop_requested()) {
        pause();
    }
}

// Returns true only when stopped on request; false after a receive failure, a flood or the peer's
// close. `initial` holds bytes a caller has already taken from the socket.
bool IpReceiveProcess::receive(IpSocket& sock, const QByteArray& initial) {
    static const QString receive_failure = QStringLiteral("[ipconnect][00] Error: ");
    const bool keeps_bounds = sock.kind() == IpSocket::Kind::Datagram;
    Pending pending;
    if (!initial.isEmpty()) {
        add_pending(pending, initial, keeps_bounds);
    }
    int quiet = 0;
    for (;;) {
        IpSocket::Received got;
        try {
            // Bounded by the time-out, so the stop check below runs at least once per time-out.
            got = sock.receive(SOCKET_MAX_READ_NUM, timeout_);
        } catch (...) {
            // What came before the failure is a valid answer: keep it for the reader.
            deliver(pending);
            report_failure(std::current_exception(), receive_failure);
            return false;
        }
        if (!got.bytes.isEmpty()) {
            add_pending(pending, got.bytes, keeps_bounds);
            quiet = 0;
            if (over_limit(pending)) {
                fail_for_flood(sock, pending);
                return false;
            }
        } else if (got.timed_out) {
            ++quiet;
            // Example: with a time-out of 0.1 s, bytes are delivered about 0.4 s after the last of
            // them arrived, since any new data resets quiet to 0.
            if (!pending.pieces.isEmpty() && quiet > QUIET_TIMEOUTS_BEFORE_DELIVERY) {
                deliver(pending);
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
        // Checked after every receive, so a requested stop ends the loop within one time-out.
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
        // A backlog of one: connections are served one after another, each until it ends.
        sock_->listen(1);
        for (;;) {
            std::shared_ptr<IpSocket> connection = sock_->accept(timeout());
            // No connection came within the time-out: check for a stop and accept again.
            if (!connection) {
                if (stop_requested()) {
                    Q_EMIT thread_finished(QStringLiteral("[ipconnect][21] must_stop"));
                    break;
                }
                continue;
            }
            // Clears the end of the previous connection, so the reader does not see this one as
            // closed.
            begin_stream();
            if (sock_queue_) {
                sock_queue_->put({connection, std::nullopt});
            }
            // A false result (failure or peer close) goes on to the next connection, unless it was
            // a flood.
            const bool stopped = receive(*connection, QByteArray());
            // Also tells the sender, which may still hold this connection, that it is gone.
            connection->shutdown();
            if (stopped) {
                Q_EMIT thread_finished(QStringLiteral("[ipconnect][23] close"));
                return;
            }
            // A flooded link has failed as a whole: no further connection is served.
            if (flooded()) {
                break;
            }
        }
    } catch (...) {
        report_failure(std::current_exception(), server_failure);
    }
    // After a listen, accept or flood failure the thread idles until a stop is requested, and only
    // then reports that it has finished.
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
        // A time-out only repeats the stop check; no socket is handed over before a first datagram
        // arrives.
        if (first.timed_out) {
            continue;
        }
        if (sock_queue_) {
            // The sender gets the first sender's address with the socket, as the address it writes
            // to.
            sock_queue_->put({sock_, first.sender});
        }
        // The first datagram is passed on as initial bytes so it is not lost; the thread ends when
        // receive() returns.
        receive(*sock_, first.bytes);
        return;
    }
}

} // namespace mirelo
