/*
 * Serves the protocol engine over a channel with the chosen faults. Each command the CommandFramer
 * cuts is recorded, then answered by the engine or refused, perhaps garbled, and sent after the
 * delay, whole or split in two. commands_of_peer_ and dropping_ belong to the current peer and are
 * reset when a new one connects. The noise timer sends only while a peer is there.
 */
#include "sim_session.h"

#include <QTimer>

namespace mirelo::devsim {

const QByteArray SimSession::NOISE = QByteArrayLiteral("#~");
const QByteArray SimSession::REFUSED_ANSWER = QByteArrayLiteral("ERROR:1\r");

SimSession::SimSession(ProtocolEngine& engine, Channel& channel, FaultOptions faults, CommandRecord* record,
                       QObject* parent)
    : QObject(parent), engine_(engine), channel_(channel), faults_(faults), record_(record) {
    connect(&channel_, &Channel::received, this, &SimSession::on_received);
    connect(&channel_, &Channel::peer_connected, this, &SimSession::on_peer_connected);
    if (faults_.noise_ms > 0) {
        noise_ = new QTimer(this);
        noise_->setInterval(faults_.noise_ms);
        connect(noise_, &QTimer::timeout, this, [this] {
            if (channel_.has_peer()) {
                channel_.send(NOISE);
            }
        });
        noise_->start();
    }
}

QByteArray SimSession::garble(const QByteArray& answer) {
    static const QByteArray junk = QByteArrayLiteral("#?~%&*!");
    QByteArray out;
    // Writes one junk byte for each answer byte but the last, then a CR: the 5 bytes "OK:5\r" give
    // "#?~%\r", and an empty answer gives a lone CR.
    for (int i = 0; i + 1 < answer.size(); ++i) {
        out.append(junk.at(i % junk.size()));
    }
    out.append('\r');
    return out;
}

void SimSession::on_peer_connected() {
    framer_ = CommandFramer();
    commands_of_peer_ = 0;
    dropping_ = false;
}

void SimSession::on_received(const QByteArray& bytes) {
    for (const QByteArray& command : framer_.feed(bytes)) {
        // Once a drop is pending, the rest of this chunk and all later bytes are ignored until a
        // new peer connects.
        if (dropping_) {
            return;
        }
        handle(command);
    }
}

void SimSession::handle(const QByteArray& command) {
    if (record_ != nullptr) {
        record_->append(command + '\r');
    }
    ++commands_of_peer_;
    // The device acts on the command even when the fault keeps its answer back; a refused command it
    // only answers.
    QByteArray answer = faults_.refuse.contains(command) ? REFUSED_ANSWER : engine_.answer(command);
    if (faults_.garbage) {
        answer = garble(answer);
    }
    int last_send_ms = faults_.delay_ms;
    if (!faults_.silent) {
        if (faults_.split_ms > 0 && answer.size() > 1) {
            send_later(faults_.delay_ms, answer.left(1));
            // With delay_ms 100 and split_ms 50, the first byte leaves at 100 ms, and the rest,
            // plus a drop if one is due, at 150 ms.
            last_send_ms = faults_.delay_ms + faults_.split_ms;
            send_later(last_send_ms, answer.mid(1));
        } else {
            send_later(faults_.delay_ms, answer);
        }
    }
    if (faults_.drop_after > 0 && commands_of_peer_ >= faults_.drop_after) {
        dropping_ = true;
        // After the last answer has gone out; timers of equal time fire in the order they were started.
        QTimer::singleShot(last_send_ms, this, [this] { drop_link(); });
    }
}

void SimSession::send_later(int delay_ms, const QByteArray& bytes) {
    if (delay_ms <= 0) {
        channel_.send(bytes);
        return;
    }
    QTimer::singleShot(delay_ms, this, [this, bytes] { channel_.send(bytes); });
}

void SimSession::drop_link() {
    // A channel whose drop() returns true goes on serving new peers, so only false ends the
    // session.
    if (!channel_.drop()) {
        if (noise_ != nullptr) {
            noise_->stop();
        }
        Q_EMIT finished();
    }
}

} // namespace mirelo::devsim
