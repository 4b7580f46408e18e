/*
 * Builds a dialog with check boxes, a spin box and a folder field for back-ups and write checks,
 * and stores each change in Settings as soon as it is made, emitting settings_updated with the key
 * it stored. load() fills the widgets from Settings with their signals blocked, so it can be
 * called again while the dialog is open without writing anything back. The back-up folder is
 * stored with forward slashes and shown with the platform's separators; an empty value stands for
 * the default folder.
 */
#include "safety/safety_preferences.h"

#include "safety/backup_store.h"
#include "safety/safety_window_messages.h"
#include "settings/settings.h"
#include "settings/settings_keys.h"
#include "utils/screen_fit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace mirelo {

namespace {

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

SafetyPreferences::SafetyPreferences(Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    setWindowTitle(text(PREFERENCES_TITLE));
    setObjectName(QStringLiteral("safety_preferences"));
    // The rows scroll where the screen is too small for them (a laptop at a large scale factor); the Close
    // button stays in view below them.
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);

    auto* backups = new QGroupBox(text(PREFERENCES_BACKUPS));
    auto* form = new QFormLayout(backups);
    backup_enabled_ = new QCheckBox(text(PREFERENCES_BACKUP_ENABLED));
    form->addRow(backup_enabled_);
    backup_keep_ = new QSpinBox;
    // At least one back-up is kept; the upper bound is PREFERENCES_KEEP_MAX.
    backup_keep_->setRange(1, PREFERENCES_KEEP_MAX);
    form->addRow(text(PREFERENCES_BACKUP_KEEP), backup_keep_);
    auto* folder_row = new QHBoxLayout;
    backup_folder_ = new QLineEdit;
    // Empty: the default folder, which the empty field shows greyed.
    backup_folder_->setPlaceholderText(QDir::toNativeSeparators(BackupStore::default_folder()));
    backup_folder_->setClearButtonEnabled(true);
    auto* browse = new QPushButton(text(PREFERENCES_BACKUP_BROWSE));
    // Browse never becomes the default button while it has focus, so Enter goes to Close rather
    // than opening the folder chooser.
    browse->setAutoDefault(false);
    folder_row->addWidget(backup_folder_, 1);
    folder_row->addWidget(browse);
    form->addRow(text(PREFERENCES_BACKUP_FOLDER), folder_row);
    rows->addWidget(backups);

    auto* writes = new QGroupBox(text(PREFERENCES_WRITES));
    auto* writes_layout = new QVBoxLayout(writes);
    review_ = new QCheckBox(text(PREFERENCES_REVIEW));
    verify_ = new QCheckBox(text(PREFERENCES_VERIFY));
    ask_discard_ = new QCheckBox(text(PREFERENCES_ASK_DISCARD));
    writes_layout->addWidget(review_);
    writes_layout->addWidget(verify_);
    writes_layout->addWidget(ask_discard_);
    rows->addWidget(writes);
    rows->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    auto* area = new ContentScrollArea(content);
    area->setFrameShape(QFrame::NoFrame);
    layout->addWidget(area, 1);

