// What one simulated device family is: its command prefix, its variants and the table of its parameters
// with their shapes, defaults and value rules. The protocol engine serves commands from these tables; the
// tables follow modules/README.md.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace mirelo::devsim {

class ParameterStore;

struct DeviceVariant {
    QString key;      // what --variant names: TX1, TX2, 30, 31
    QString model;    // model field of the identification answer
    QString dfvn;     // firmware version number field of the identification answer
    QString firmware; // value of the FW parameter
};

enum class ParameterKind {
    Plain,   // one value
    List,    // a fixed number of comma-separated entries, read and written whole
    Indexed, // elements first..last, each read and written alone
};

enum class ParameterClass {
    User,        // reset by factory defaults and by the user-configuration reset
    Factory,     // kept by both resets
    Calibration, // kept by both resets; the 4471 backs it up around its user-configuration reset
};

struct ParameterSpec {
    QString name;
    ParameterKind kind = ParameterKind::Plain;
    int first = 0; // indexed parameters: first and last index (included)
    int last = 0;
    int list_size = 0; // list parameters: number of entries
    bool read_only = false;
    bool network = false; // needs the network settings unlocked
    ParameterClass value_class = ParameterClass::User;
    QStringList variants; // keys of the variants that have it; empty: all
    // Default of one element (index ignored for plain and list parameters) for a variant key.
    std::function<QString(const QString& variant, int index)> default_value;
    // Whether a written value (one element, or the whole list) is acceptable; the store gives the rest of
    // the configuration for rules that depend on it. Absent for read-only parameters.
    std::function<bool(const QString& value, const ParameterStore& store)> accepts;

    bool available_on(const QString& variant) const {
        return variants.isEmpty() || variants.contains(variant);
    }
    int element_count() const { return kind == ParameterKind::Indexed ? last - first + 1 : 1; }
};

enum class Family { PagerEncoder, Transmitter4471 };

class DeviceProfile {
public:
    static DeviceProfile pager_encoder();
    static DeviceProfile transmitter_4471();
    // "pe20" or "4471"; throws std::invalid_argument for any other name.
    static DeviceProfile by_name(const QString& name);

    Family family() const { return family_; }
    QString name() const { return name_; }
    // "AT" for the pager encoder, nothing for the 4471.
    QString prefix() const { return prefix_; }
    const std::vector<DeviceVariant>& variants() const { return variants_; }
    // The variant of that key; throws std::invalid_argument when the family has none.
    const DeviceVariant& variant(const QString& key) const;
    const std::vector<ParameterSpec>& parameters() const { return parameters_; }
    const ParameterSpec* parameter(const QString& name) const;

private:
    Family family_ = Family::PagerEncoder;
    QString name_;
    QString prefix_;
    std::vector<DeviceVariant> variants_;
    std::vector<ParameterSpec> parameters_;
};

} // namespace mirelo::devsim
