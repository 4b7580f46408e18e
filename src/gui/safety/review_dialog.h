// The review of a write in the window: every element the write is about to send, with the value read from
// the device and the value to be written, changed ones first. The user confirms with Write; Cancel (the
// default, also Escape and Enter) sends nothing. A table over a model, so that a write of thousands of
// elements opens at once and scrolls inside a dialog that fits the screen.
#pragma once

#include "safety/write_review.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

namespace mirelo {

// The rows of a review as a read-only table: tab, label, position, value read, value to write.
class ReviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TabColumn, LabelColumn, PositionColumn, ReadColumn, ValueColumn, ColumnCount };

    explicit ReviewModel(std::vector<ReviewRow> rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const std::vector<ReviewRow>& rows() const { return rows_; }
    // The text a cell shows.
    QString cell(int row, int column) const;

private:
    std::vector<ReviewRow> rows_;
};

class ReviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReviewDialog(std::vector<ReviewRow> rows, QWidget* parent = nullptr);

    ReviewModel* model() const { return model_; }
    QTableView* table() const { return table_; }
    QPushButton* write_button() const { return write_; }
    QPushButton* cancel_button() const { return cancel_; }
    QCheckBox* do_not_ask_box() const { return do_not_ask_; }
    // Whether "Do not ask again" is ticked.
    bool do_not_ask_again() const;
    // Room for the columns and a screenful of rows, no more than the screen has.
    QSize sizeHint() const override;

private:
    // Columns as wide as the text of the first rows (never wider than a bound), and a size that shows
    // a screenful of rows, bounded by the room of the screen.
    void size_to_content();

    ReviewModel* model_ = nullptr;
    QLabel* intro_ = nullptr;
    QTableView* table_ = nullptr;
    QCheckBox* do_not_ask_ = nullptr;
    QPushButton* write_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QSize wanted_;
};

} // namespace mirelo
