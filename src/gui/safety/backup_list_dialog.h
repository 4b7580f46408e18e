// The list of automatic back-ups from which the user picks one to restore: device, time, serial number
// and kind, newest first. It only chooses; the window restores the chosen file as "&Read from file" does.
#pragma once

#include "safety/backup_store.h"

#include <QDialog>

#include <optional>
#include <vector>

class QPushButton;
class QTreeWidget;

namespace mirelo {

class BackupListDialog : public QDialog {
    Q_OBJECT
public:
    // The back-ups of every device in the store's folder.
    explicit BackupListDialog(const BackupStore& store, QWidget* parent = nullptr);

    // The back-up chosen (after the dialog was accepted).
    std::optional<BackupEntry> chosen() const;

    QTreeWidget* list() const { return list_; }
    QPushButton* restore_button() const { return restore_; }
    const std::vector<BackupEntry>& entries() const { return entries_; }

private:
    std::vector<BackupEntry> entries_;
    QTreeWidget* list_ = nullptr;
    QPushButton* restore_ = nullptr;
};

} // namespace mirelo
