// The byte link between a simulated device and its peer: a pseudo-terminal, a TCP or a UDP socket. The
// session reads commands from it and writes answers into it; faults may drop it on purpose.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace mirelo::devsim {

class Channel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the link and returns what a peer needs to reach it: the pseudo-terminal's path or the
    // address and port. Throws std::runtime_error when the link cannot be opened.
    virtual QString open() = 0;
    // Sends to the current peer; without one the bytes are dropped.
    virtual void send(const QByteArray& bytes) = 0;
    virtual bool has_peer() const = 0;
    // Closes the link on purpose. Returns true when the channel goes on serving (a TCP server waits for
    // the next connection); otherwise the channel has ended.
    virtual bool drop() = 0;

Q_SIGNALS:
    void received(const QByteArray& bytes);
    // A new peer connected (TCP): the dialogue starts afresh.
    void peer_connected();
};

} // namespace mirelo::devsim
