// The traffic trace: one line per event of a device link (opened, closed, timed out, failed, each text sent
// and each chunk received), as LinkLog writes it into a trace file and keeps it in memory, and as the
// simulator's replay reads it back. The format is written and read here only, so the two cannot drift.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace mirelo {

enum class TraceEvent { Opened, Closed, TimedOut, Failed, Sent, Received };

// One line of a trace. `text` is what was sent or received (Sent, Received) or the reason (TimedOut,
// Failed); Opened and Closed carry none.
struct TraceEntry {
    QDateTime time;
    QString link;
    TraceEvent event = TraceEvent::Opened;
    QString text;
};

// How many lines of the last session the memory keeps at most; older lines make room for newer ones.
inline constexpr int TRAFFIC_RING_LINES = 20000;
// The local time of a line, to the millisecond.
inline constexpr char TRACE_TIME_FORMAT[] = "yyyy-MM-dd HH:mm:ss.zzz";
// Lines that start with this are remarks (the header of a trace file); readers pass over them.
inline constexpr char TRACE_REMARK[] = "#";
// Event words of a line.
inline constexpr char TRACE_OPENED[] = "opened";
inline constexpr char TRACE_CLOSED[] = "closed";
inline constexpr char TRACE_TIMED_OUT[] = "timed out";
inline constexpr char TRACE_FAILED[] = "failed";
inline constexpr char TRACE_TX[] = "TX";
inline constexpr char TRACE_RX[] = "RX";

// "2025-03-04 10:11:12.345<TAB>serial COM3 9600,8,N,1<TAB>TX 'ATI\r'": time, link, then the event as the log
// window shows it, texts and reasons in their quoted form. Control characters of the link description
// become "?", so that a line stays one line with three fields. No line break at the end.
QString trace_line(const TraceEntry& entry);
// The entry of a line; nothing for a remark, an empty line or a line that is not a trace line.
std::optional<TraceEntry> parse_trace_line(const QString& line);
// The text of a quoted form (see quoted()); nothing when the text is not exactly one quoted form.
std::optional<QString> unquoted(const QString& quoted_form);

// A text sent and every chunk received after it until the next one was sent, with the time of each chunk
// in milliseconds after the text (never negative).
struct TraceAnswerChunk {
    qint64 after_ms = 0;
    QByteArray bytes;
};
struct TraceExchange {
    QString command;
    QString link;
    std::vector<TraceAnswerChunk> answer;
    QDateTime sent;
};

// What a trace holds for a replay: its exchanges in order, and how many lines were not trace lines.
struct TraceReading {
    std::vector<TraceExchange> exchanges;
    int unreadable_lines = 0;
};

// Reads a whole trace (UTF-8 text, lines ending in LF or CR LF). Chunks received before the first text
// sent belong to no exchange and are left out.
TraceReading read_trace(const QByteArray& content);

} // namespace mirelo
