#include "safety/safety_observer.h"

#include "app/logging.h"
#include "app/text_format.h"
#include "operations/module_functions.h"
#include "safety/safety_messages.h"
#include "safety/write_verify.h"
#include "settings/settings.h"

namespace mirelo {

SafetyObserver::SafetyObserver(Warn warn, Saved saved) : warn_(std::move(warn)), saved_(std::move(saved)) {}

void SafetyObserver::read_completed(ModuleFunctions& functions, const ModuleData& data) {
    back_up(functions, data, BackupKind::Read);
}

void SafetyObserver::write_sent(ModuleFunctions& functions, const ModuleData& data) {
    back_up(functions, data, BackupKind::Written);
}

VerifyResult SafetyObserver::verify_written(ModuleFunctions& functions, ProgressBox& box, Device& device,
                                            const WrittenGroups& written) {
    return mirelo::verify_written(*functions.module(), device, written, &box);
}

void SafetyObserver::back_up(ModuleFunctions& functions, const ModuleData& data, BackupKind kind) {
    const BackupSettings settings = backup_settings(functions.settings);
    if (!settings.enabled) {
        return;
    }
    // The device the settings name is the one the session talked to; a restored file names none.
    const QString device =
        functions.settings.get_setting(QString::fromLatin1(DEVICE_NAME_KEY)).text().value_or(QString());
    // A serial number only where the device gave it: data restored from a file carries the serial number
    // of the device it was read from, which need not be the one just written.
    const std::optional<QString> serial =
        functions.data_origin() == DataOrigin::Device ? std::optional<QString>(data.device_sn) : std::nullopt;
    const BackupStore store(settings.folder, settings.keep);
    last_ = store.save(data, device, serial, kind);
    if (last_->saved) {
        if (saved_) {
            saved_(*last_);
        }
        return;
    }
    const QString text = format(QString::fromUtf8(BACKUP_FAILED), last_->reason);
    logging::warning(QStringLiteral("{}"), text);
    functions.set_status_bar_text(text);
    if (warn_) {
        warn_(text);
    }
}

} // namespace mirelo
