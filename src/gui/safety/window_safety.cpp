/*
 * Gathers the window's safety steps around writes behind one object that holds the settings, the
 * preferences dialog once it exists, and the notes added to how a request ended. confirm_write
 * runs before a write and can stop it, note_write records the read-back outcome after the write,
 * and notes() joins everything gathered, the observer's warnings included.
 */
#include "safety/window_safety.h"

#include "app/logging.h"
#include "operations/module_functions.h"
#include "safety/backup_list_dialog.h"
#include "safety/review_dialog.h"
#include "safety/safety_observer.h"
#include "safety/safety_preferences.h"
#include "safety/safety_window_messages.h"
#include "safety/write_review.h"
#include "settings/settings.h"
#include "settings/settings_keys.h"

#include <algorithm>

namespace mirelo {

WindowSafety::WindowSafety(Settings& settings)
    : settings_(settings),
      // The observer itself shows a warning in the status bar and the log; the ending of the request keeps
      // it in view.
      observer_(std::make_shared<SafetyObserver>([this](const QString& warning) { notes_ << warning; })) {}

WindowSafety::~WindowSafety() {
    // When the dialog was never created this deletes null, which does nothing.
    delete preferences_.data();
}

bool WindowSafety::confirm_write(QWidget* parent, ModuleFunctions& functions, bool write_all) {
    // Only a stored NO skips the review; YES, any other value, or the default for an unset key
    // shows it.
    if (settings_.get_setting(QString::fromLatin1(WINDOW_REVIEW_WRITE_KEY), WINDOW_REVIEW_WRITE_DEFAULT) ==
        SettingValue(DeviceYesNo::NO)) {
        return true;
    }
    std::vector<ReviewRow> rows = review_write(functions, write_all);
    // A write with nothing to send needs no confirmation.
    if (rows.empty()) {
        return true;
    }
    const auto changed =
        std::count_if(rows.begin(), rows.end(), [](const ReviewRow& r) { return r.changed; });
    logging::info(QString::fromUtf8(REVIEW_LOG_SHOWN), rows.size(), changed);
    ReviewDialog dialog(std::move(rows), parent);
    // Modal: the write waits here, and Cancel, Escape or closing the dialog returns false, so
    // nothing is sent.
    if (dialog.exec() != QDialog::Accepted) {
        logging::info(QString::fromUtf8(REVIEW_LOG_CANCELLED));
        return false;
    }
    // Only a confirmed write turns the review off: a user who cancels was in doubt.
    if (dialog.do_not_ask_again()) {
        settings_.set_setting(QString::fromLatin1(WINDOW_REVIEW_WRITE_KEY), DeviceYesNo::NO);
        logging::info(QString::fromUtf8(REVIEW_LOG_TURNED_OFF));
        // An open preferences dialog is reloaded, so its review box shows the review as off
        // without storing it again.
        if (preferences_) {
            preferences_->load();
        }
    }
    return true;
}

std::optional<BackupEntry> WindowSafety::choose_backup(QWidget* parent) {
    const BackupSettings backup = backup_settings(settings_);
    // The store is built from the settings of this moment, so a folder or count changed in the
    // preferences applies to the next list.
    BackupListDialog dialog(BackupStore(backup.folder, backup.keep), parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.chosen();
}

SafetyPreferences* WindowSafety::show_preferences(QWidget* parent) {
    if (!preferences_) {
        // Made once and kept; later calls reload the same dialog and bring it to the front.
        preferences_ = new SafetyPreferences(settings_, parent);
    }
    preferences_->load();
    preferences_->show();
    preferences_->raise();
    preferences_->activateWindow();
    return preferences_;
}

void WindowSafety::note_write(const WriteResult& result) {
    // Any other read-back outcome adds no note.
    if (result.verify == VerifyOutcome::Passed) {
        notes_ << QString::fromUtf8(STATUS_NOTE_VERIFIED);
    } else if (result.verify == VerifyOutcome::Failed) {
        notes_ << QString::fromUtf8(STATUS_NOTE_VERIFY_FAILED);
    }
}

QString WindowSafety::notes() const {
    return notes_.join(QString::fromUtf8(STATUS_NOTE_SEPARATOR));
}

} // namespace mirelo
