// The receiving side of a connection: a thread that moves received bytes into a queue and does nothing
// else. Bytes reach the queue in bursts, once the line has been quiet for four receive time-outs, so one
// device answer split over several segments is read as one piece. The three kinds differ in how they get
// the socket they receive on: a client's own, each connection a TCP server accepts, or a UDP server's
// socket once its first datagram came.
#pragma once

#include "ip_console.h"
#include "ip_handover.h"
#include "ip_socket.h"

#include <QByteArray>
#include <QMetaType>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <exception>
#include <memory>

Q_DECLARE_METATYPE(std::exception_ptr)

namespace mirelo {

// The receive time-out when the user of a connection gives none, in seconds.
inline constexpr double SOCKET_READ_TIMEOUT = 0.05;
// The most bytes one socket receive takes, and the most one read returns by default.
inline constexpr int SOCKET_MAX_READ_NUM = 1024;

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
    QByteArray read(int max_rd = SOCKET_MAX_READ_NUM);
    // Asks the thread to stop, waits until it has ended and delivers its last signals to the owner's
    // thread, so the owner has seen any failure before it closes the sockets.
    void close();
    // The first failure of the thread, kept also here for an owner that has no event loop.
    std::exception_ptr first_failure() const;

    double timeout() const { return timeout_; }

Q_SIGNALS:
    void thread_finished(const QString& message);
    void thread_failed(const std::exception_ptr& error);

protected:
    // The receive loop on one socket. True when it ended on a stop request; false when the connection
    // failed or the peer closed it (after every byte that came was queued). A clean close is no failure:
    // a device may end its connection after its last answer (a reset, for example).
    bool receive(IpSocket& sock, const QByteArray& initial);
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
    void deliver(const QByteArray& bytes);
    // Queues the last bytes of a stream and marks its end, in one step, so a reader never sees the end
    // before the bytes that came before it.
    void end_stream(const QByteArray& bytes);

    const double timeout_;
    IpConsole console_;
    std::atomic<bool> must_stop_{false};
    mutable QMutex mutex_;
    QByteArray rd_queue_;
    bool stream_ended_ = false;
    std::exception_ptr first_failure_;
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
