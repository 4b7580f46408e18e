// Ties a channel to the protocol engine: frames received bytes into commands, records them, answers them
// and applies the fault injection chosen on the command line (silence, delay, split or garbled answers,
// dropping the link, continuous noise, refused commands).
#pragma once

#include "channel.h"
#include "command_record.h"
#include "protocol_engine.h"

#include <memory>

class QTimer;

namespace mirelo::devsim {

struct FaultOptions {
    bool silent = false;  // never answer
    int delay_ms = 0;     // wait before answering
    int split_ms = 0;     // > 0: send the first byte of an answer, the rest this much later
    bool garbage = false; // answer with bytes of the same length that mean nothing
    int drop_after = 0;   // > 0: drop the link after answering this many commands of one peer
    int noise_ms = 0;     // > 0: send noise at this interval while a peer is there
    // Commands (without their carriage return) that the device refuses: it answers REFUSED_ANSWER and
    // does not act on them.
    QList<QByteArray> refuse;
};

class SimSession : public QObject {
    Q_OBJECT
public:
    // The record may be null. The session uses but does not own engine, channel and record.
    SimSession(ProtocolEngine& engine, Channel& channel, FaultOptions faults, CommandRecord* record,
               QObject* parent = nullptr);

    // The same length as `answer`, ends in a carriage return and matches nothing of the protocol.
    static QByteArray garble(const QByteArray& answer);
    static const QByteArray NOISE;
    static const QByteArray REFUSED_ANSWER;

Q_SIGNALS:
    // The link was dropped for good; nothing more will be served.
    void finished();

private:
    void on_received(const QByteArray& bytes);
    void on_peer_connected();
    void handle(const QByteArray& command);
    void send_later(int delay_ms, const QByteArray& bytes);
    void drop_link();

    ProtocolEngine& engine_;
    Channel& channel_;
    FaultOptions faults_;
    CommandRecord* record_;
    CommandFramer framer_;
    int commands_of_peer_ = 0;
    bool dropping_ = false;
    QTimer* noise_ = nullptr;
};

} // namespace mirelo::devsim
