/*
 * Compares the shown configuration with a saved file and, on request, takes the file's values as
 * edits. compare_with_file asks for a file, restores it, diffs it against the shown data and runs
 * a modal CompareWindow on the rows. The window hands the rows to a Take callback given by the
 * caller, which this code wraps only to log how many were taken. take_file_values is a body for
 * such a callback: take_second_values settles which rows were taken, then each one's page item is
 * found through its value list and passed the changed position. CompareTable lays out one
 * read-only line per row.
 */
#include "safety/compare_window.h"

#include "app/errors.h"
#include "app/interaction.h"
#include "app/logging.h"
#include "app/text_format.h"
#include "app/unhandled_error.h"
#include "file/file.h"
#include "model/module_data.h"
#include "safety/backup_store.h"
#include "safety/compare_messages.h"
#include "safety/safety_messages.h"
#include "settings/settings.h"
#include "settings/settings_keys.h"
#include "tabbar/tabbar.h"
#include "tabbar/tabbar_widgetitem.h"
#include "utils/message_boxes.h"
#include "utils/screen_fit.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace mirelo {

namespace {

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The order matches the header labels set in CompareTable, so ColumnCount (5) is the number of
// columns.
enum Column { TabColumn, LabelColumn, PositionColumn, ShownColumn, FileColumn, ColumnCount };

// A value as the table shows it: "(missing)" where its configuration lacks the element, "(none)" where
// the element holds no value.
QString cell_text(const DiffRow& row, const std::optional<QString>& value, DiffKind lacking) {
    // `lacking` is the kind in which this side has no element: the Shown column passes
    // OnlyInSecond and the File column OnlyInFirst, so a row found only in the file shows
    // "(missing)" under Shown.
    if (row.kind == lacking) {
        return text(COMPARE_MISSING);
    }
    return value ? *value : text(REVIEW_NO_VALUE);
}

QString label_text(const DiffRow& row) {
    // occurrence counts from 0: the first holder of a label shows the bare label, and occurrence 1
    // shows as "label (2)".
    return row.occurrence == 0 ? row.label
                               : format(text(COMPARE_LABEL_OCCURRENCE), row.label, row.occurrence + 1);
}

QTableWidgetItem* cell(const QString& value) {
    auto* item = new QTableWidgetItem(value);
    // Without ItemIsEditable the cells stay read-only even apart from the table's NoEditTriggers.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// Whether any row is one that taking could apply.
bool any_changed(const std::vector<DiffRow>& rows) {
    // Rows missing on either side, or changed rows without a file value, never enable the Take
    // button.
    return std::any_of(rows.begin(), rows.end(),
                       [](const DiffRow& row) { return row.kind == DiffKind::Changed && row.second; });
}

} // namespace

QString compare_start_folder(const Settings& settings) {
    // The start folder is the device's own back-up folder when a device name is stored and that
    // folder exists; otherwise the recent file folder, or the home folder when none is stored.
    const BackupSettings backups = backup_settings(settings);
    const std::optional<QString> device = settings.get_setting(text(DEVICE_NAME_KEY)).text();
    if (device && !device->isEmpty()) {
        const QString folder = BackupStore(backups.folder, backups.keep).device_folder(*device);
        if (QFileInfo(folder).isDir()) {
            return folder;
        }
    }
    const QString recent = settings.get_setting(text(FILE_RECENT_DIR)).text().value_or(QString());
    return recent.isEmpty() ? QDir::homePath() : recent;
}

std::vector<DiffRow> take_file_values(ModuleData& shown, DynamicTabBar& tabs,
                                      const std::vector<DiffRow>& rows) {
    // Only the rows that take_second_values returns are looked up and passed on here, and the same
    // rows are returned.
    const std::vector<DiffRow> taken = take_second_values(shown, rows);
    // Each page item holds its model widget's own value list: that list finds the item.
    QHash<const ValueList*, WidgetBaseItem*> items;
    for (WidgetBaseItem* item : tabs.findChildren<WidgetBaseItem*>()) {
        if (item->value_current) {
            items.insert(item->value_current.get(), item);
        }
    }
    for (const DiffRow& row : taken) {
        const WidgetItem* widget = diff_row_widget(shown, row);
        WidgetBaseItem* item = widget ? items.value(widget->value_current.get()) : nullptr;
        // A row is skipped with a debug line when no item holds the widget's list or the position
        // is past its elements, e.g. position 4 on an item of 4 elements.
        if (item == nullptr || row.position >= item->element_count()) {
            // A group the link leaves out has no page: the edit stands and is written all the same.
            logging::debug(text(COMPARE_LOG_NO_ITEM), row.label, row.group);
            continue;
        }
        item->show_current(row.position);
    }
    return taken;
}

CompareTable::CompareTable(const std::vector<DiffRow>& rows, QWidget* parent)
    : QTableWidget(int(rows.size()), ColumnCount, parent) {
    setHorizontalHeaderLabels({text(COMPARE_COLUMN_TAB), text(COMPARE_COLUMN_LABEL),
                               text(COMPARE_COLUMN_POSITION), text(COMPARE_COLUMN_SHOWN),
                               text(COMPARE_COLUMN_FILE)});
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAlternatingRowColors(true);
    setWordWrap(false);
    // Row r of the table shows rows[r]; the base constructor already made rows.size() lines.
    for (int r = 0; r < int(rows.size()); ++r) {
        const DiffRow& row = rows[std::size_t(r)];
        setItem(r, TabColumn, cell(row.tab));
        setItem(r, LabelColumn, cell(label_text(row)));
        QTableWidgetItem* position = cell(QString::number(row.position));
        position->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setItem(r, PositionColumn, position);
        setItem(r, ShownColumn, cell(cell_text(row, row.first, DiffKind::OnlyInSecond)));
        setItem(r, FileColumn, cell(cell_text(row, row.second, DiffKind::OnlyInFirst)));
    }
    resizeColumnsToContents();
    resizeRowsToContents();
    // Columns are first sized to their content, then the last (File) column stretches over any
    // width left.
    horizontalHeader()->setStretchLastSection(true);
}

QSize CompareTable::sizeHint() const {
    // Every row and column whole, plus room for a vertical bar should the window get less height; the
    // window bounds it by the screen.
    const int frame = 2 * frameWidth();
    // Width is both frame edges, the scroll bar and all column widths: frame 1, bar 16 and columns
    // 80, 120, 50, 90, 90 give 2 + 16 + 430 = 448.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    int width = frame + bar;
    for (int c = 0; c < columnCount(); ++c) {
        width += columnWidth(c);
    }
    // The vertical header's length is the total of all row heights, which holds while the header
    // is hidden.
    const int height = frame + horizontalHeader()->sizeHint().height() + verticalHeader()->length();
    return QSize(width, height);
}

CompareWindow::CompareWindow(const QString& file, std::vector<DiffRow> rows, Take take, QWidget* parent)
    : QDialog(parent), rows_(std::move(rows)), take_(std::move(take)) {
    // The title names only the file; the summary below names the full path.
    setWindowTitle(format(text(COMPARE_WINDOW_TITLE), QFileInfo(file).fileName()));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(rows_.empty() ? format(text(COMPARE_SUMMARY_EQUAL), file)
                                        : format(text(COMPARE_SUMMARY_DIFFER), int(rows_.size()), file));
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summary_);
    table_ = new CompareTable(rows_);
    table_->setAccessibleName(windowTitle());
    layout->addWidget(table_, 1);

