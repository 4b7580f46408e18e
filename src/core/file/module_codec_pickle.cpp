#include "module_codec_pickle.h"

#include "app/text_format.h"
#include "file/module_codec.h"
#include "model/module_data_conversion.h"

#include <QHash>

namespace mirelo {

namespace {

using Id = PickleTree::Id;
using Kind = PickleTree::Kind;

const char MODULE_CLASS[] = "Module";
const char MODULE_DATA_RECORD[] = "ModuleData";
const char ATTRIBUTE_STORE_FIELD[] = "attribute_store";

// Integers beyond this lose digits as numbers of the record tree; no field of the model holds one.
constexpr qint64 LARGEST_EXACT_INTEGER = qint64(1) << 53;

// Fields of the other language's objects that only live while the program runs. A stream may carry them
// in their empty form; they are dropped, since the model rebuilds them (callbacks) or has none.
struct RunTimeField {
    const char* record;
    const char* field;
    bool (*empty)(const PickleTree&, Id);
};

bool is_none(const PickleTree& tree, Id id) {
    return tree.kind(id) == Kind::NoneValue;
}

bool is_none_or_text(const PickleTree& tree, Id id) {
    return is_none(tree, id) || tree.kind(id) == Kind::Text;
}

bool is_empty_list(const PickleTree& tree, Id id) {
    return (tree.kind(id) == Kind::List || tree.kind(id) == Kind::Tuple) && tree.items(id).empty();
}

const RunTimeField RUN_TIME_FIELDS[] = {
    {"Group", "tabbar", is_none},
    {"WidgetItem", "callback", is_none},
    {"SimpleCommand", "write_callbacks", is_empty_list},
    // The definition reader of a module and the folder it read from are not needed once it is built.
    {"Module", "module_config", is_none},
    {"Module", "module_dir", is_none_or_text},
};

[[noreturn]] void invalid(const QString& where, const QString& why) {
    throw InvalidSavedDataError(where.isEmpty() ? why : where + QStringLiteral(": ") + why);
}

class RecordTree {
public:
    RecordTree(const PickleTree& tree, const QSet<QString>& module_data_fields)
        : tree_(tree), module_data_fields_(module_data_fields), open_(tree.size(), false) {}

    JsonValue root() { return value(tree_.root(), 0); }

private:
    JsonValue value(Id id, int depth) {
        // Shared values count once for every place they are used: a few small values referred to from
        // everywhere must not multiply into more than a stream could hold.
        if (++made_ > PICKLE_MAX_OBJECTS) {
            invalid(where(), format(QStringLiteral("more than {} values where shared ones are used"),
                                    PICKLE_MAX_OBJECTS));
        }
        if (depth > PICKLE_MAX_DEPTH) {
            invalid(where(), format(QStringLiteral("values nested deeper than {}"), PICKLE_MAX_DEPTH));
        }
        switch (tree_.kind(id)) {
        case Kind::NoneValue:
            return JsonValue();
        case Kind::Bool:
            return JsonValue::of_bool(tree_.boolean(id));
        case Kind::Int:
            if (tree_.integer(id) > LARGEST_EXACT_INTEGER || tree_.integer(id) < -LARGEST_EXACT_INTEGER) {
                invalid(where(), format(QStringLiteral("the integer {} is too large for any field"),
                                        tree_.integer(id)));
            }
            return JsonValue::of_number(double(tree_.integer(id)));
        case Kind::Float:
            return JsonValue::of_number(tree_.real(id));
        case Kind::Text:
            return JsonValue::of_string(tree_.text(id));
        case Kind::Bytes:
            invalid(where(), QStringLiteral("a byte string, which no field holds"));
        case Kind::Class:
            invalid(where(), QStringLiteral("a class where a value belongs"));
        case Kind::List:
        case Kind::Tuple:
        case Kind::Set:
        case Kind::FrozenSet: {
            const Open guard(*this, id);
            std::vector<JsonValue> elements;
            elements.reserve(tree_.items(id).size());
            for (const Id e : tree_.items(id)) {
                elements.push_back(value(e, depth + 1));
            }
            return JsonValue::of_array(std::move(elements));
        }
        case Kind::Dict: {
            const Open guard(*this, id);
            std::vector<JsonMember> members;
            for (const auto& [key, member] : pairs(id)) {
                members.push_back({key, value(member, depth + 1)});
            }
            return JsonValue::of_object(std::move(members));
        }
        case Kind::Object:
            return record(id, depth);
        }
        invalid(where(), QStringLiteral("a value of no known kind"));
    }

