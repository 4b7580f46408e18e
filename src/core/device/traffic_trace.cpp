/*
 * Writes and reads the trace line format. trace_line joins time, link and event with tabs;
 * parse_trace_line splits a line at its first two tabs and matches the third field against the
 * event words. unquoted undoes the quoted form in which texts and reasons are written. read_trace
 * runs parse_trace_line over a whole trace, groups each Sent entry with the Received entries after
 * it into exchanges, and counts the lines it cannot read. Writer and reader take the event words
 * and the time format from the same header constants.
 */
#include "traffic_trace.h"

#include "app/text_format.h"

#include <QStringList>

namespace mirelo {

namespace {

// Replaces every character below U+0020 and DEL with "?", so a tab or line break in the link
// description cannot add a field or a line; characters from U+0080 up are kept.
QString plain_field(const QString& text) {
    QString out = text;
    for (QChar& ch : out) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7f) {
            ch = QLatin1Char('?');
        }
    }
    return out;
}

// Opened and Closed give the bare word; the other four events give the word, one space and the
// text in its quoted form. The empty string after the switch is reached only for a value outside
// the enum.
QString event_text(const TraceEntry& entry) {
    switch (entry.event) {
    case TraceEvent::Opened:
        return QString::fromLatin1(TRACE_OPENED);
    case TraceEvent::Closed:
        return QString::fromLatin1(TRACE_CLOSED);
    case TraceEvent::TimedOut:
        return QString::fromLatin1(TRACE_TIMED_OUT) + QLatin1Char(' ') + quoted(entry.text);
    case TraceEvent::Failed:
        return QString::fromLatin1(TRACE_FAILED) + QLatin1Char(' ') + quoted(entry.text);
    case TraceEvent::Sent:
        return QString::fromLatin1(TRACE_TX) + QLatin1Char(' ') + quoted(entry.text);
    case TraceEvent::Received:
        return QString::fromLatin1(TRACE_RX) + QLatin1Char(' ') + quoted(entry.text);
    }
    return QString();
}

// The event of a line's third field; false when it is none.
bool parse_event(const QString& field, TraceEntry& entry) {
    // Opened and Closed must match the whole field, so "opened 'x'" is not an event.
    if (field == QLatin1String(TRACE_OPENED)) {
        entry.event = TraceEvent::Opened;
        return true;
    }
    if (field == QLatin1String(TRACE_CLOSED)) {
        entry.event = TraceEvent::Closed;
        return true;
    }
    // Words that carry a text are matched with a trailing space as prefix, so "TX" alone or "TXY"
    // is rejected; what follows the space must be exactly one quoted form.
    static const std::pair<const char*, TraceEvent> with_text[] = {
        {TRACE_TIMED_OUT, TraceEvent::TimedOut},
        {TRACE_FAILED, TraceEvent::Failed},
        {TRACE_TX, TraceEvent::Sent},
        {TRACE_RX, TraceEvent::Received},
    };
    for (const auto& [word, event] : with_text) {
        const QString prefix = QString::fromLatin1(word) + QLatin1Char(' ');
        if (!field.startsWith(prefix)) {
            continue;
        }
        const std::optional<QString> text = unquoted(field.mid(prefix.size()));
        // A known word with a malformed quoted text rejects the line at once.
        if (!text) {
            return false;
        }
        entry.event = event;
        entry.text = *text;
        return true;
    }
    return false;
}

// Gives the value 0 to 15 of one hex digit in either case, or -1 for anything else; unquoted uses
// -1 to reject a \x escape.
int hex_digit(QChar ch) {
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

} // namespace

QString trace_line(const TraceEntry& entry) {
    return entry.time.toString(QString::fromLatin1(TRACE_TIME_FORMAT)) + QLatin1Char('\t') +
           plain_field(entry.link) + QLatin1Char('\t') + event_text(entry);
}

