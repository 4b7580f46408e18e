/*
 * Builds a simulated device's configuration from its profile's defaults and moves it between a
 * working and a stored copy. The constructor checks the variant and serial, then both copies start
 * from defaults(); store() copies working into stored, restart() copies stored back and clears
 * both protocol flags, while set_counter and reset_user_parameters write both copies at once so a
 * restart cannot undo them. Both paths that build a fresh store, defaults() and load_stored(), end
 * in sync_derived, so SN, FW and OPT always follow this instance's serial, variant and HWOPT.
 */
#include "device_state.h"

#include <QRegularExpression>

#include <stdexcept>

namespace mirelo::devsim {

DeviceState::DeviceState(DeviceProfile profile, const QString& variant_key, const QString& serial)
    : profile_(std::move(profile)), variant_key_(variant_key), serial_(serial) {
    // The returned variant is discarded; the call only makes an unknown key throw before any store
    // is built.
    profile_.variant(variant_key_); // throws for an unknown variant
    static const QRegularExpression eight_digits(QStringLiteral("^[0-9]{8}$"));
    if (!eight_digits.match(serial_).hasMatch()) {
        throw std::invalid_argument("the serial number must be 8 digits: " + serial.toStdString());
    }
    // Both copies begin identical, so a restart straight after construction changes nothing.
    stored_ = defaults();
    working_ = stored_;
}

ParameterStore DeviceState::defaults() const {
    ParameterStore store;
    for (const ParameterSpec& spec : profile_.parameters()) {
        if (!spec.available_on(variant_key_)) {
            continue;
        }
        QStringList values;
        // Indexed parameters get one default per index, for example first 1 and last 4 give calls
        // with 1, 2, 3 and 4; plain and list parameters get a single call with `first`.
        for (int i = 0; i < spec.element_count(); ++i) {
            values.append(spec.default_value(variant_key_, spec.first + i));
        }
        store.set_values(spec.name, values);
    }
    // Runs last, so derived values overwrite whatever the default functions produced.
    sync_derived(store);
    return store;
}

void DeviceState::sync_derived(ParameterStore& store) const {
    store.set_values(QStringLiteral("SN"), {serial_});
    store.set_values(QStringLiteral("FW"), {variant().firmware});
    // OPT mirrors HWOPT only on variants that have HWOPT.
    if (store.contains(QStringLiteral("HWOPT"))) {
        store.set_values(QStringLiteral("OPT"), {store.value(QStringLiteral("HWOPT"))});
    }
}

void DeviceState::set_counter(const QString& name, const QString& value) {
    working_.set_values(name, {value});
    stored_.set_values(name, {value});
}

void DeviceState::restart() {
    working_ = stored_;
    config_mode = false;
    network_unlocked = false;
}

void DeviceState::store() {
    stored_ = working_;
}

void DeviceState::reset_user_parameters() {
    const ParameterStore fresh = defaults();
    for (const ParameterSpec& spec : profile_.parameters()) {
        // Skips read-only, factory and calibration parameters and those the variant lacks, which
        // are absent from `fresh`.
        if (spec.read_only || spec.value_class != ParameterClass::User || !fresh.contains(spec.name)) {
            continue;
        }
        working_.set_values(spec.name, fresh.values(spec.name));
        stored_.set_values(spec.name, fresh.values(spec.name));
    }
}

QJsonObject DeviceState::stored_json() const {
    QJsonObject json;
    json.insert(QStringLiteral("family"), profile_.name());
    json.insert(QStringLiteral("variant"), variant_key_);
    json.insert(QStringLiteral("serial"), serial_);
    json.insert(QStringLiteral("parameters"), stored_.to_json(profile_));
    return json;
}

void DeviceState::load_stored(const QJsonObject& json) {
    // A saved state without a family is taken as this family.
    const QString family = json.value(QStringLiteral("family")).toString(profile_.name());
    if (family != profile_.name()) {
        throw std::runtime_error("the saved state is of the family " + family.toStdString());
    }
    // Starting from defaults lets parameters missing from the file keep them; sync_derived after
    // the merge stops a saved SN or FW from replacing this instance's serial and variant.
    ParameterStore store = defaults();
    store.merge_json(json.value(QStringLiteral("parameters")).toObject(), profile_);
    sync_derived(store);
    stored_ = store;
    restart();
}

} // namespace mirelo::devsim
