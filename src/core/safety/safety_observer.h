// The safety net that a front end installs on its device operations: a back-up after every read that ran
// to its end and after every write that sent something, the read-back check of writes when the settings
// ask for it. Settings are read at each call, so a change takes effect at the next session. A back-up that
// cannot be saved is reported in the status bar and the log (and to the front end's warning sink, if
// given) and never stops the read or write.
#pragma once

#include "operations/session_observer.h"
#include "safety/backup_store.h"

#include <functional>
#include <optional>

namespace mirelo {

class SafetyObserver : public SessionObserver {
public:
    // Where a front end wants the warnings besides the status bar and the log (the console front end
    // writes them on standard error), and word of every back-up saved; either may be empty.
    using Warn = std::function<void(const QString& text)>;
    using Saved = std::function<void(const BackupResult& backup)>;

    explicit SafetyObserver(Warn warn = {}, Saved saved = {});

    void read_completed(ModuleFunctions& functions, const ModuleData& data) override;
    void write_sent(ModuleFunctions& functions, const ModuleData& data) override;
    VerifyResult verify_written(ModuleFunctions& functions, ProgressBox& box, Device& device,
                                const WrittenGroups& written) override;

    // The last back-up this observer tried (saved or not); none before the first.
    const std::optional<BackupResult>& last_backup() const { return last_; }

private:
    void back_up(ModuleFunctions& functions, const ModuleData& data, BackupKind kind);

    Warn warn_;
    Saved saved_;
    std::optional<BackupResult> last_;
};

} // namespace mirelo
