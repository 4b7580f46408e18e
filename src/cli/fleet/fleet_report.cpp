/*
 * Turns the rows of a fleet run and the views the board hands out into what the user sees.
 * StatusDisplay keeps a reference to the rows. On each update it either moves the cursor back over
 * the block it drew last and rewrites every line, or prints a line only for rows whose state word
 * and stage or message changed since they were last printed. result_table and result_json pair
 * rows and views by index, so the views must be at least as many as the rows. terminal_size asks
 * the console or the tty for the window's size.
 */
#include "fleet_report.h"

#include "safety_output.h"

#include "app/text_format.h"
#include "app/text_table.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace mirelo::cli::fleet {

namespace {

// A row from a discovery shows its origin in parentheses after the link; a row from a list, whose
// origin is empty, shows the link alone.
QString link_text(const FleetRow& row) {
    return row.origin.isEmpty() ? row.link.text()
                                : row.link.text() + QStringLiteral(" (") + row.origin + QLatin1Char(')');
}

// Milliseconds as seconds with one decimal: 1234 gives "1.2 s".
QString seconds_text(qint64 msecs) {
    return QString::number(double(msecs) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

// An absent value becomes JSON null rather than an empty string, so "not known" stays apart from
// an empty value.
QJsonValue json_text(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// Converted to the local 8-bit encoding; no newline is added, so callers end their own lines.
void put(FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// A back-up as the table shows it: its id, which `show`, `write` and `diff` take.
QString backup_id(const std::optional<QString>& path) {
    // The id is the file name without its folder and its last extension; a row with no back-up
    // shows "-".
    return path ? QFileInfo(*path).completeBaseName() : QStringLiteral("-");
}

// The lines under the table for one row: a tool's answers, what a dry run would send, what a diff found.
QStringList detail_lines(const RowResult& result) {
    // The tool's answers first, then one line per review row, then one per difference; an empty
    // list makes result_table print no heading for the row.
    QStringList lines = result.details;
    for (const ReviewRow& row : result.review) {
        lines << review_line(row);
    }
    for (const DiffRow& row : result.differences) {
        lines << diff_line(row);
    }
    return lines;
}

// Every state other than waiting or running counts as the end of a row, skipped included.
bool finished(RowState state) {
    return state != RowState::Waiting && state != RowState::Running;
}

} // namespace

// Every enumerator has a word; the empty string after the switch is reached only for a value
// outside the enum.
QString state_word(RowState state) {
    switch (state) {
    case RowState::Waiting:
        return QStringLiteral("waiting");
    case RowState::Running:
        return QStringLiteral("running");
    case RowState::Completed:
        return QStringLiteral("completed");
    case RowState::CompletedWithFailures:
        return QStringLiteral("completed with failures");
    case RowState::Failed:
        return QStringLiteral("failed");
    case RowState::Skipped:
        return QStringLiteral("skipped");
    }
    return QString();
}

// A running row shows its stage, or "running" when it has none, and once a bar exists its count:
// stage "Reading" at 3 of 10 gives "Reading (3/10)". A progress_max of 0 shows no count. Any other
// state shows its word, then ": " and the result's message when there is one.
QString state_text(const RowView& view) {
    if (view.state == RowState::Running) {
        QString text = view.stage.isEmpty() ? state_word(view.state) : view.stage;
        if (view.progress_max > 0) {
            text += format(QStringLiteral(" ({}/{})"), view.progress, view.progress_max);
        }
        return text;
    }
    const QString word = state_word(view.state);
    return view.result.message.isEmpty() ? word : word + QStringLiteral(": ") + view.result.message;
}

// shown_ holds one remembered key per row for the plain-line mode, all empty at first. Redrawing
// in place is given up when the terminal reports as many lines as there are rows, or fewer: 10
// rows on a 10-line terminal print plain lines. A height of 0, which means unknown, keeps
// redrawing.
StatusDisplay::StatusDisplay(const std::vector<FleetRow>& rows, FILE* stream, bool terminal, bool quiet)
    : rows_(rows), stream_(stream), in_place_(terminal), quiet_(quiet), shown_(rows.size()) {
    if (in_place_) {
        const TerminalSize size = terminal_size(stream_);
        width_ = size.columns;
        // A block taller than the terminal cannot be redrawn in place: its top has scrolled away.
        if (size.lines > 0 && int(rows.size()) >= size.lines) {
            in_place_ = false;
        }
    }
}

// "name link: state", the same form in both modes.
QString StatusDisplay::line(std::size_t row, const RowView& view) const {
    return format(QStringLiteral("{} {}: {}"), rows_[row].name, link_text(rows_[row]), state_text(view));
}

// Quiet draws nothing, the final picture included. The flush makes each picture appear at once on
// a buffered stream.
void StatusDisplay::update(const std::vector<RowView>& views) {
    if (quiet_) {
        return;
    }
    if (in_place_) {
        redraw(views);
    } else {
        print_changes(views);
    }
    std::fflush(stream_);
}

// The final picture is drawn like any update. In place, the cursor stays below the block, so later
// output starts under it.
void StatusDisplay::finish(const std::vector<RowView>& views) {
    update(views);
}

// Moves the cursor up over the lines drawn last (ESC [ n A). Then, for each row, it returns to the
// line's start, writes the line and clears the rest of it (ESC [ K), so a shorter line leaves no
// remains of a longer one. drawn_ counts the lines to climb next time; start_afresh sets it to 0
// so the next block is drawn below.
void StatusDisplay::redraw(const std::vector<RowView>& views) {
    QString text;
    if (drawn_ > 0) {
        text += format(QStringLiteral("\x1b[{}A"), drawn_);
    }
    for (std::size_t i = 0; i < views.size(); ++i) {
        QString shown = line(i, views[i]);
        // A line that wraps would take two lines of the block and shift every redraw after it.
        if (width_ > 1 && shown.size() >= width_) {
            shown = shown.left(width_ - 1);
        }
        text += QLatin1Char('\r') + shown + QStringLiteral("\x1b[K\n");
    }
    drawn_ = int(views.size());
    put(stream_, text);
}

void StatusDisplay::print_changes(const std::vector<RowView>& views) {
    for (std::size_t i = 0; i < views.size(); ++i) {
        const RowView& view = views[i];
        if (view.state == RowState::Waiting) {
            continue;
        }
        // A line when a device starts a new stage or ends, not for every step of its progress.
        const QString key = state_word(view.state) + QLatin1Char('\n') +
                            (finished(view.state) ? view.result.message : view.stage);
        // Progress counts are not part of the key, so a step of a bar prints nothing. Every key
        // holds a newline, so the first non-waiting state of a row always differs from the empty
        // start and prints.
        if (shown_[i] == key) {
            continue;
        }
        shown_[i] = key;
        put(stream_, line(i, view) + QLatin1Char('\n'));
    }
}

// Skipped rows never ran, so their time shows "-". A missing serial number, file or back-up also
// shows "-". Each row's details get a "name link:" heading and a two-space indent, and all of them
// follow the table after a blank line.
QString result_table(const std::vector<FleetRow>& rows, const std::vector<RowView>& views) {
    TextTable table({QStringLiteral("Device"), QStringLiteral("Link"), QStringLiteral("Serial number"),
                     QStringLiteral("Result"), QStringLiteral("Time"), QStringLiteral("File"),
                     QStringLiteral("Back-up")});
    // Column 4 is Time, right-aligned so its decimals line up.
    table.set_alignment(4, TextTable::Alignment::Right);
    QStringList details;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RowView& view = views[i];
        const RowResult& result = view.result;
        const bool ran = view.state != RowState::Skipped;
        table.add_row({rows[i].name, link_text(rows[i]), result.serial.value_or(QStringLiteral("-")),
                       state_text(view), ran ? seconds_text(result.msecs) : QStringLiteral("-"),
                       result.file.value_or(QStringLiteral("-")), backup_id(result.backup)});
        const QStringList lines = detail_lines(result);
        if (!lines.isEmpty()) {
            details << format(QStringLiteral("{} {}:"), rows[i].name, link_text(rows[i]));
            for (const QString& line : lines) {
                details << QStringLiteral("  ") + line;
            }
        }
    }
    QString text = table.render() + QLatin1Char('\n');
    if (!details.isEmpty()) {
        text += QLatin1Char('\n') + details.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    return text;
}

// A row number of 0, which a discovered row carries, becomes null, as do an empty origin and an
// empty message. Seconds keep full precision, unlike the table's one decimal. Review and
// differences are always arrays, empty when there is nothing.
QJsonDocument result_json(const std::vector<FleetRow>& rows, const std::vector<RowView>& views) {
    QJsonArray array;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RowResult& result = views[i].result;
        QJsonObject object;
        object.insert(QStringLiteral("row"),
                      rows[i].row > 0 ? QJsonValue(rows[i].row) : QJsonValue(QJsonValue::Null));
        object.insert(QStringLiteral("device"), rows[i].name);
        object.insert(QStringLiteral("link"), rows[i].link.text());
        object.insert(QStringLiteral("origin"),
                      rows[i].origin.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(rows[i].origin));
        object.insert(QStringLiteral("serial"), json_text(result.serial));
        object.insert(QStringLiteral("result"), state_word(views[i].state));
        object.insert(QStringLiteral("message"),
                      result.message.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(result.message));
        object.insert(QStringLiteral("seconds"), double(result.msecs) / 1000.0);
        object.insert(QStringLiteral("file"), json_text(result.file));
        object.insert(QStringLiteral("backup"), json_text(result.backup));
        object.insert(QStringLiteral("details"), QJsonArray::fromStringList(result.details));
        // The same objects as `write --dry-run --json` and `diff --json` (a: the device, b: its file).
        QJsonArray review;
        for (const ReviewRow& row : result.review) {
            review.append(review_json(row));
        }
        object.insert(QStringLiteral("review"), review);
        QJsonArray differences;
        for (const DiffRow& row : result.differences) {
            differences.append(diff_json(row));
        }
        object.insert(QStringLiteral("differences"), differences);
        array.append(object);
    }
    return QJsonDocument(array);
}

// The origin fills the Gateway column, empty for a row from a list.
QString fleet_list_text(const std::vector<FleetRow>& rows) {
    TextTable table({QStringLiteral("Device"), QStringLiteral("Link"), QStringLiteral("Gateway")});
    for (const FleetRow& row : rows) {
        table.add_row({row.name, row.link.text(), row.origin});
    }
    return table.render() + QLatin1Char('\n');
}

// On Windows, the size is the visible window of the console screen buffer, not the whole buffer.
// Elsewhere it comes from TIOCGWINSZ on the stream's descriptor. When the stream is not a console
// or a terminal, the call fails and both sizes stay 0.
TerminalSize terminal_size(FILE* stream) {
    TerminalSize size;
#ifdef Q_OS_WIN
    CONSOLE_SCREEN_BUFFER_INFO info;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (GetConsoleScreenBufferInfo(handle, &info)) {
        size.columns = info.srWindow.Right - info.srWindow.Left + 1;
        size.lines = info.srWindow.Bottom - info.srWindow.Top + 1;
    }
#else
    winsize window{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &window) == 0) {
        size.columns = window.ws_col;
        size.lines = window.ws_row;
    }
#endif
    return size;
}

} // namespace mirelo::cli::fleet
