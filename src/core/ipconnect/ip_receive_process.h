// The receiving side of a connection: a thread that moves received bytes into a queue and does nothing
// else. Bytes reach the queue in bursts, once the line has been quiet for four receive time-outs, so one
// device answer split over several segments is read as one piece; datagrams keep their bounds in the
// queue, for a reader that takes each on its own. What the queue holds is bounded: a peer that floods the
// link fails it. The three kinds differ in how they get the socket they receive on: a client's own, each
// connection a TCP server accepts, or a UDP server's socket once its first datagram came.
#pragma once

#include "ip_console.h"
#include "ip_handover.h"
#include "ip_socket.h"

#include <QByteArray>
#include <QMetaType>
#include <QMutex>
#include <QThread>

#include <QList>

#include <atomic>
#include <deque>
#include <exception>
#include <memory>

Q_DECLARE_METATYPE(std::exception_ptr)

namespace mirelo {

// The receive time-out when the user of a connection gives none, in seconds.
inline constexpr double SOCKET_READ_TIMEOUT = 0.05;
// The most bytes one socket receive takes, and the most one read returns by default.
inline constexpr int SOCKET_MAX_READ_NUM = 1024;
// The most bytes a connection holds for its reader, received and not yet read. The longest answer any
// device definition asks for is a small fraction of this; a peer that sends more without the quiet that
// ends a burst (or faster than the owner reads) is flooding the link, which then fails.
inline constexpr int RECEIVE_BUFFER_LIMIT = 1 << 20;

class IpReceiveProcess : public QThread {
    Q_OBJECT
public:
    // `timeout` is the receive time-out in seconds; `sock_queue` (may be absent) gets the sockets that
    // the sender is to use.
    IpReceiveProcess(std::shared_ptr<IpSocket> sock, std::shared_ptr<SocketHandOver> sock_queue,
                     double timeout, IpConsole console, QObject* parent = nullptr);
    // Stops the thread and waits for it.
    ~IpReceiveProcess() override;

    // The bytes received and not yet read, at most `max_rd`; never waits. Once a client's peer has closed
    // the stream and every byte it sent was read, throws ConnectionResetError "Connection closed by peer":
    // nothing more can come, so whoever still waits for an answer must not wait in vain.
    // Once the link failed for a flood, throws ReceiveOverflowError (a kind of ConnectionResetError) on
    // every read.
    QByteArray read(int max_rd = SOCKET_MAX_READ_NUM);
    // Every piece received and not yet read, in order, each as it came: one datagram each on a datagram
    // socket, one burst each on a stream. Never waits; throws as read() does once nothing is left.
    QList<QByteArray> read_datagrams();
    // The bytes received and not yet read, the ones still waiting for the end of their burst included.
    int held_bytes() const;
    // Asks the thread to stop, waits until it has ended and delivers its last signals to the owner's
    // thread, so the owner has seen any failure before it closes the sockets.
    void close();
    // The first failure of the thread, kept also here for an owner that has no event loop. A flood that
    // a read has already reported is not given again.
    std::exception_ptr first_failure() const;

    double timeout() const { return timeout_; }

Q_SIGNALS:
    void thread_finished(const QString& message);
    void thread_failed(const std::exception_ptr& error);

protected:
    // The receive loop on one socket. True when it ended on a stop request; false when the connection
    // failed, was flooded or the peer closed it (after every byte that came was queued). A clean close is
    // no failure: a device may end its connection after its last answer (a reset, for example).
    bool receive(IpSocket& sock, const QByteArray& initial);
    // Whether the link failed for a flood; nothing is received after that.
    bool flooded() const;
    // Whether a stream whose peer closed it can never bring bytes again (a client's one connection), or
    // a new connection may follow (a server).
    virtual bool stream_end_is_final() const { return false; }
    // A new stream begins: a close of the one before no longer counts.
    void begin_stream();
    // Writes "<prefix><failure text>" to the console, records the failure and signals it.
    void report_failure(const std::exception_ptr& error, const QString& console_prefix);
    // Sleeps in receive time-outs until a stop is requested.
    void wait_for_stop();
    void pause();
    bool stop_requested() const { return must_stop_.load(); }

    std::shared_ptr<IpSocket> sock_;
    std::shared_ptr<SocketHandOver> sock_queue_;

private:
    // Bytes received on one socket and not yet queued: one piece per datagram, or one for a stream.
    struct Pending {
        QList<QByteArray> pieces;
        int bytes = 0;
    };

    void add_pending(Pending& pending, const QByteArray& bytes, bool keeps_bounds);
    void deliver(Pending& pending);
    // Queues the last bytes of a stream and marks its end, in one step, so a reader never sees the end
    // before the bytes that came before it.
    void end_stream(Pending& pending);
    // Whether queued and pending bytes together are over the bound.
    bool over_limit(const Pending& pending) const;
    // Fails the link for a flood: every held byte is released, the failure written to the console and
    // kept for the reader, and a stream is shut down so that the peer learns it at once.
    void fail_for_flood(IpSocket& sock, Pending& pending);
    // Throws what the reader must learn once the queue is empty; the caller holds the mutex.
    void throw_if_over();

    const double timeout_;
    IpConsole console_;
    std::atomic<bool> must_stop_{false};
    mutable QMutex mutex_;
    // Pieces in arrival order; the first may have been read in part, up to front_taken_.
    std::deque<QByteArray> rd_queue_;
    int front_taken_ = 0;
    int queued_bytes_ = 0;
    std::atomic<int> pending_bytes_{0};
    bool stream_ended_ = false;
    std::exception_ptr first_failure_;
    std::exception_ptr flood_;
    bool flood_reported_ = false;
};

// Receives on a client's own socket.
class IpClientReceiveProcess final : public IpReceiveProcess {
    Q_OBJECT
public:
    using IpReceiveProcess::IpReceiveProcess;

protected:
    void run() override;
    bool stream_end_is_final() const override { return true; }
};

// Listens, accepts one connection at a time, hands it to the sender and receives on it; after a failed
// connection it waits for the next one.
class TcpServerReceiveProcess final : public IpReceiveProcess {
    Q_OBJECT
public:
    using IpReceiveProcess::IpReceiveProcess;

protected:
    void run() override;
};

// Waits for the first datagram, hands the socket and that datagram's sender to the sender, and receives.
class UdpServerReceiveProcess final : public IpReceiveProcess {
    Q_OBJECT
public:
    using IpReceiveProcess::IpReceiveProcess;

protected:
    void run() override;
};

} // namespace mirelo
