/*
 * Plays back a recorded trace as the device side. load_replay_script reads a plain trace, or the
 * trace inside a zip bundle, into a ReplayScript that keeps the recorded answers for each command
 * text and a cursor into them. ReplaySession passes each received chunk through a ReplayFramer
 * built from the script's commands, records every piece and answers known ones chunk by chunk on
 * timers. Bytes the framer holds back are flushed as unknown after QUIET_MS of quiet.
 */
#include "replay_session.h"

#include "app/errors.h"
#include "app/text_format.h"
#include "bundle/support_bundle.h"

#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace mirelo::devsim {

namespace {

// A zip file starts with a local file header.
bool is_zip(const QByteArray& head) {
    return head.startsWith(QByteArrayLiteral("PK\x03\x04"));
}

// Returns the first CR or LF, or -1 when there is neither; when only one occurs, std::max picks it
// over the other's -1. For "AB\nC\r" cr is 4 and lf is 2, so the result is 2.
int line_end(const QByteArray& bytes) {
    const int cr = bytes.indexOf('\r');
    const int lf = bytes.indexOf('\n');
    if (cr < 0 || lf < 0) {
        return std::max(cr, lf);
    }
    return std::min(cr, lf);
}

} // namespace

// Exchanges with the same command append to one entry in trace order, and next_answer serves them
// in that order.
ReplayScript::ReplayScript(const TraceReading& reading, bool utf8) {
    for (const TraceExchange& exchange : reading.exchanges) {
        const QByteArray command = utf8 ? exchange.command.toUtf8() : exchange.command.toLatin1();
        if (!command.isEmpty()) {
            entries_[command].answers.push_back(exchange.answer);
        }
    }
}

const std::vector<TraceAnswerChunk>* ReplayScript::next_answer(const QByteArray& command) {
    const auto found = entries_.find(command);
    if (found == entries_.end()) {
        return nullptr;
    }
    Entry& entry = found->second;
    // Wrapping before use makes two recorded answers serve 0, 1, 0, 1 and so on.
    if (entry.next >= entry.answers.size()) {
        entry.next = 0;
    }
    return &entry.answers[entry.next++];
}

QList<QByteArray> ReplayScript::commands() const {
    QList<QByteArray> all;
    for (const auto& [command, entry] : entries_) {
        all << command;
    }
    return all;
}

ReplayFramer::ReplayFramer(QList<QByteArray> commands) : commands_(std::move(commands)) {}

QList<ReplayFramer::Piece> ReplayFramer::feed(const QByteArray& bytes) {
    pending_ += bytes;
    QList<Piece> pieces;
    while (!pending_.isEmpty()) {
        const QByteArray* longest = nullptr;
        bool may_grow = false;
        for (const QByteArray& command : commands_) {
            // A complete command is cut at once even if a longer one could still grow from it:
            // with commands "AB" and "ABC", the bytes "AB" and then "C" in two reads give the
            // pieces "AB" and "C".
            if (pending_.startsWith(command) && (longest == nullptr || command.size() > longest->size())) {
                longest = &command;
            } else if (command.size() > pending_.size() && command.startsWith(pending_)) {
                may_grow = true;
            }
        }
        if (longest != nullptr) {
            pieces.push_back(Piece{pending_.left(longest->size()), true});
            pending_.remove(0, longest->size());
            continue;
        }
        if (may_grow) {
            break;
        }
        int end = line_end(pending_);
        if (end < 0) {
            // No command can come of these bytes, and no line end has come yet.
            pieces.push_back(Piece{pending_, false});
            pending_.clear();
            break;
        }
        // CR LF ends the line after the LF. A CR whose LF has not arrived yet ends the line alone,
        // and the LF then starts the next piece.
        if (pending_.at(end) == '\r' && end + 1 < pending_.size() && pending_.at(end + 1) == '\n') {
            ++end;
        }
        pieces.push_back(Piece{pending_.left(end + 1), false});
        pending_.remove(0, end + 1);
    }
    return pieces;
}

QList<ReplayFramer::Piece> ReplayFramer::take_pending() {
    QList<Piece> pieces;
    if (!pending_.isEmpty()) {
        pieces.push_back(Piece{pending_, false});
        pending_.clear();
    }
    return pieces;
}

ReplayScript load_replay_script(const QString& path, bool utf8) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    QByteArray content = file.peek(4);
    if (is_zip(content)) {
        file.close();
        try {
            // read_bundle_trace works from the path. Its MireloError becomes std::runtime_error,
            // the one exception type this function throws.
            content = read_bundle_trace(path);
        } catch (const MireloError& error) {
            throw std::runtime_error(error.message().toStdString());
        }
    } else {
        content = file.readAll();
    }
    const TraceReading reading = read_trace(content);
    // Unreadable lines only give a warning; loading fails only when no command remains.
    if (reading.unreadable_lines > 0) {
        std::fprintf(stderr, "mirelo-devsim: %d lines of %s are no trace lines; passed over\n",
                     reading.unreadable_lines, qPrintable(path));
    }
    ReplayScript script(reading, utf8);
    if (script.empty()) {
        throw std::runtime_error(path.toStdString() + " holds no command to replay");
    }
    return script;
}

ReplaySession::ReplaySession(ReplayScript& script, Channel& channel, CommandRecord* record, QObject* parent)
    : QObject(parent), script_(script), channel_(channel), record_(record), framer_(script.commands()),
      quiet_(new QTimer(this)) {
    // on_received restarts this single-shot timer on every chunk, so held-back bytes wait 200 ms
    // after the last chunk, not the first.
    quiet_->setSingleShot(true);
    quiet_->setInterval(QUIET_MS);
    connect(quiet_, &QTimer::timeout, this, [this] {
        for (const ReplayFramer::Piece& piece : framer_.take_pending()) {
            handle(piece);
        }
    });
    connect(&channel_, &Channel::received, this, &ReplaySession::on_received);
    // A new peer starts with an empty framer, so bytes the last peer left pending do not join its
    // first command.
    connect(&channel_, &Channel::peer_connected, this,
            [this] { framer_ = ReplayFramer(script_.commands()); });
}

void ReplaySession::on_received(const QByteArray& bytes) {
    for (const ReplayFramer::Piece& piece : framer_.feed(bytes)) {
        handle(piece);
    }
    if (framer_.has_pending()) {
        quiet_->start();
    } else {
        quiet_->stop();
    }
}

void ReplaySession::handle(const ReplayFramer::Piece& piece) {
    if (record_ != nullptr) {
        record_->append(piece.bytes);
    }
    // A known piece always finds an answer, since the framer's commands come from this script. An
    // empty recorded answer sends nothing and is not counted as unknown.
    const std::vector<TraceAnswerChunk>* answer = piece.known ? script_.next_answer(piece.bytes) : nullptr;
    if (answer == nullptr) {
        ++unknown_;
        std::fprintf(stderr, "mirelo-devsim: the trace holds no command %s\n",
                     mirelo::quoted(piece.bytes).toUtf8().constData());
        std::fflush(stderr);
        return;
    }
    for (const TraceAnswerChunk& chunk : *answer) {
        // Each chunk's delay counts from the command's arrival, not from the previous chunk. The
        // cap of one day keeps the milliseconds within int.
        const QByteArray bytes = chunk.bytes;
        if (chunk.after_ms <= 0) {
            channel_.send(bytes);
        } else {
            QTimer::singleShot(int(std::min<qint64>(chunk.after_ms, 24 * 3600 * 1000)), this,
                               [this, bytes] { channel_.send(bytes); });
        }
    }
}

} // namespace mirelo::devsim
