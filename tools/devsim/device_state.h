// The state of one simulated device: which family, variant and serial number it plays, its working and
// stored configuration, and the configuration-mode and network-lock flags that the protocol switches.
#pragma once

#include "device_profile.h"
#include "parameter_store.h"

#include <QJsonObject>

namespace mirelo::devsim {

class DeviceState {
public:
    // Throws std::invalid_argument when the family has no such variant or the serial number is not 8 digits.
    DeviceState(DeviceProfile profile, const QString& variant_key, const QString& serial);

    const DeviceProfile& profile() const { return profile_; }
    const DeviceVariant& variant() const { return profile_.variant(variant_key_); }
    QString serial() const { return serial_; }

    ParameterStore& working() { return working_; }
    const ParameterStore& working() const { return working_; }
    const ParameterStore& stored() const { return stored_; }
    // The configuration of a new device of this variant.
    ParameterStore defaults() const;

    bool config_mode = false;
    bool network_unlocked = false;

    // The stored configuration becomes the working one; both modes end.
    void restart();
    // The working configuration becomes the stored one.
    void store();
    // Every writable user parameter takes its default, in the working and the stored configuration;
    // factory and calibration data stay.
    void reset_user_parameters();
    // A counter is no setting: it changes in the working and the stored configuration alike, so a restart
    // keeps it.
    void set_counter(const QString& name, const QString& value);
    // Keeps the values that other values decide (serial number, firmware, fitted options) in line.
    void sync_derived(ParameterStore& store) const;

    // {"family", "variant", "serial", "parameters": stored configuration}.
    QJsonObject stored_json() const;
    // Takes the "parameters" of a saved state as the stored configuration (missing ones keep their
    // defaults) and restarts. Throws std::runtime_error for a family that does not match or a bad shape.
    void load_stored(const QJsonObject& json);

private:
    DeviceProfile profile_;
    QString variant_key_;
    QString serial_;
    ParameterStore working_;
    ParameterStore stored_;
};

} // namespace mirelo::devsim