    JsonValue record(Id id, int depth) {
        const Open guard(*this, id);
        const QString& klass = module_data_pickle_classes()[std::size_t(tree_.klass(id))].name;
        const bool is_module = klass == QLatin1String(MODULE_CLASS);
        const bool is_module_data = is_module || klass == QLatin1String(MODULE_DATA_RECORD);
        const QString kind = is_module ? QString::fromLatin1(MODULE_DATA_RECORD) : klass;
        std::vector<JsonMember> members;
        members.push_back({QString::fromLatin1(MODULE_CODEC_RECORD_KEY), JsonValue::of_string(kind)});
        std::vector<JsonMember> attribute_store;
        for (const auto& [field, member] : pairs(id)) {
            path_.push_back(kind + QLatin1Char('.') + field);
            if (field == QLatin1String(MODULE_CODEC_RECORD_KEY)) {
                invalid(where(), QStringLiteral("unknown field"));
            }
            if (run_time_field(klass, field, member)) {
                path_.pop_back();
                continue;
            }
            // The other language keeps the attributes a device read found as fields of the module data.
            const bool attribute = is_module_data && (!module_data_fields_.contains(field) ||
                                                      field == QLatin1String(ATTRIBUTE_STORE_FIELD));
            if (attribute && tree_.kind(member) == Kind::Text) {
                attribute_store.push_back({field, JsonValue::of_string(tree_.text(member))});
            } else if (attribute) {
                invalid(where(), QStringLiteral("unknown field"));
            } else {
                members.push_back({field, value(member, depth + 1)});
            }
            path_.pop_back();
        }
        if (is_module_data) {
            members.push_back({QString::fromLatin1(ATTRIBUTE_STORE_FIELD),
                               JsonValue::of_object(std::move(attribute_store))});
        }
        return JsonValue::of_object(std::move(members));
    }

    bool run_time_field(const QString& klass, const QString& field, Id member) const {
        for (const RunTimeField& r : RUN_TIME_FIELDS) {
            if (klass == QLatin1String(r.record) && field == QLatin1String(r.field)) {
                if (!r.empty(tree_, member)) {
                    invalid(where(), QStringLiteral("a run-time field that holds a value"));
                }
                return true;
            }
        }
        return false;
    }

    // The text keys of a dict or the fields of an object with their values, each key once at the place
    // it was first set and with the value it was set to last, as the other language keeps them.
    std::vector<std::pair<QString, Id>> pairs(Id id) const {
        const std::vector<Id>& items = tree_.items(id);
        std::vector<std::pair<QString, Id>> out;
        QHash<QString, std::size_t> seen;
        for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
            if (tree_.kind(items[i]) != Kind::Text) {
                invalid(where(), QStringLiteral("a map key that is not a text"));
            }
            const QString& key = tree_.text(items[i]);
            const auto it = seen.constFind(key);
            if (it != seen.constEnd()) {
                out[*it].second = items[i + 1];
            } else {
                seen.insert(key, out.size());
                out.emplace_back(key, items[i + 1]);
            }
        }
        return out;
    }

    QString where() const { return path_.empty() ? QString() : path_.back(); }

    // Marks a container while its members are turned, so that one that contains itself is refused
    // instead of followed for ever.
    class Open {
    public:
        Open(RecordTree& tree, Id id) : tree_(tree), id_(id) {
            if (tree_.open_[std::size_t(id)]) {
                invalid(tree_.where(), QStringLiteral("a value that contains itself"));
            }
            tree_.open_[std::size_t(id)] = true;
        }
        ~Open() { tree_.open_[std::size_t(id_)] = false; }
        Open(const Open&) = delete;
        Open& operator=(const Open&) = delete;

    private:
        RecordTree& tree_;
        Id id_;
    };

    const PickleTree& tree_;
    const QSet<QString>& module_data_fields_;
    std::vector<bool> open_;
    std::vector<QString> path_;
    qint64 made_ = 0;
};

} // namespace

const std::vector<PickleClass>& module_data_pickle_classes() {
    static const std::vector<PickleClass> classes = [] {
        std::vector<PickleClass> list;
        const QString unit = QStringLiteral("module_data");
        for (const char* name : {"ModuleData", "SimpleCommand", "WidgetItem", "AttributeItem", "ConfigItem",
                                 "ToolItem", "Group", "Menu"}) {
            list.push_back({unit, QString::fromLatin1(name)});
        }
        list.push_back({QStringLiteral("module"), QString::fromLatin1(MODULE_CLASS)});
        return list;
    }();
    return classes;
}

JsonValue module_data_record_tree(const QByteArray& stream, const QSet<QString>& module_data_fields) {
    PickleTree tree;
    try {
        tree = read_pickle(stream, module_data_pickle_classes());
    } catch (const PickleError& e) {
        throw InvalidSavedDataError(format(QStringLiteral("object stream refused: {}"), e.message()));
    }
    return RecordTree(tree, module_data_fields).root();
}

} // namespace mirelo
