// The replay: plays the device side of a recorded traffic trace. Each command the program sends is
// answered with the answer recorded for that command (the first time with the first answer recorded for
// it, then the next, in order per command text, starting over when all were used), each received chunk
// as late after the command as it came then; where the device was silent the replay is silent; a command
// the trace does not hold is reported on standard error and not answered.
#pragma once

#include "channel.h"
#include "command_record.h"

#include "device/traffic_trace.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <map>
#include <vector>

class QTimer;

namespace mirelo::devsim {

class ReplayScript {
public:
    // `utf8`: commands arrive as UTF-8 (the network links); otherwise one byte per character (serial).
    ReplayScript(const TraceReading& reading, bool utf8);

    // The answer for the next time `command` is sent; null when the trace does not hold the command.
    const std::vector<TraceAnswerChunk>* next_answer(const QByteArray& command);
    // The commands of the trace, as their bytes arrive.
    QList<QByteArray> commands() const;
    bool empty() const { return entries_.empty(); }

private:
    struct Entry {
        std::vector<std::vector<TraceAnswerChunk>> answers;
        size_t next = 0;
    };
    std::map<QByteArray, Entry> entries_;
};

// Cuts received bytes into the commands a trace holds: the longest command the bytes start with; bytes
// that start no command are cut at the end of their line (CR, LF or CR LF) and handed out as unknown.
// Bytes that may still grow into a command wait for more.
class ReplayFramer {
public:
    explicit ReplayFramer(QList<QByteArray> commands = {});

    struct Piece {
        QByteArray bytes;
        bool known = false;
    };
    QList<Piece> feed(const QByteArray& bytes);
    // What waits for more bytes, handed out as unknown (the line stayed quiet).
    QList<Piece> take_pending();
    bool has_pending() const { return !pending_.isEmpty(); }

private:
    QList<QByteArray> commands_;
    QByteArray pending_;
};

// Loads the script of a trace file, or of the trace inside a support bundle (a zip file). Throws
// std::runtime_error when the file cannot be read or holds no command.
ReplayScript load_replay_script(const QString& path, bool utf8);

class ReplaySession : public QObject {
    Q_OBJECT
public:
    // How long bytes that may still grow into a command wait before they count as an unknown command.
    static constexpr int QUIET_MS = 200;

    // The record may be null. Uses but does not own script, channel and record.
    ReplaySession(ReplayScript& script, Channel& channel, CommandRecord* record, QObject* parent = nullptr);

    // Commands received that the trace does not hold.
    int unknown_commands() const { return unknown_; }

private:
    void on_received(const QByteArray& bytes);
    void handle(const ReplayFramer::Piece& piece);

    ReplayScript& script_;
    Channel& channel_;
    CommandRecord* record_;
    ReplayFramer framer_;
    QTimer* quiet_;
    int unknown_ = 0;
};

} // namespace mirelo::devsim
