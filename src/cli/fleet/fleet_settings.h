// The settings of a fleet run. The user's settings store is read once, before any session starts, and
// never written; every session then gets a settings object of its own that holds that snapshot, the
// fleet's options and its row's link in memory only, so that sessions running at once never see each
// other's link and nothing a session stores (the last folder of a file, say) reaches the user's store.
#pragma once

#include "cli_arguments.h"
#include "fleet_list.h"

#include "settings/settings.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

namespace mirelo::cli::fleet {

// The keys of a store and their stored forms, as read at one moment.
class SettingsSnapshot {
public:
    // Reads every key; the store is only read (it is not even given its missing initial keys).
    static SettingsSnapshot read(const SettingsStore& store);

    // The value of a key as the settings would give it, or nothing when the store lacks it or it cannot
    // be decoded.
    std::optional<SettingValue> value(const QString& key) const;
    const std::vector<std::pair<QString, QVariant>>& stored() const { return stored_; }

private:
    std::vector<std::pair<QString, QVariant>> stored_;
};

// A store that is never written: every one made is distinct, and its values live only in the settings
// object opened on it, for as long as that object lives.
SettingsStore memory_store();

// The settings of one session: the snapshot, then the initial values of keys it lacks, then the fleet's own
// overrides, then the row's device name and link.
std::unique_ptr<Settings> session_settings(const SettingsSnapshot& snapshot,
                                           const std::vector<LinkOverride>& overrides, const FleetRow& row);

} // namespace mirelo::cli::fleet
