// The window's side of the safety net around writes, in one place so that the main window only calls it:
// the observer its device operations run with (the same one mirelo-cli installs: back-ups after reads and
// writes, the read-back check), the review a write waits for, the back-up list to restore from, the
// preferences dialog, and the notes (a back-up not saved, a verified write) that the status bar adds to how
// a request ended.
#pragma once

#include "safety/backup_store.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;

namespace mirelo {

class ModuleFunctions;
class SafetyObserver;
class SafetyPreferences;
class Settings;
struct WriteResult;

class WindowSafety {
public:
    // `settings` must outlive this object.
    explicit WindowSafety(Settings& settings);
    ~WindowSafety();
    WindowSafety(const WindowSafety&) = delete;
    WindowSafety& operator=(const WindowSafety&) = delete;

    // What every operations object of the window runs with.
    const std::shared_ptr<SafetyObserver>& observer() const { return observer_; }

    // True when the write may go on: the review is turned off, there is nothing to review (the write then
    // says so itself), or the user clicked Write. "Do not ask again" with Write turns the review off.
    bool confirm_write(QWidget* parent, ModuleFunctions& functions, bool write_all);
    // The back-up the user picks from the list of the back-up folder; none when cancelled.
    std::optional<BackupEntry> choose_backup(QWidget* parent);
    // Shows the preferences dialog (one, made on first use); `updated` hears of every key it stores.
    SafetyPreferences* show_preferences(QWidget* parent);
    SafetyPreferences* preferences() const { return preferences_; }

    // A request begins: the notes of the last one are forgotten.
    void begin_request() { notes_.clear(); }
    // What the status bar adds to the ending of the request that runs: the warnings of the safety net
    // (a back-up not saved) and the read-back check's result.
    void note_write(const WriteResult& result);
    QString notes() const;

private:
    Settings& settings_;
    std::shared_ptr<SafetyObserver> observer_;
    QPointer<SafetyPreferences> preferences_;
    QStringList notes_;
};

} // namespace mirelo
