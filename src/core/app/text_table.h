// A plain-text table for monospaced display, used by the failure report: a header row, a rule of dashes
// under it, and one line per row, every column as wide as its widest cell.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace mirelo {

// Layout: columns are separated by two spaces; each column is as wide as its widest cell (header
// included), cells are never cut; left-aligned cells are padded on the right, right-aligned ones on the
// left; the rule under the header is as wide as each column; spaces at the end of a line are dropped; lines
// are joined by "\n" without one after the last. A cell is one line: a line break inside a cell is shown as a
// space.
class TextTable {
public:
    enum class Alignment { Left, Right };

    explicit TextTable(const QStringList& headers);

    void set_alignment(int column, Alignment alignment);
    // A row with fewer cells than columns is filled with empty cells; one with more throws ValueError.
    void add_row(const QStringList& cells);

    int column_count() const { return int(headers_.size()); }
    int row_count() const { return int(rows_.size()); }

    QString render() const;

private:
    QVector<int> column_widths() const;
    QString render_line(const QStringList& cells, const QVector<int>& widths) const;

    QStringList headers_;
    QVector<Alignment> alignments_;
    QVector<QStringList> rows_;
};

} // namespace mirelo
