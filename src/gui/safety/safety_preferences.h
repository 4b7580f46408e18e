// The preferences of the safety net around writes: automatic back-ups (on or off, how many are kept per
// device, the folder), the review before a write, the read-back check after it, and the question before
// unwritten edits are thrown away. As in the setup dialog, every change is stored at once; Close hides it.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace mirelo {

class Settings;

class SafetyPreferences : public QDialog {
    Q_OBJECT
public:
    // `settings` must outlive the dialog.
    explicit SafetyPreferences(Settings& settings, QWidget* parent = nullptr);

    // Shows the stored values again.
    void load();

    QCheckBox* backup_enabled() const { return backup_enabled_; }
    QSpinBox* backup_keep() const { return backup_keep_; }
    QLineEdit* backup_folder() const { return backup_folder_; }
    QCheckBox* review() const { return review_; }
    QCheckBox* verify() const { return verify_; }
    QCheckBox* ask_discard() const { return ask_discard_; }

Q_SIGNALS:
    // A value was stored under this key.
    void settings_updated(const QString& key);

private:
    void store_yes_no(const char* key, bool yes);
    void store_folder();

    Settings& settings_;
    QCheckBox* backup_enabled_ = nullptr;
    QSpinBox* backup_keep_ = nullptr;
    QLineEdit* backup_folder_ = nullptr;
    QCheckBox* review_ = nullptr;
    QCheckBox* verify_ = nullptr;
    QCheckBox* ask_discard_ = nullptr;
};

} // namespace mirelo
