/*
 * Lays out a table as monospaced text. Headers and rows are flattened to single lines when they
 * are stored, and rows are padded to the column count, so render_line can index every column of
 * any row. Column widths are computed only at render time, from every stored cell; each line is
 * then padded by column alignment and trimmed at its right end.
 */
#include "text_table.h"

#include "errors.h"
#include "text_format.h"

#include <algorithm>

namespace mirelo {

namespace {

// Spaces between adjacent columns; none go before the first column or after the last.
constexpr int COLUMN_GAP = 2;

QString single_line(QString cell) {
    // CRLF is replaced before lone CR and LF, so "a\r\nb" becomes "a b" and not "a  b".
    cell.replace(QLatin1String("\r\n"), QLatin1String(" "));
    cell.replace(QLatin1Char('\r'), QLatin1Char(' '));
    cell.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return cell;
}

QStringList single_lines(const QStringList& cells) {
    QStringList result;
    result.reserve(cells.size());
    for (const QString& cell : cells) {
        result << single_line(cell);
    }
    return result;
}

} // namespace

TextTable::TextTable(const QStringList& headers)
    : headers_(single_lines(headers)), alignments_(headers.size(), Alignment::Left) {}

void TextTable::set_alignment(int column, Alignment alignment) {
    if (column < 0 || column >= column_count()) {
        throw ValueError(format("text table: no column {} of {}", column, column_count()));
    }
    alignments_[column] = alignment;
}

void TextTable::add_row(const QStringList& cells) {
    if (cells.size() > column_count()) {
        throw ValueError(format("text table: row of {} cells for {} columns", cells.size(), column_count()));
    }
    QStringList row = single_lines(cells);
    // Padding to full width lets column_widths and render_line read row[column] for every column
    // without a size check.
    while (row.size() < column_count()) {
        row << QString();
    }
    rows_.push_back(row);
}

// Widths count QChar units (UTF-16 code units), so a character outside the BMP counts as two.
// Example: header "id" (2) and cells "7" and "1024" give width 4.
QVector<int> TextTable::column_widths() const {
    QVector<int> widths(column_count(), 0);
    for (int column = 0; column < column_count(); ++column) {
        widths[column] = int(headers_[column].size());
        for (const QStringList& row : rows_) {
            widths[column] = std::max(widths[column], int(row[column].size()));
        }
    }
    return widths;
}

QString TextTable::render_line(const QStringList& cells, const QVector<int>& widths) const {
    QString line;
    for (int column = 0; column < column_count(); ++column) {
        if (column > 0) {
            line += QString(COLUMN_GAP, QLatin1Char(' '));
        }
        // The width is never smaller than the cell, so justification only pads and never cuts.
        line += alignments_[column] == Alignment::Right ? cells[column].rightJustified(widths[column])
                                                        : cells[column].leftJustified(widths[column]);
    }
    // Padding after the last visible character would only make lines of different lengths look ragged
    // when selected or copied.
    int end = int(line.size());
    while (end > 0 && line[end - 1] == QLatin1Char(' ')) {
        --end;
    }
    // A line of empty cells, such as a row of blanks, comes out as an empty string.
    line.truncate(end);
    return line;
}

QString TextTable::render() const {
    const QVector<int> widths = column_widths();
    QStringList rule;
    for (int width : widths) {
        // The rule goes through render_line like any row, so it gets the same gaps, and a
        // zero-width column gives an empty rule cell.
        rule << QString(width, QLatin1Char('-'));
    }
    QStringList lines;
    lines << render_line(headers_, widths) << render_line(rule, widths);
    for (const QStringList& row : rows_) {
        lines << render_line(row, widths);
    }
    // With no rows the result is the header line, "\n", and the rule line, with no break after the
    // rule.
    return lines.join(QLatin1Char('\n'));
}

} // namespace mirelo
