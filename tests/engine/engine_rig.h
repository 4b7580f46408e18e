// A scripted device for the engine tests: a thread that plays the device on the far end of a real link (the
// master of a pseudo-terminal, or the accepted side of a loopback TCP connection), records every command
// it receives and answers from a script. The rigs give the engine a real Device over that link.
#pragma once

#include "device/device.h"
#include "device/device_serial.h"
#include "device/device_tcpip.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace mirelo::test {

// One piece of an answer, sent after a pause (the pause only shapes the traffic; no test measures it).
struct Chunk {
    int delay_ms = 0;
    QByteArray bytes;
    // When set, the chunk waits (at most 10 s) until this says yes, then pauses `delay_ms`.
    std::function<bool()> after;
};
using Reply = std::vector<Chunk>;
// Gets one received command (with its carriage return) and says what to answer; empty: stay silent.
using Script = std::function<Reply(const QByteArray& command)>;

// Answers each command listed with its text at once; every other command gets nothing.
inline Script answers(const QMap<QByteArray, QByteArray>& table) {
    return [table](const QByteArray& command) -> Reply {
        const auto it = table.constFind(command);
        if (it == table.constEnd()) {
            return {};
        }
        return {Chunk{0, *it, {}}};
    };
}

inline Script silent() {
    return [](const QByteArray&) -> Reply {
        return {};
    };
}

// Written by the rigs after an operation: once the device has seen it, it has seen everything before it.
inline const QByteArray SYNC_COMMAND = QByteArrayLiteral("#sync\r");

class ScriptedDevice {
public:
    ScriptedDevice(int fd, Script script) : fd_(fd), script_(std::move(script)) {
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedDevice() {
        stop_ = true;
        thread_.join();
    }
    ScriptedDevice(const ScriptedDevice&) = delete;
    ScriptedDevice& operator=(const ScriptedDevice&) = delete;

    void set_script(Script script) {
        QMutexLocker lock(&mutex_);
        script_ = std::move(script);
    }
    // Every command received so far, each with its carriage return, the sync commands left out.
    QList<QByteArray> commands() const {
        QMutexLocker lock(&mutex_);
        return commands_;
    }
    void clear() {
        QMutexLocker lock(&mutex_);
        commands_.clear();
    }
    int syncs() const { return syncs_.load(); }
    // Bytes sent by the device outside any answer.
    bool send(const QByteArray& bytes) { return write_all(bytes); }

private:
    bool write_all(const QByteArray& bytes) {
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::send(fd_, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            const ssize_t m = n < 0 && errno == ENOTSOCK
                                  ? ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done))
                                  : n;
            if (m < 0 && errno == EINTR) {
                continue;
            }
            if (m <= 0) {
                return false;
            }
            done += m;
        }
        return true;
    }

    void serve() {
        QByteArray pending;
        while (!stop_) {
            pollfd pfd{fd_, POLLIN, 0};
            if (::poll(&pfd, 1, 10) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                QThread::msleep(5);
                continue;
            }
            pending.append(buffer, int(n));
            int end = 0;
            while ((end = pending.indexOf('\r')) >= 0) {
                const QByteArray command = pending.left(end + 1);
                pending.remove(0, end + 1);
                handle(command);
            }
        }
    }

    void handle(const QByteArray& command) {
        if (command == SYNC_COMMAND) {
            ++syncs_;
            return;
        }
        Script script;
        {
            QMutexLocker lock(&mutex_);
            commands_ << command;
            script = script_;
        }
        for (const Chunk& chunk : script(command)) {
            if (chunk.after) {
                QElapsedTimer timer;
                timer.start();
                while (!chunk.after() && !stop_ && timer.elapsed() < 10000) {
                    QThread::msleep(1);
                }
            }
            if (chunk.delay_ms > 0) {
                QThread::msleep(static_cast<unsigned long>(chunk.delay_ms));
            }
            write_all(chunk.bytes);
        }
    }

    int fd_;
    Script script_;
    mutable QMutex mutex_;
    QList<QByteArray> commands_;
    std::atomic<int> syncs_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// What both rigs offer a test.
class Rig {
public:
    virtual ~Rig() = default;
    Device& device() { return *device_; }
    ScriptedDevice& scripted() { return *scripted_; }
    bool ok() const { return device_ && scripted_; }

    // The commands the device received up to now, in order: a sync command is sent and awaited first, so
    // nothing the engine wrote before is still on its way.
    QList<QByteArray> received() {
        const int before = scripted_->syncs();
        device_->write(QString::fromLatin1(SYNC_COMMAND));
        QElapsedTimer timer;
        timer.start();
        while (scripted_->syncs() == before && timer.elapsed() < 10000) {
            QThread::msleep(1);
        }
        return scripted_->commands();
    }

protected:
    std::unique_ptr<Device> device_;
    std::unique_ptr<ScriptedDevice> scripted_;
};

// The device on the master side of a pseudo-terminal; the engine's link is a SerialDevice on the slave.
class PtyRig : public Rig {
public:
    explicit PtyRig(Script script = silent()) {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
            master_ = slave_ = -1;
            return;
        }
        termios raw{};
        ::tcgetattr(slave_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave_, TCSANOW, &raw);
        auto serial =
            std::make_unique<SerialDevice>(QString::fromLocal8Bit(name), QStringLiteral("115200,8,N,1"));
        serial_ = serial.get();
        device_ = std::make_unique<Device>(std::move(serial), LinkKind::Serial);
        scripted_ = std::make_unique<ScriptedDevice>(master_, std::move(script));
    }
    ~PtyRig() override {
        scripted_.reset();
        // Dropped rather than closed: a close pauses so that a next session can open the same port at once,
        // which buys nothing for a pseudo-terminal of the rig's own and costs every test a fifth of a second.
        device_.reset();
        for (const int fd : {master_, slave_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    SerialDevice& serial() { return *serial_; }

private:
    int master_ = -1;
    int slave_ = -1;
    SerialDevice* serial_ = nullptr;
};

// The device on the accepted side of a TCP connection on 127.0.0.1; the engine's link is a TcpIpDevice.
class TcpRig : public Rig {
public:
    explicit TcpRig(Script script = silent()) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return;
        }
        const QString host = QStringLiteral("127.0.0.1:%1").arg(ntohs(address.sin_port));
        auto link = std::make_unique<TcpIpDevice>(host, QString(), QStringLiteral("tcpc"), nullptr,
                                                  [](const QString&) {});
        connection_ = ::accept(listener_, nullptr, nullptr);
        if (connection_ < 0) {
            return;
        }
        const int on = 1;
        ::setsockopt(connection_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        device_ = std::make_unique<Device>(std::move(link), LinkKind::TcpIp);
        scripted_ = std::make_unique<ScriptedDevice>(connection_, std::move(script));
    }
    ~TcpRig() override {
        scripted_.reset();
        if (device_) {
            device_->close();
        }
        if (connection_ >= 0) {
            ::close(connection_);
        }
        if (listener_ >= 0) {
            ::close(listener_);
        }
    }

private:
    int listener_ = -1;
    int connection_ = -1;
};

} // namespace mirelo::test