std::optional<TraceEntry> parse_trace_line(const QString& line) {
    // Remarks and empty lines are not entries; read_trace filters them out before calling this, so
    // there they are not counted as unreadable.
    if (line.isEmpty() || line.startsWith(QLatin1String(TRACE_REMARK))) {
        return std::nullopt;
    }
    // Only the first two tabs split the line; any later tab stays in the third field for
    // parse_event. A line with fewer than two tabs is rejected.
    const int first = line.indexOf(QLatin1Char('\t'));
    const int second = first < 0 ? -1 : line.indexOf(QLatin1Char('\t'), first + 1);
    if (second < 0) {
        return std::nullopt;
    }
    TraceEntry entry;
    // The time must parse in exactly TRACE_TIME_FORMAT; an invalid time makes the whole line
    // unreadable.
    entry.time = QDateTime::fromString(line.left(first), QString::fromLatin1(TRACE_TIME_FORMAT));
    if (!entry.time.isValid()) {
        return std::nullopt;
    }
    // The link is taken as written; the "?" replacements of plain_field are not undone.
    entry.link = line.mid(first + 1, second - first - 1);
    if (!parse_event(line.mid(second + 1), entry)) {
        return std::nullopt;
    }
    return entry;
}

std::optional<QString> unquoted(const QString& quoted_form) {
    if (quoted_form.size() < 2) {
        return std::nullopt;
    }
    // The first character decides the quote and the last must be the same, so 'abc" is rejected; a
    // form shorter than two characters cannot have both quotes.
    const QChar quote = quoted_form.front();
    if ((quote != QLatin1Char('\'') && quote != QLatin1Char('"')) || quoted_form.back() != quote) {
        return std::nullopt;
    }
    QString text;
    const int end = quoted_form.size() - 1;
    for (int i = 1; i < end; ++i) {
        const QChar ch = quoted_form.at(i);
        if (ch == quote) {
            return std::nullopt; // a quote of the form inside it must be escaped
        }
        if (ch != QLatin1Char('\\')) {
            text += ch;
            continue;
        }
        // A backslash just before the closing quote has nothing to escape.
        if (++i >= end) {
            return std::nullopt;
        }
        const QChar escaped = quoted_form.at(i);
        switch (escaped.unicode()) {
        case u'r':
            text += QLatin1Char('\r');
            break;
        case u'n':
            text += QLatin1Char('\n');
            break;
        case u't':
            text += QLatin1Char('\t');
            break;
        case u'\\':
        case u'\'':
        case u'"':
            text += escaped;
            break;
        // Exactly two hex digits must follow \x, both before the closing quote. The result is one
        // character from U+0000 to U+00FF; for example \x41 gives 4 * 16 + 1 = 65.
        case u'x': {
            const int high = i + 1 < end ? hex_digit(quoted_form.at(i + 1)) : -1;
            const int low = i + 2 < end ? hex_digit(quoted_form.at(i + 2)) : -1;
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            text += QChar(char16_t(high * 16 + low));
            // Moves i onto the second digit; the loop's ++i then steps past it.
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return text;
}

TraceReading read_trace(const QByteArray& content) {
    TraceReading reading;
    const QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
    // Whether chunks received now follow a text sent on the same link's session.
    bool in_exchange = false;
    for (QString line : lines) {
        // Splitting at LF leaves the CR of a CR LF ending, so it is removed and both endings read
        // the same.
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        if (line.isEmpty() || line.startsWith(QLatin1String(TRACE_REMARK))) {
            continue;
        }
        const std::optional<TraceEntry> entry = parse_trace_line(line);
        if (!entry) {
            ++reading.unreadable_lines;
            continue;
        }
        // Each Sent entry opens a new exchange, whatever its link. Opened, Closed, TimedOut and
        // Failed end the current exchange, so Received chunks after them are dropped until the
        // next Sent.
        if (entry->event == TraceEvent::Sent) {
            reading.exchanges.push_back(TraceExchange{entry->text, entry->link, {}, entry->time});
            in_exchange = true;
        } else if (entry->event != TraceEvent::Received) {
            in_exchange = false;
        } else if (in_exchange) {
            TraceExchange& last = reading.exchanges.back();
            // The offset is taken from the send time in milliseconds and clamped at 0, so an entry
            // stamped before its exchange gives 0 rather than a negative delay.
            const qint64 after = std::max<qint64>(0, last.sent.msecsTo(entry->time));
            // Each character up to U+00FF becomes one byte, the same range the \xHH escape of the
            // quoted form covers.
            last.answer.push_back(TraceAnswerChunk{after, entry->text.toLatin1()});
        }
    }
    return reading;
}

} // namespace mirelo
