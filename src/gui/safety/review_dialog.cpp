/*
 * Shows a write's review rows in a read-only table view over ReviewModel, which turns each
 * ReviewRow into five columns of text and colours the changed rows. ReviewDialog hands the rows to
 * the model and builds an intro with the counts, a note when some value read is unknown, a "Do not
 * ask again" box, and Write and Cancel buttons with Cancel as the default. It then sizes itself
 * once in size_to_content, and its sizeHint returns the size stored there, so later layout passes
 * keep that size.
 */
#include "safety/review_dialog.h"

#include "app/text_format.h"
#include "safety/safety_window_messages.h"
#include "utils/screen_fit.h"

#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace mirelo {

namespace {

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

ReviewModel::ReviewModel(std::vector<ReviewRow> rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(std::move(rows)) {}

int ReviewModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int ReviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString ReviewModel::cell(int row, int column) const {
    // Position is shown as a plain number and the two values through the review's formatting
    // helpers; a column past ValueColumn gets an empty text.
    const ReviewRow& r = rows_[std::size_t(row)];
    switch (column) {
    case TabColumn:
        return r.tab;
    case LabelColumn:
        return r.label;
    case PositionColumn:
        return QString::number(r.position);
    case ReadColumn:
        return review_read_text(r);
    case ValueColumn:
        return review_value_text(r.value);
    default:
        return QString();
    }
}

QVariant ReviewModel::data(const QModelIndex& index, int role) const {
    // Indexes from another model, or past the last row, answer nothing.
    if (!index.isValid() || index.row() >= int(rows_.size())) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    // The tip repeats the cell, so a text cut off by a capped column can still be read whole.
    case Qt::ToolTipRole:
        return cell(index.row(), index.column());
    case Qt::BackgroundRole:
        // As the pages show an edit that was not written.
        if (rows_[std::size_t(index.row())].changed) {
            return QBrush(QColor(text(REVIEW_CHANGED_COLOUR)));
        }
        return {};
    case Qt::ForegroundRole:
        // Dark text on the yellow, whatever the style's colours.
        if (rows_[std::size_t(index.row())].changed) {
            return QBrush(QColor(Qt::black));
        }
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == PositionColumn) {
            // Numbers line up on the right.
            return int(Qt::AlignRight | Qt::AlignVCenter);
        }
        return {};
    default:
        return {};
    }
}

QVariant ReviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the column titles come from here; row headers and other roles keep the base class's
    // answer.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // In the order of Column, so the enum's values index it directly; a section outside the five
    // columns gets no title.
    static const char* const titles[] = {REVIEW_TAB, REVIEW_LABEL, REVIEW_POSITION, REVIEW_READ,
                                         REVIEW_VALUE};
    return section >= 0 && section < ColumnCount ? text(titles[section]) : QVariant();
}

ReviewDialog::ReviewDialog(std::vector<ReviewRow> rows, QWidget* parent) : QDialog(parent) {
    setWindowTitle(text(REVIEW_TITLE));
    setObjectName(QStringLiteral("review_dialog"));
    // Both counts are taken before the rows are moved into the model. all_of is true for an empty
    // list, so no note shows then; a single row whose read is not known is enough to show the
    // note.
    const bool from_device =
        std::all_of(rows.begin(), rows.end(), [](const ReviewRow& r) { return r.read_known; });
    const auto changed =
        std::count_if(rows.begin(), rows.end(), [](const ReviewRow& r) { return r.changed; });
    const std::size_t count = rows.size();
    model_ = new ReviewModel(std::move(rows), this);

    auto* layout = new QVBoxLayout(this);
    intro_ = new QLabel(format(text(REVIEW_INTRO), count, changed));
    intro_->setWordWrap(true);
    layout->addWidget(intro_);
    if (!from_device) {
        auto* note = new QLabel(text(REVIEW_NOT_READ_NOTE));
        note->setWordWrap(true);
        layout->addWidget(note);
    }

    table_ = new QTableView;
    table_->setModel(model_);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    // Rows of one height: the view then never measures thousands of rows.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Lines as close as a list's, so that a screenful shows many of them.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + REVIEW_ROW_PADDING);
    // resizeColumnsToContents then measures only the first REVIEW_SIZED_ROWS rows, so sizing stays
    // quick on thousands of rows.
    table_->horizontalHeader()->setResizeContentsPrecision(REVIEW_SIZED_ROWS);
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_, 1);

    do_not_ask_ = new QCheckBox(text(REVIEW_DO_NOT_ASK));
    layout->addWidget(do_not_ask_);

    auto* buttons = new QDialogButtonBox;
    write_ = buttons->addButton(text(REVIEW_WRITE), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
    // Nothing is sent unless the user clicks Write: Enter answers Cancel, as Escape does.
    write_->setAutoDefault(false);
    cancel_->setAutoDefault(true);
    cancel_->setDefault(true);
    // Both buttons go through the box's accepted and rejected signals, so exec() returns Accepted
    // only for Write.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    cancel_->setFocus();

    // Runs last, once every widget is in the layout, because it measures the dialog around the
    // table.
    size_to_content();
}

bool ReviewDialog::do_not_ask_again() const {
    return do_not_ask_->isChecked();
}

void ReviewDialog::size_to_content() {
    QHeaderView* header = table_->horizontalHeader();
    // Each column first takes its text's width, then is capped: a label column 500 pixels wide
    // becomes REVIEW_MAX_COLUMN_WIDTH, 320.
    table_->resizeColumnsToContents();
    for (int column = 0; column < ReviewModel::ColumnCount; ++column) {
        header->resizeSection(column, std::min(header->sectionSize(column), REVIEW_MAX_COLUMN_WIDTH));
    }
    // Room for at least REVIEW_MIN_ROWS and at most REVIEW_VISIBLE_ROWS rows: 2 rows still get the
    // room of 4, while 1000 rows get the room of 18 and the rest scroll.
    const int rows = std::clamp(model_->rowCount(), REVIEW_MIN_ROWS, REVIEW_VISIBLE_ROWS);
    const int frame = 2 * table_->frameWidth();
    // Width is every section plus the frame on both sides plus a vertical scroll bar's width;
    // height is the header plus the rows at their fixed height plus the frame.
    const QSize table_size(header->length() + frame + table_->verticalScrollBar()->sizeHint().width(),
                           header->height() + rows * table_->verticalHeader()->defaultSectionSize() + frame);
    // Drops any minimum the table holds, so the dialog can make it smaller than that size and let
    // it scroll.
    table_->setMinimumSize(0, 0);
    // The dialog around a table of that size, no larger than the screen allows: the table scrolls the rest.
    const QSize around = QDialog::sizeHint() - table_->sizeHint();
    // The base QDialog::sizeHint is called by name, because this class's override would return the
    // wanted_ of an earlier call. The result is widened to the dialog's minimum width so that the
    // buttons and the check box fit.
    wanted_ = fitted_size(this, (table_size + around).expandedTo(QSize(minimumSizeHint().width(), 0)));
    resize(wanted_);
}

QSize ReviewDialog::sizeHint() const {
    // Before size_to_content has run, wanted_ is still an invalid QSize and the base hint applies.
    return wanted_.isValid() ? wanted_ : QDialog::sizeHint();
}

} // namespace mirelo