    auto* buttons = new QDialogButtonBox;
    QPushButton* close = buttons->addButton(text(PREFERENCES_CLOSE), QDialogButtonBox::RejectRole);
    // Close has the reject role, so it and Escape both just hide the dialog; nothing waits to be
    // saved, since every change is already stored.
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The widgets are filled before any connection exists, and with their signals blocked besides,
    // so the initial values are not stored again.
    load();
    // Turning back-ups off also greys out the count and the folder, as load does for the stored
    // value.
    connect(backup_enabled_, &QCheckBox::toggled, this, [this](bool on) {
        store_yes_no(BACKUP_ENABLED_KEY, on);
        backup_keep_->setEnabled(on);
        backup_folder_->setEnabled(on);
    });
    connect(backup_keep_, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int keep) {
        // The count is stored as its decimal text rather than through store_yes_no.
        settings_.set_setting(QString::fromLatin1(BACKUP_KEEP_KEY), QString::number(keep));
        Q_EMIT settings_updated(QString::fromLatin1(BACKUP_KEEP_KEY));
    });
    // editingFinished comes on Enter or on loss of focus, so a typed path is stored once, not on
    // every keystroke.
    connect(backup_folder_, &QLineEdit::editingFinished, this, [this] { store_folder(); });
    connect(backup_folder_, &QLineEdit::textChanged, this, [this](const QString& now) {
        // The clear button empties the field without finishing the edit.
        if (now.isEmpty()) {
            store_folder();
        }
    });
    connect(browse, &QPushButton::clicked, this, [this] {
        // The chooser opens in the typed folder, or in the default folder shown greyed when the
        // field is empty; a cancelled chooser returns an empty string and changes nothing.
        const QString start =
            backup_folder_->text().isEmpty() ? backup_folder_->placeholderText() : backup_folder_->text();
        const QString chosen =
            QFileDialog::getExistingDirectory(this, text(PREFERENCES_BACKUP_FOLDER), start);
        if (!chosen.isEmpty()) {
            // setText does not finish the edit, so the folder is stored here directly.
            backup_folder_->setText(QDir::toNativeSeparators(chosen));
            store_folder();
        }
    });
    connect(review_, &QCheckBox::toggled, this,
            [this](bool on) { store_yes_no(WINDOW_REVIEW_WRITE_KEY, on); });
    connect(verify_, &QCheckBox::toggled, this,
            [this](bool on) { store_yes_no(DEVICE_VERIFY_AFTER_WRITE_KEY, on); });
    connect(ask_discard_, &QCheckBox::toggled, this,
            [this](bool on) { store_yes_no(WINDOW_ASK_DISCARD_KEY, on); });
    resize(fitted_size(this, sizeHint()));
}

void SafetyPreferences::load() {
    const QSignalBlocker block_enabled(backup_enabled_);
    const QSignalBlocker block_keep(backup_keep_);
    const QSignalBlocker block_folder(backup_folder_);
    const QSignalBlocker block_review(review_);
    const QSignalBlocker block_verify(verify_);
    const QSignalBlocker block_discard(ask_discard_);
    const BackupSettings backup = backup_settings(settings_);
    backup_enabled_->setChecked(backup.enabled);
    backup_keep_->setValue(backup.keep);
    backup_keep_->setEnabled(backup.enabled);
    const std::optional<QString> folder =
        settings_.get_setting(QString::fromLatin1(BACKUP_FOLDER_KEY)).text();
    // The key is read raw rather than through backup_settings, so an unset or blank key leaves the
    // field empty and the greyed default shows instead.
    backup_folder_->setText(QDir::toNativeSeparators(folder.value_or(QString()).trimmed()));
    backup_folder_->setEnabled(backup.enabled);
    // A box is ticked only when the stored value, or the fallback for an unset key, equals YES;
    // any other stored value reads as unticked.
    const auto yes = [this](const char* key, DeviceYesNo fallback) {
        return settings_.get_setting(QString::fromLatin1(key), fallback) == SettingValue(DeviceYesNo::YES);
    };
    review_->setChecked(yes(WINDOW_REVIEW_WRITE_KEY, WINDOW_REVIEW_WRITE_DEFAULT));
    verify_->setChecked(yes(DEVICE_VERIFY_AFTER_WRITE_KEY, DEVICE_VERIFY_AFTER_WRITE_DEFAULT));
    ask_discard_->setChecked(yes(WINDOW_ASK_DISCARD_KEY, WINDOW_ASK_DISCARD_DEFAULT));
}

void SafetyPreferences::store_yes_no(const char* key, bool yes) {
    settings_.set_setting(QString::fromLatin1(key), yes ? DeviceYesNo::YES : DeviceYesNo::NO);
    Q_EMIT settings_updated(QString::fromLatin1(key));
}

void SafetyPreferences::store_folder() {
    // Stored trimmed and with forward slashes: on Windows a typed C:\backups is stored as
    // C:/backups.
    const QString folder = QDir::fromNativeSeparators(backup_folder_->text().trimmed());
    // An unchanged value stores nothing and emits nothing. This keeps it silent when both the
    // clear button's textChanged and a later editingFinished arrive for one clear, and when the
    // field is left without a change.
    if (settings_.get_setting(QString::fromLatin1(BACKUP_FOLDER_KEY)).text().value_or(QString()) == folder) {
        return;
    }
    settings_.set_setting(QString::fromLatin1(BACKUP_FOLDER_KEY), folder);
    Q_EMIT settings_updated(QString::fromLatin1(BACKUP_FOLDER_KEY));
}

} // namespace mirelo