    auto* buttons = new QDialogButtonBox;
    take_button_ = buttons->addButton(text(COMPARE_TAKE), QDialogButtonBox::ActionRole);
    // Take needs a callable take and at least one takeable row; with autoDefault off and Close the
    // default, Enter closes rather than taking values.
    take_button_->setEnabled(any_changed(rows_) && static_cast<bool>(take_));
    take_button_->setAutoDefault(false);
    close_button_ = buttons->addButton(QDialogButtonBox::Close);
    close_button_->setDefault(true);
    connect(take_button_, &QPushButton::clicked, this, [this] { guarded([&] { take_values(); }); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The summary wraps to the table's width rather than widening the window.
    summary_->setMinimumWidth(qMin(table_->sizeHint().width(), summary_->sizeHint().width()));
    resize(fitted_size(this, sizeHint()));
}

void CompareWindow::take_values() {
    const std::vector<DiffRow> taken = take_(rows_);
    // One take per window: the button stays disabled afterwards, however many rows were taken.
    take_button_->setEnabled(false);
    QString note = format(text(COMPARE_TAKEN), int(taken.size()));
    // Rows offered but not taken: 7 rows with 5 taken add a note for 2; with none left no note is
    // added.
    const int left = int(rows_.size() - taken.size());
    if (left > 0) {
        note += QLatin1Char(' ') + format(text(COMPARE_NOT_TAKEN), left);
    }
    summary_->setText(summary_->text() + QLatin1Char('\n') + note);
    // The note takes a line or two more: the window grows by them, as far as the screen allows, rather
    // than taking them from the table.
    resize(size().expandedTo(fitted_size(this, sizeHint())));
    close_button_->setFocus();
}

void compare_with_file(QWidget* parent, Interaction& interaction, const Settings& settings,
                       const ModuleData& shown, const CompareWindow::Take& take) {
    File store(nullptr);
    const QString filter =
        format(text(FILE_OPEN_FILTER), store.extension_pattern(), store.extension_pattern_old());
    const std::optional<QString> path =
        interaction.choose_open_file(text(COMPARE_OPEN_TITLE), compare_start_folder(settings), filter);
    if (!path || path->isEmpty()) {
        return;
    }
    // The format is chosen by the suffix alone, compared case-sensitively with FILE_EXTENSION_OLD.
    const bool old_format = QFileInfo(*path).suffix() == QLatin1String(FILE_EXTENSION_OLD);
    ModuleRestoreResult restored;
    // A thrown MireloError becomes the result's message, so both ways of failing end in the same
    // logged warning box below.
    try {
        restored = store.object_restore(*path, old_format ? SavedFormat::Old : SavedFormat::Current);
    } catch (const MireloError& error) {
        restored.message = error.message();
    }
    if (!restored.data) {
        logging::warning(QStringLiteral("{}"), restored.message);
        show_warning_box(parent, restored.message);
        return;
    }
    const std::vector<DiffRow> rows = diff_configurations(shown, *restored.data);
    logging::info(text(COMPARE_LOG_ROWS), *path, int(rows.size()));
    CompareWindow window(
        *path, rows,
        [&take, &path](const std::vector<DiffRow>& wanted) {
            std::vector<DiffRow> taken = take(wanted);
            logging::info(text(COMPARE_LOG_TAKEN), int(taken.size()), *path);
            return taken;
        },
        parent);
    window.exec();
}

} // namespace mirelo
