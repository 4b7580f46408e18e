/*
 * Collects the trace lines of every device link under one mutex: each report becomes a timestamped
 * line that goes into a bounded ring and, while a file is open, into that file, flushed at once.
 * The count of open links decides where a session starts, so last_session() holds only what
 * followed the latest opening from an idle state or the latest failure while idle. sent() and
 * received() also emit line() for the log window, after the mutex is released.
 */
#include "link_log.h"

#include "app/text_format.h"

#include <QMutexLocker>

namespace mirelo {

// A ring size below 1 is raised to 1, so the latest line is always kept.
LinkLog::LinkLog(QObject* parent, int ring_lines) : QObject(parent), ring_lines_(std::max(ring_lines, 1)) {}

LinkLog::~LinkLog() = default;

void LinkLog::opened(const QString& link) {
    add(TraceEvent::Opened, link, QString());
}

void LinkLog::closed(const QString& link) {
    add(TraceEvent::Closed, link, QString());
}

void LinkLog::timed_out(const QString& link, const QString& reason) {
    add(TraceEvent::TimedOut, link, reason);
}

void LinkLog::failed(const QString& link, const QString& reason) {
    add(TraceEvent::Failed, link, reason);
}

void LinkLog::sent(const QString& link, const QString& text) {
    add(TraceEvent::Sent, link, text);
    Q_EMIT line(QString::fromLatin1(TRACE_TX) + QLatin1Char(' ') + quoted(text));
}

void LinkLog::received(const QString& link, const QByteArray& bytes) {
    const QString text = QString::fromLatin1(bytes);
    add(TraceEvent::Received, link, text);
    Q_EMIT line(QString::fromLatin1(TRACE_RX) + QLatin1Char(' ') + quoted(text));
}

void LinkLog::add(TraceEvent event, const QString& link, const QString& text) {
    // Formatted before locking, so the mutex guards only the ring, the count and the file.
    const QString line = trace_line(TraceEntry{QDateTime::currentDateTime(), link, event, text});
    QMutexLocker lock(&mutex_);
    const bool opens = event == TraceEvent::Opened;
    const bool open_failure =
        (event == TraceEvent::Failed || event == TraceEvent::TimedOut) && open_links_ == 0;
    // Example: with no link open, a Failed line clears the ring; with one link open, it is kept
    // after that link's lines.
    if ((opens && open_links_ == 0) || open_failure) {
        ring_.clear();
    }
    if (opens) {
        ++open_links_;
    } else if (event == TraceEvent::Closed && open_links_ > 0) {
        --open_links_;
    }
    ring_.push_back(line);
    // With ring_lines_ 3 and a fourth line pushed, the oldest one is dropped.
    while (int(ring_.size()) > ring_lines_) {
        ring_.pop_front();
    }
    if (file_.isOpen()) {
        file_.write(line.toUtf8() + '\n');
        // A trace is read after something went wrong, possibly after the program ended abruptly.
        file_.flush();
    }
}

std::optional<QString> LinkLog::start_recording(const QString& path, const QString& header) {
    QMutexLocker lock(&mutex_);
    file_.close();
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString reason = file_.errorString();
        file_.setFileName(QString());
        return reason;
    }
    file_.write((QString::fromLatin1(TRACE_REMARK) + QLatin1Char(' ') + header.simplified()).toUtf8() + '\n');
    file_.flush();
    return std::nullopt;
}

void LinkLog::stop_recording() {
    QMutexLocker lock(&mutex_);
    file_.close();
    file_.setFileName(QString());
}

bool LinkLog::is_recording() const {
    QMutexLocker lock(&mutex_);
    return file_.isOpen();
}

QString LinkLog::recording_path() const {
    QMutexLocker lock(&mutex_);
    return file_.isOpen() ? file_.fileName() : QString();
}

QStringList LinkLog::last_session() const {
    QMutexLocker lock(&mutex_);
    return QStringList(ring_.begin(), ring_.end());
}

QByteArray LinkLog::last_session_text() const {
    QByteArray text;
    for (const QString& line : last_session()) {
        text += line.toUtf8() + '\n';
    }
    return text;
}

} // namespace mirelo
