/*
 * Holds one configuration as a map from parameter name to a list of element strings, and converts
 * it to and from JSON with the help of a DeviceProfile. value and set work on single elements by
 * position, and set grows the list with empty strings when needed. to_json writes only the
 * parameters present, in the profile's order, while merge_json replaces the parameters that the
 * JSON supplies after checking their shape.
 */
#include "parameter_store.h"

#include "device_profile.h"

#include <QJsonArray>

#include <stdexcept>

namespace mirelo::devsim {

QString ParameterStore::value(const QString& name, int position) const {
    const QStringList list = values_.value(name);
    // An unknown name and an out-of-range position both give an empty string, which cannot be told
    // apart from an element stored as empty.
    return position >= 0 && position < list.size() ? list.at(position) : QString();
}

void ParameterStore::set(const QString& name, int position, const QString& value) {
    QStringList& list = values_[name];
    // The list is padded up to the position, e.g. set("X", 3, "a") on an empty list gives ["", "",
    // "", "a"]. Position must not be negative.
    while (list.size() <= position) {
        list.append(QString());
    }
    list[position] = value;
}

QJsonObject ParameterStore::to_json(const DeviceProfile& profile) const {
    QJsonObject json;
    for (const ParameterSpec& spec : profile.parameters()) {
        if (!values_.contains(spec.name)) {
            continue;
        }
        if (spec.kind == ParameterKind::Indexed) {
            json.insert(spec.name, QJsonArray::fromStringList(values_.value(spec.name)));
        } else {
            // A plain or list parameter writes only element 0; any further elements that set may
            // have added are not written out.
            json.insert(spec.name, value(spec.name));
        }
    }
    return json;
}

void ParameterStore::merge_json(const QJsonObject& json, const DeviceProfile& profile) {
    // Parameters are applied one by one as they are checked, so a throw part-way through leaves
    // the earlier ones of this object already merged.
    for (auto it = json.begin(); it != json.end(); ++it) {
        const ParameterSpec* spec = profile.parameter(it.key());
        if (spec == nullptr) {
            continue;
        }
        const std::string where = "parameter " + spec->name.toStdString();
        if (spec->kind == ParameterKind::Indexed) {
            // The array length must equal the profile's element_count exactly; a shorter or longer
            // array is rejected rather than padded or cut.
            if (!it.value().isArray() || it.value().toArray().size() != spec->element_count()) {
                throw std::runtime_error(where + ": expected an array of " +
                                         std::to_string(spec->element_count()) + " texts");
            }
            QStringList list;
            for (const QJsonValue& element : it.value().toArray()) {
                if (!element.isString()) {
                    throw std::runtime_error(where + ": expected texts");
                }
                list.append(element.toString());
            }
            values_[spec->name] = list;
        } else {
            if (!it.value().isString()) {
                throw std::runtime_error(where + ": expected a text");
            }
            values_[spec->name] = QStringList{it.value().toString()};
        }
    }
}

} // namespace mirelo::devsim
