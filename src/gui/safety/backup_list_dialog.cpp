/*
 * Builds the back-up choice dialog from the store's list and maps the user's pick back to a list
 * entry. The constructor copies the store's entries once and fills one tree row per entry in that
 * same order. Restore and a double click both accept the dialog. chosen() relies on row index
 * equalling entries_ index, so the rows must not be sorted or filtered unless entries_ changes
 * with them.
 */
#include "safety/backup_list_dialog.h"

#include "app/text_format.h"
#include "safety/safety_messages.h"
#include "safety/safety_window_messages.h"
#include "utils/screen_fit.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace mirelo {

namespace {

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

BackupListDialog::BackupListDialog(const BackupStore& store, QWidget* parent)
    : QDialog(parent), entries_(store.list()) {
    setWindowTitle(text(BACKUP_LIST_TITLE));
    setObjectName(QStringLiteral("backup_list_dialog"));
    auto* layout = new QVBoxLayout(this);
    const QString folder = QDir::toNativeSeparators(store.folder());
    // An empty store swaps the intro for the empty-list text; both patterns are filled with the
    // folder in native separators.
    auto* intro = new QLabel(format(text(entries_.empty() ? BACKUP_LIST_EMPTY : BACKUP_LIST_INTRO), folder));
    intro->setWordWrap(true);
    intro->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(intro);

    list_ = new QTreeWidget;
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setHeaderLabels(
        {text(BACKUP_LIST_DEVICE), text(BACKUP_LIST_TIME), text(BACKUP_LIST_SERIAL), text(BACKUP_LIST_KIND)});
    // The store lists newest first; the list keeps that order.
    QList<QTreeWidgetItem*> items;
    for (const BackupEntry& entry : entries_) {
        // Cells follow the header order; an entry without a serial number shows the no-serial
        // text, and the first column's tooltip gives the back-up's full path.
        auto* item = new QTreeWidgetItem({entry.device, entry.time.toString(text(BACKUP_LIST_TIME_FORMAT)),
                                          entry.serial.value_or(text(BACKUP_LIST_NO_SERIAL)),
                                          backup_kind_text(entry.kind)});
        item->setToolTip(0, QDir::toNativeSeparators(entry.path));
        items << item;
    }
    list_->addTopLevelItems(items);
    list_->header()->resizeSections(QHeaderView::ResizeToContents);
    layout->addWidget(list_, 1);

    auto* buttons = new QDialogButtonBox;
    restore_ = buttons->addButton(text(BACKUP_LIST_RESTORE), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Restore acts on the chosen line; a double click chooses and restores.
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { restore_->setEnabled(current != nullptr); });
    // itemActivated fires on a double click or Enter, so activation accepts with the current line
    // as the choice.
    connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem*) { accept(); });
    if (!items.isEmpty()) {
        list_->setCurrentItem(items.first());
    }
    // With no entries no line is current, so Restore starts disabled; afterwards the
    // currentItemChanged connection keeps it in step with the selection.
    restore_->setEnabled(!items.isEmpty());
    list_->setFocus();
    resize(fitted_size(this, QSize(BACKUP_LIST_WIDTH, BACKUP_LIST_HEIGHT)));
}

std::optional<BackupEntry> BackupListDialog::chosen() const {
    // With no current item, indexOfTopLevelItem gives -1, which the range check turns into
    // nullopt, as does any result but Accepted (Cancel, closing). Example: accepted with the third
    // line current gives row 2 and returns entries_[2].
    const int row = list_->indexOfTopLevelItem(list_->currentItem());
    if (result() != QDialog::Accepted || row < 0 || std::size_t(row) >= entries_.size()) {
        return std::nullopt;
    }
    return entries_[std::size_t(row)];
}

} // namespace mirelo
