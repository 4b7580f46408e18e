// The traffic sink of the device links: every link reports here what it sent and received and when it
// opened, closed, timed out or failed. The log window reads the TX / RX lines ("TX 'AT\r'") through line();
// the traffic trace keeps the last session's lines in memory (bounded) and, while recording, writes every
// line to a trace file. Links report from any thread; receivers of line() get the lines queued, in the
// order each thread produced them.
#pragma once

#include "traffic_trace.h"

#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

namespace mirelo {

class LinkLog : public QObject {
    Q_OBJECT
public:
    explicit LinkLog(QObject* parent = nullptr, int ring_lines = TRAFFIC_RING_LINES);
    ~LinkLog() override;

    // A line for the log window alone: emitted through line(), neither kept nor recorded.
    void append(const QString& text) { Q_EMIT line(text); }

    // What the links report. A link that opens while no other is open, or that fails or times out while
    // none is open (it could not be opened), starts a new session: the lines kept in memory begin there.
    void opened(const QString& link);
    void closed(const QString& link);
    void timed_out(const QString& link, const QString& reason);
    void failed(const QString& link, const QString& reason);
    // A text sent, and bytes received (shown as Latin-1 text); both also reach the log window.
    void sent(const QString& link, const QString& text);
    void received(const QString& link, const QByteArray& bytes);

    // Writes every line from now on to the file at `path` (created or emptied), after a remark line with
    // `header`. Gives the system's reason when the file cannot be opened; recording is then off. A file
    // recorded so far is closed first.
    std::optional<QString> start_recording(const QString& path, const QString& header);
    void stop_recording();
    bool is_recording() const;
    QString recording_path() const;

    // The lines of the last session, oldest first; at most the ring size given at construction.
    QStringList last_session() const;
    // The same as the text of a trace file: one line each, every line ending in a line feed.
    QByteArray last_session_text() const;

Q_SIGNALS:
    // "TX <quoted text>" / "RX <quoted text>", as the log window shows them.
    void line(const QString& text);

private:
    void add(TraceEvent event, const QString& link, const QString& text);

    const int ring_lines_;
    mutable QMutex mutex_;
    std::deque<QString> ring_; // guarded by mutex_
    int open_links_ = 0;       // guarded by mutex_
    QFile file_;               // guarded by mutex_
};

} // namespace mirelo
