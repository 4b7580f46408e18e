// The values of one configuration of a simulated device (the working one or the stored one): per
// parameter name the list of its element values. Also converts a configuration to and from JSON.
#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

namespace mirelo::devsim {

class DeviceProfile;

class ParameterStore {
public:
    bool contains(const QString& name) const { return values_.contains(name); }
    // Element at `position` (0 for plain and list parameters); empty when there is none.
    QString value(const QString& name, int position = 0) const;
    QStringList values(const QString& name) const { return values_.value(name); }
    void set(const QString& name, int position, const QString& value);
    void set_values(const QString& name, const QStringList& values) { values_[name] = values; }
    bool operator==(const ParameterStore& other) const { return values_ == other.values_; }
    bool operator!=(const ParameterStore& other) const { return !(*this == other); }

    // {"NAME": "text", "CHEN": ["1", "0", ...]}: plain and list parameters as texts, indexed ones as arrays.
    QJsonObject to_json(const DeviceProfile& profile) const;
    // Takes the parameters of `json` that the profile knows, checking their shape; unknown names are
    // ignored. Throws std::runtime_error naming the parameter when a shape is wrong.
    void merge_json(const QJsonObject& json, const DeviceProfile& profile);

private:
    QMap<QString, QStringList> values_;
};

} // namespace mirelo::devsim
