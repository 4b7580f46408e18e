#include "module_codec.h"

#include "app/text_format.h"
#include "configuration/versionable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>

namespace mirelo {

namespace {

QString text(const char* s) {
    return QString::fromUtf8(s);
}

// ---------------------------------------------------------------------------------------------------------
// Record kinds and their fields

const char REC_MODULE_DATA[] = "ModuleData";
const char REC_SIMPLE_COMMAND[] = "SimpleCommand";
const char REC_WIDGET_ITEM[] = "WidgetItem";
const char REC_ATTRIBUTE_ITEM[] = "AttributeItem";
const char REC_CONFIG_ITEM[] = "ConfigItem";
const char REC_TOOL_ITEM[] = "ToolItem";
const char REC_GROUP[] = "Group";
const char REC_MENU[] = "Menu";

const QSet<QString>& record_kinds() {
    static const QSet<QString> kinds = {
        text(REC_MODULE_DATA), text(REC_SIMPLE_COMMAND), text(REC_WIDGET_ITEM), text(REC_ATTRIBUTE_ITEM),
        text(REC_CONFIG_ITEM), text(REC_TOOL_ITEM),      text(REC_GROUP),       text(REC_MENU)};
    return kinds;
}

const char* const COMMAND_FLAG_FIELDS[] = {
    "may_fail",     "ignore_on_fail", "readonly",          "not_on_serial",     "only_on_serial",
    "not_on_tcpip", "only_on_tcpip",  "is_serial_command", "is_method_command", "is_calibration_item"};

bool SimpleCommand::*const COMMAND_FLAGS[] = {
    &SimpleCommand::may_fail,           &SimpleCommand::ignore_on_fail,    &SimpleCommand::readonly,
    &SimpleCommand::not_on_serial,      &SimpleCommand::only_on_serial,    &SimpleCommand::not_on_tcpip,
    &SimpleCommand::only_on_tcpip,      &SimpleCommand::is_serial_command, &SimpleCommand::is_method_command,
    &SimpleCommand::is_calibration_item};

// The fields that only some commands carry; a command without them simply has none.
const char* const VARIANT_FIELDS[] = {"variant_name", "variant_dfvn", "variant_sn_re", "variant_sn"};

std::optional<QString> SimpleCommand::*const VARIANT_MEMBERS[] = {
    &SimpleCommand::variant_name, &SimpleCommand::variant_dfvn, &SimpleCommand::variant_sn_re,
    &SimpleCommand::variant_sn};

const char* const GROUP_FLAG_FIELDS[] = {"not_on_serial",       "only_on_serial", "not_on_tcpip",
                                         "only_on_tcpip",       "setup_tcpip",    "only_at_home",
                                         "is_calibration_group"};

bool Group::*const GROUP_FLAGS[] = {&Group::not_on_serial,       &Group::only_on_serial, &Group::not_on_tcpip,
                                    &Group::only_on_tcpip,       &Group::setup_tcpip,    &Group::only_at_home,
                                    &Group::is_calibration_group};

const char* const COMMAND_LIST_FIELDS[] = {
    "reset_cmds",          "device_variant_cmds",  "setup_read_on_cmds",
    "setup_read_off_cmds", "setup_write_on_cmds",  "setup_write_off_cmds",
    "setup_tcpip_on_cmds", "setup_tcpip_off_cmds", "device_sn_cmds"};

std::vector<SimpleCommand> ModuleData::*const COMMAND_LISTS[] = {
    &ModuleData::reset_cmds,          &ModuleData::device_variant_cmds,  &ModuleData::setup_read_on_cmds,
    &ModuleData::setup_read_off_cmds, &ModuleData::setup_write_on_cmds,  &ModuleData::setup_write_off_cmds,
    &ModuleData::setup_tcpip_on_cmds, &ModuleData::setup_tcpip_off_cmds, &ModuleData::device_sn_cmds};

const char* const SETUP_STATE_FIELDS[] = {"have_setup_for_read_on",  "have_setup_for_read_off",
                                          "have_setup_for_write_on", "have_setup_for_write_off",
                                          "have_setup_for_tcpip_on", "have_setup_for_tcpip_off"};

bool ModuleData::*const SETUP_STATES[] = {
    &ModuleData::have_setup_for_read_on,  &ModuleData::have_setup_for_read_off,
    &ModuleData::have_setup_for_write_on, &ModuleData::have_setup_for_write_off,
    &ModuleData::have_setup_for_tcpip_on, &ModuleData::have_setup_for_tcpip_off};

// The legacy widget field of the old format, read but never written.
const char OLD_MASK_DICT[] = "mask_dict";

QSet<QString> field_set(std::initializer_list<const char*> names) {
    QSet<QString> set;
    for (const char* n : names) {
        set.insert(text(n));
    }
    return set;
}

template <std::size_t N> void add_fields(QSet<QString>& set, const char* const (&names)[N]) {
    for (const char* n : names) {
        set.insert(text(n));
    }
}

const QSet<QString>& command_fields() {
    static const QSet<QString> fields = [] {
        QSet<QString> set =
            field_set({"cmd", "array", "response", "cmd_wait_ms", "response_wait_ms", "data", "ignore_cmd"});
        add_fields(set, COMMAND_FLAG_FIELDS);
        add_fields(set, VARIANT_FIELDS);
        return set;
    }();
    return fields;
}

const QSet<QString>& widget_fields() {
    static const QSet<QString> fields = field_set(
        {"label", "help", "value_re", "widget", "range", "map", "attr_dict", "readonly", "value_original",
         "value_current", "mapped_value", "flags", "order", "read_array_inlined", OLD_MASK_DICT});
    return fields;
}

const QSet<QString>& attribute_fields() {
    static const QSet<QString> fields = field_set({"name", "value_re", "value_original"});
    return fields;
}

const QSet<QString>& config_item_fields() {
    static const QSet<QString> fields =
        field_set({"widgets", "attributes", "read_array_indexed", "read_array_inlined", "write_array_indexed",
                   "read_cmd", "readonly", "_write_cmd", "value_join", "is_changed"});
    return fields;
}

const QSet<QString>& tool_item_fields() {
    static const QSet<QString> fields = field_set({"cmd", "widgets", "readonly", "read_array_inlined"});
    return fields;
}

const QSet<QString>& group_fields() {
    static const QSet<QString> fields = [] {
        QSet<QString> set = field_set({"name", "label", "section", "flags", "parent", "config_items"});
        add_fields(set, GROUP_FLAG_FIELDS);
        return set;
    }();
    return fields;
}

const QSet<QString>& menu_fields() {
    static const QSet<QString> fields =
        field_set({"name", "label", "section", "flags", "only_at_home", "tool_items"});
    return fields;
}

const QSet<QString>& module_data_fields() {
    static const QSet<QString> fields = [] {
        QSet<QString> set =
            field_set({CLASS_VERSION_FIELD, "cmd_wait_ms_default", "response_wait_ms_default",
                       "read_cmd_value_re_default", "groups", "menus", "device_variant", "device_dfvn",
                       "device_sn", "have_response", "timeouts", "is_running_dev_cmds", "previous_cmd",
                       "previous_response", "tool_version", "tool_hash", "attribute_store"});
        add_fields(set, COMMAND_LIST_FIELDS);
        add_fields(set, SETUP_STATE_FIELDS);
        return set;
    }();
    return fields;
}

// ---------------------------------------------------------------------------------------------------------
// Encoding

QJsonValue optional_text(const std::optional<QString>& value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

QJsonArray text_list(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}

QJsonValue optional_text_list(const std::optional<QStringList>& list) {
    return list ? QJsonValue(text_list(*list)) : QJsonValue();
}

QJsonArray value_list(const ValueList& values) {
    QJsonArray out;
    for (const auto& v : values) {
        out.append(optional_text(v));
    }
    return out;
}

QJsonObject text_map(const QMap<QString, QString>& map) {
    QJsonObject out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        out.insert(it.key(), it.value());
    }
    return out;
}

QJsonValue optional_number(const std::optional<int>& value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

QJsonValue inlined_array(const std::optional<InlinedArray>& inlined) {
    return inlined ? QJsonValue(QJsonArray{inlined->offset, inlined->length}) : QJsonValue();
}

QJsonObject record(const char* kind) {
    QJsonObject out;
    out.insert(text(MODULE_CODEC_RECORD_KEY), text(kind));
    return out;
}

QJsonObject encode_command(const SimpleCommand& cmd) {
    QJsonObject o = record(REC_SIMPLE_COMMAND);
    o.insert(QStringLiteral("cmd"), cmd.cmd);
    o.insert(QStringLiteral("array"), QJsonArray{cmd.array.first, cmd.array.stop, cmd.array.step});
    o.insert(QStringLiteral("response"), optional_text(cmd.response));
    o.insert(QStringLiteral("cmd_wait_ms"), optional_number(cmd.cmd_wait_ms));
    o.insert(QStringLiteral("response_wait_ms"), optional_number(cmd.response_wait_ms));
    for (std::size_t i = 0; i < std::size(COMMAND_FLAGS); ++i) {
        o.insert(text(COMMAND_FLAG_FIELDS[i]), cmd.*COMMAND_FLAGS[i]);
    }
    if (cmd.data) {
        QJsonArray pairs;
        for (const auto& [position, data] : *cmd.data) {
            pairs.append(QJsonArray{position, data});
        }
        o.insert(QStringLiteral("data"), pairs);
    } else {
        o.insert(QStringLiteral("data"), QJsonValue());
    }
    o.insert(QStringLiteral("ignore_cmd"), cmd.ignore_cmd);
    for (std::size_t i = 0; i < std::size(VARIANT_MEMBERS); ++i) {
        o.insert(text(VARIANT_FIELDS[i]), optional_text(cmd.*VARIANT_MEMBERS[i]));
    }
    return o;
}

QJsonArray encode_commands(const std::vector<SimpleCommand>& cmds) {
    QJsonArray out;
    for (const SimpleCommand& cmd : cmds) {
        out.append(encode_command(cmd));
    }
    return out;
}

QJsonObject encode_widget(const WidgetItem& w) {
    QJsonObject o = record(REC_WIDGET_ITEM);
    o.insert(QStringLiteral("label"), w.label);
    o.insert(QStringLiteral("help"), optional_text(w.help));
    o.insert(QStringLiteral("value_re"), w.value_re);
    o.insert(QStringLiteral("widget"), w.widget);
    o.insert(QStringLiteral("range"), optional_text_list(w.range));
    o.insert(QStringLiteral("map"), optional_text_list(w.map));
    o.insert(QStringLiteral("attr_dict"), text_map(w.attr_dict));
    o.insert(QStringLiteral("readonly"), w.readonly);
    o.insert(QStringLiteral("value_original"), value_list(*w.value_original));
    o.insert(QStringLiteral("value_current"), value_list(*w.value_current));
    o.insert(QStringLiteral("mapped_value"), value_list(w.mapped_value));
    o.insert(QStringLiteral("flags"), optional_text_list(w.flags));
    o.insert(QStringLiteral("order"), w.order);
    o.insert(QStringLiteral("read_array_inlined"), inlined_array(w.read_array_inlined));
    return o;
}

QJsonArray encode_widgets(const std::vector<std::unique_ptr<WidgetItem>>& widgets) {
    QJsonArray out;
    for (const auto& w : widgets) {
        out.append(encode_widget(*w));
    }
    return out;
}

QJsonObject encode_attribute(const AttributeItem& a) {
    QJsonObject o = record(REC_ATTRIBUTE_ITEM);
    o.insert(QStringLiteral("name"), a.name);
    o.insert(QStringLiteral("value_re"), a.value_re);
    o.insert(QStringLiteral("value_original"), optional_text(a.value_original));
    return o;
}

QJsonObject encode_config_item(const ConfigItem& item) {
    QJsonObject o = record(REC_CONFIG_ITEM);
    o.insert(QStringLiteral("widgets"), encode_widgets(item.widgets));
    QJsonArray attributes;
    for (const AttributeItem& a : item.attributes) {
        attributes.append(encode_attribute(a));
    }
    o.insert(QStringLiteral("attributes"), attributes);
    o.insert(QStringLiteral("read_array_indexed"), optional_text_list(item.read_array_indexed));
    o.insert(QStringLiteral("read_array_inlined"), inlined_array(item.read_array_inlined));
    o.insert(QStringLiteral("write_array_indexed"), optional_text_list(item.write_array_indexed));
    o.insert(QStringLiteral("read_cmd"), encode_command(item.read_cmd));
    o.insert(QStringLiteral("readonly"), item.readonly);
    o.insert(QStringLiteral("_write_cmd"),
             item._write_cmd ? QJsonValue(encode_command(*item._write_cmd)) : QJsonValue());
    o.insert(QStringLiteral("value_join"), item.value_join);
    o.insert(QStringLiteral("is_changed"), item.is_changed);
    return o;
}

QJsonObject encode_tool_item(const ToolItem& item) {
    QJsonObject o = record(REC_TOOL_ITEM);
    o.insert(QStringLiteral("cmd"), encode_command(item.cmd));
    o.insert(QStringLiteral("widgets"), encode_widgets(item.widgets));
    o.insert(QStringLiteral("readonly"), item.readonly);
    o.insert(QStringLiteral("read_array_inlined"), inlined_array(item.read_array_inlined));
    return o;
}

QJsonObject encode_group(const Group& g) {
    QJsonObject o = record(REC_GROUP);
    o.insert(QStringLiteral("name"), g.name);
    o.insert(QStringLiteral("label"), optional_text(g.label));
    o.insert(QStringLiteral("section"), g.section);
    o.insert(QStringLiteral("flags"), text_list(g.flags));
    o.insert(QStringLiteral("parent"), optional_text(g.parent));
    QJsonArray items;
    for (const auto& item : g.config_items) {
        items.append(encode_config_item(*item));
    }
    o.insert(QStringLiteral("config_items"), items);
    for (std::size_t i = 0; i < std::size(GROUP_FLAGS); ++i) {
        o.insert(text(GROUP_FLAG_FIELDS[i]), g.*GROUP_FLAGS[i]);
    }
    return o;
}

QJsonObject encode_menu(const Menu& m) {
    QJsonObject o = record(REC_MENU);
    o.insert(QStringLiteral("name"), m.name);
    o.insert(QStringLiteral("label"), optional_text(m.label));
    o.insert(QStringLiteral("section"), m.section);
    o.insert(QStringLiteral("flags"), text_list(m.flags));
    o.insert(QStringLiteral("only_at_home"), m.only_at_home);
    QJsonArray tools;
    for (const auto& tool : m.tool_items) {
        tools.append(encode_tool_item(*tool));
    }
    o.insert(QStringLiteral("tool_items"), tools);
    return o;
}

QJsonObject encode_module(const ModuleData& d) {
    QJsonObject o = record(REC_MODULE_DATA);
    o.insert(text(CLASS_VERSION_FIELD), d.class_version());
    o.insert(QStringLiteral("cmd_wait_ms_default"), d.cmd_wait_ms_default);
    o.insert(QStringLiteral("response_wait_ms_default"), d.response_wait_ms_default);
    o.insert(QStringLiteral("read_cmd_value_re_default"), d.read_cmd_value_re_default);
    for (std::size_t i = 0; i < std::size(COMMAND_LISTS); ++i) {
        o.insert(text(COMMAND_LIST_FIELDS[i]), encode_commands(d.*COMMAND_LISTS[i]));
    }
    QJsonArray groups;
    for (const auto& g : d.groups) {
        groups.append(encode_group(*g));
    }
    o.insert(QStringLiteral("groups"), groups);
    QJsonArray menus;
    for (const auto& m : d.menus) {
        menus.append(encode_menu(*m));
    }
    o.insert(QStringLiteral("menus"), menus);
    for (std::size_t i = 0; i < std::size(SETUP_STATES); ++i) {
        o.insert(text(SETUP_STATE_FIELDS[i]), d.*SETUP_STATES[i]);
    }
    o.insert(QStringLiteral("device_variant"), optional_text(d.device_variant));
    o.insert(QStringLiteral("device_dfvn"), optional_text(d.device_dfvn));
    o.insert(QStringLiteral("device_sn"), d.device_sn);
    o.insert(QStringLiteral("have_response"), d.have_response);
    o.insert(QStringLiteral("timeouts"), d.timeouts);
    o.insert(QStringLiteral("is_running_dev_cmds"), d.is_running_dev_cmds);
    o.insert(QStringLiteral("previous_cmd"), optional_text(d.previous_cmd));
    o.insert(QStringLiteral("previous_response"), optional_text(d.previous_response));
    o.insert(QStringLiteral("tool_version"), optional_text(d.tool_version));
    o.insert(QStringLiteral("tool_hash"), optional_text(d.tool_hash));
    o.insert(QStringLiteral("attribute_store"), text_map(d.attribute_store));
    return o;
}

// ---------------------------------------------------------------------------------------------------------
// Decoding

[[noreturn]] void invalid(const QString& path, const QString& why) {
    throw InvalidSavedDataError(path.isEmpty() ? why : path + QStringLiteral(": ") + why);
}

QString at(const QString& path, const QString& field) {
    return path.isEmpty() ? field : path + QLatin1Char('.') + field;
}

QString at(const QString& path, int index) {
    return path + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

QString read_text(const QJsonValue& v, const QString& path) {
    if (!v.isString()) {
        invalid(path, QStringLiteral("expected a text"));
    }
    return v.toString();
}

std::optional<QString> read_optional_text(const QJsonValue& v, const QString& path) {
    if (v.isNull()) {
        return std::nullopt;
    }
    return read_text(v, path);
}

bool read_bool(const QJsonValue& v, const QString& path) {
    if (!v.isBool()) {
        invalid(path, QStringLiteral("expected true or false"));
    }
    return v.toBool();
}

int read_int(const QJsonValue& v, const QString& path) {
    const double d = v.toDouble();
    if (!v.isDouble() || !std::isfinite(d) || std::trunc(d) != d || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max()) {
        invalid(path, QStringLiteral("expected a whole number"));
    }
    return int(d);
}

std::optional<int> read_optional_int(const QJsonValue& v, const QString& path) {
    if (v.isNull()) {
        return std::nullopt;
    }
    return read_int(v, path);
}

QJsonArray read_array(const QJsonValue& v, const QString& path) {
    if (!v.isArray()) {
        invalid(path, QStringLiteral("expected a list"));
    }
    return v.toArray();
}

QStringList read_text_list(const QJsonValue& v, const QString& path) {
    const QJsonArray array = read_array(v, path);
    QStringList out;
    out.reserve(array.size());
    for (int i = 0; i < array.size(); ++i) {
        out << read_text(array[i], at(path, i));
    }
    return out;
}

std::optional<QStringList> read_optional_text_list(const QJsonValue& v, const QString& path) {
    if (v.isNull()) {
        return std::nullopt;
    }
    return read_text_list(v, path);
}

ValueList read_value_list(const QJsonValue& v, const QString& path) {
    const QJsonArray array = read_array(v, path);
    ValueList out;
    out.reserve(std::size_t(array.size()));
    for (int i = 0; i < array.size(); ++i) {
        out.push_back(read_optional_text(array[i], at(path, i)));
    }
    return out;
}

QMap<QString, QString> read_text_map(const QJsonValue& v, const QString& path) {
    if (!v.isObject()) {
        invalid(path, QStringLiteral("expected a map of texts"));
    }
    const QJsonObject o = v.toObject();
    QMap<QString, QString> out;
    for (auto it = o.begin(); it != o.end(); ++it) {
        out.insert(it.key(), read_text(it.value(), at(path, it.key())));
    }
    return out;
}

QJsonArray read_fixed_array(const QJsonValue& v, const QString& path, int size) {
    const QJsonArray array = read_array(v, path);
    if (array.size() != size) {
        invalid(path, format(QStringLiteral("expected {} elements"), size));
    }
    return array;
}

std::optional<InlinedArray> read_inlined(const QJsonValue& v, const QString& path) {
    if (v.isNull()) {
        return std::nullopt;
    }
    const QJsonArray array = read_fixed_array(v, path, 2);
    return InlinedArray{read_int(array[0], at(path, 0)), read_int(array[1], at(path, 1))};
}

IndexRange read_index_range(const QJsonValue& v, const QString& path) {
    const QJsonArray array = read_fixed_array(v, path, 3);
    IndexRange range{read_int(array[0], at(path, 0)), read_int(array[1], at(path, 1)),
                     read_int(array[2], at(path, 2))};
    if (range.step == 0) {
        invalid(path, QStringLiteral("a step of zero"));
    }
    return range;
}

std::optional<WriteData> read_write_data(const QJsonValue& v, const QString& path) {
    if (v.isNull()) {
        return std::nullopt;
    }
    const QJsonArray array = read_array(v, path);
    WriteData out;
    for (int i = 0; i < array.size(); ++i) {
        const QJsonArray pair = read_fixed_array(array[i], at(path, i), 2);
        out.emplace_back(read_int(pair[0], at(at(path, i), 0)), read_text(pair[1], at(at(path, i), 1)));
    }
    return out;
}

// One record object of the file: its kind is checked and every field it holds must be known.
class Record {
public:
    Record(const QJsonValue& value, const char* kind, const QSet<QString>& known, QString path)
        : path_(std::move(path)) {
        if (!value.isObject()) {
            invalid(path_, format(QStringLiteral("expected a {} record"), text(kind)));
        }
        object_ = value.toObject();
        check_kind(object_, text(kind), path_);
        for (auto it = object_.begin(); it != object_.end(); ++it) {
            if (it.key() != text(MODULE_CODEC_RECORD_KEY) && !known.contains(it.key())) {
                invalid(path_, format(QStringLiteral("unknown field {}"), quoted(it.key())));
            }
        }
    }

    static void check_kind(const QJsonObject& object, const QString& kind, const QString& path) {
        const QJsonValue name = object.value(text(MODULE_CODEC_RECORD_KEY));
        if (!name.isString()) {
            invalid(path, QStringLiteral("record without a kind"));
        }
        if (!record_kinds().contains(name.toString())) {
            invalid(path, format(QStringLiteral("unknown record {}"), quoted(name.toString())));
        }
        if (name.toString() != kind) {
            invalid(path, format(QStringLiteral("expected a {} record, found {}"), kind, name.toString()));
        }
    }

    const QString& path() const { return path_; }
    QString path(const char* field) const { return at(path_, text(field)); }
    bool has(const char* field) const { return object_.contains(text(field)); }
    QJsonValue value(const char* field) const { return object_.value(text(field)); }

private:
    QJsonObject object_;
    QString path_;
};

class Decoder {
public:
    explicit Decoder(RestoredModuleData& restored) : restored_(restored) {}

    void module_data(const QJsonObject& root) {
        restored_.data = std::make_unique<ModuleData>(QString(), QString());
        ModuleData& d = *restored_.data;
        const Record r(root, REC_MODULE_DATA, module_data_fields(), QString());
        const void* self = &d;
        field(r, self, "cmd_wait_ms_default",
              [&](auto& v, auto& p) { d.cmd_wait_ms_default = read_int(v, p); });
        field(r, self, "response_wait_ms_default",
              [&](auto& v, auto& p) { d.response_wait_ms_default = read_int(v, p); });
        field(r, self, "read_cmd_value_re_default",
              [&](auto& v, auto& p) { d.set_read_cmd_value_re_default(pattern(v, p)); });
        for (std::size_t i = 0; i < std::size(COMMAND_LISTS); ++i) {
            field(r, self, COMMAND_LIST_FIELDS[i],
                  [&](auto& v, auto& p) { commands(d.*COMMAND_LISTS[i], v, p); });
        }
        field(r, self, "groups", [&](auto& v, auto& p) {
            const QJsonArray array = read_array(v, p);
            for (int i = 0; i < array.size(); ++i) {
                group(d.add_group(QString(), std::nullopt, QString()), array[i], at(p, i));
            }
        });
        field(r, self, "menus", [&](auto& v, auto& p) {
            const QJsonArray array = read_array(v, p);
            for (int i = 0; i < array.size(); ++i) {
                menu(d.add_menu(QString(), std::nullopt, QString()), array[i], at(p, i));
            }
        });
        for (std::size_t i = 0; i < std::size(SETUP_STATES); ++i) {
            field(r, self, SETUP_STATE_FIELDS[i],
                  [&](auto& v, auto& p) { d.*SETUP_STATES[i] = read_bool(v, p); });
        }
        field(r, self, "device_variant",
              [&](auto& v, auto& p) { d.device_variant = read_optional_text(v, p); });
        field(r, self, "device_dfvn", [&](auto& v, auto& p) { d.device_dfvn = read_optional_text(v, p); });
        field(r, self, "device_sn", [&](auto& v, auto& p) { d.device_sn = read_text(v, p); });
        field(r, self, "have_response", [&](auto& v, auto& p) { d.have_response = read_bool(v, p); });
        field(r, self, "timeouts", [&](auto& v, auto& p) { d.timeouts = read_int(v, p); });
        field(r, self, "is_running_dev_cmds",
              [&](auto& v, auto& p) { d.is_running_dev_cmds = read_bool(v, p); });
        field(r, self, "previous_cmd", [&](auto& v, auto& p) { d.previous_cmd = read_optional_text(v, p); });
        field(r, self, "previous_response",
              [&](auto& v, auto& p) { d.previous_response = read_optional_text(v, p); });
        field(r, self, "tool_version", [&](auto& v, auto& p) { d.tool_version = read_optional_text(v, p); });
        field(r, self, "tool_hash", [&](auto& v, auto& p) { d.tool_hash = read_optional_text(v, p); });
        field(r, self, "attribute_store", [&](auto& v, auto& p) { d.attribute_store = read_text_map(v, p); });
    }

private:
    // Reads the field when the record holds it, or notes that the file lacks it.
    template <typename Read> void field(const Record& r, const void* record, const char* name, Read&& read) {
        if (!r.has(name)) {
            restored_.mark_missing(record, r.path(), text(name));
            return;
        }
        const QJsonValue v = r.value(name);
        const QString p = r.path(name);
        read(v, p);
    }

    // A regular expression of the model: it must compile, or the engine would fail on it later.
    QString pattern(const QJsonValue& v, const QString& path) {
        const QString p = read_text(v, path);
        if (!checked_patterns_.contains(p)) {
            if (!QRegularExpression(p).isValid()) {
                invalid(path, format(QStringLiteral("invalid pattern {}"), quoted(p)));
            }
            checked_patterns_.insert(p);
        }
        return p;
    }

    std::optional<QString> optional_pattern(const QJsonValue& v, const QString& path) {
        if (v.isNull()) {
            return std::nullopt;
        }
        return pattern(v, path);
    }

    void command(SimpleCommand& c, const QJsonValue& value, const QString& path) {
        const Record r(value, REC_SIMPLE_COMMAND, command_fields(), path);
        const void* self = &c;
        field(r, self, "cmd", [&](auto& v, auto& p) { c.cmd = read_text(v, p); });
        field(r, self, "array", [&](auto& v, auto& p) { c.array = read_index_range(v, p); });
        field(r, self, "response", [&](auto& v, auto& p) { c.response = optional_pattern(v, p); });
        field(r, self, "cmd_wait_ms", [&](auto& v, auto& p) { c.cmd_wait_ms = read_optional_int(v, p); });
        field(r, self, "response_wait_ms",
              [&](auto& v, auto& p) { c.response_wait_ms = read_optional_int(v, p); });
        for (std::size_t i = 0; i < std::size(COMMAND_FLAGS); ++i) {
            field(r, self, COMMAND_FLAG_FIELDS[i],
                  [&](auto& v, auto& p) { c.*COMMAND_FLAGS[i] = read_bool(v, p); });
        }
        field(r, self, "data", [&](auto& v, auto& p) { c.data = read_write_data(v, p); });
        field(r, self, "ignore_cmd", [&](auto& v, auto& p) { c.ignore_cmd = read_bool(v, p); });
        // Only variant commands carry these; elsewhere they are absent, not missing.
        c.variant_name = optional_field(r, "variant_name");
        c.variant_dfvn = optional_field(r, "variant_dfvn");
        c.variant_sn = optional_field(r, "variant_sn");
        if (r.has("variant_sn_re")) {
            c.variant_sn_re = optional_pattern(r.value("variant_sn_re"), r.path("variant_sn_re"));
        }
    }

    std::optional<QString> optional_field(const Record& r, const char* name) {
        return r.has(name) ? read_optional_text(r.value(name), r.path(name)) : std::nullopt;
    }

    void commands(std::vector<SimpleCommand>& list, const QJsonValue& v, const QString& path) {
        const QJsonArray array = read_array(v, path);
        list.clear();
        // Reserved so that the addresses noted for missing fields stay valid.
        list.reserve(std::size_t(array.size()));
        for (int i = 0; i < array.size(); ++i) {
            list.emplace_back();
            command(list.back(), array[i], at(path, i));
        }
    }

    void widgets(WidgetOwner& owner, const QJsonValue& v, const QString& path) {
        const QJsonArray array = read_array(v, path);
        for (int i = 0; i < array.size(); ++i) {
            widget(owner.add_widget(WidgetOptions()), array[i], at(path, i));
        }
    }

    void widget(WidgetItem& w, const QJsonValue& value, const QString& path) {
        const Record r(value, REC_WIDGET_ITEM, widget_fields(), path);
        const void* self = &w;
        field(r, self, "label", [&](auto& v, auto& p) { w.label = read_text(v, p); });
        field(r, self, "help", [&](auto& v, auto& p) { w.help = read_optional_text(v, p); });
        field(r, self, "value_re", [&](auto& v, auto& p) { w.value_re = pattern(v, p); });
        field(r, self, "widget", [&](auto& v, auto& p) { w.widget = read_text(v, p); });
        field(r, self, "range", [&](auto& v, auto& p) { w.range = read_optional_text_list(v, p); });
        field(r, self, "map", [&](auto& v, auto& p) { w.map = read_optional_text_list(v, p); });
        field(r, self, "attr_dict", [&](auto& v, auto& p) { w.attr_dict = read_text_map(v, p); });
        field(r, self, "readonly", [&](auto& v, auto& p) { w.readonly = read_bool(v, p); });
        field(r, self, "value_original",
              [&](auto& v, auto& p) { *w.value_original = read_value_list(v, p); });
        field(r, self, "value_current", [&](auto& v, auto& p) { *w.value_current = read_value_list(v, p); });
        field(r, self, "mapped_value", [&](auto& v, auto& p) { w.mapped_value = read_value_list(v, p); });
        field(r, self, "flags", [&](auto& v, auto& p) { w.flags = read_optional_text_list(v, p); });
        field(r, self, "order", [&](auto& v, auto& p) { w.order = read_int(v, p); });
        field(r, self, "read_array_inlined",
              [&](auto& v, auto& p) { w.read_array_inlined = read_inlined(v, p); });
        if (r.has(OLD_MASK_DICT)) {
            restored_.mask_dicts[&w] = read_text_map(r.value(OLD_MASK_DICT), r.path(OLD_MASK_DICT));
        }
        // Callbacks are not saved: an editable widget gets its edit operation again.
        w.bind_callback();
    }

    void attribute(AttributeItem& a, const QJsonValue& value, const QString& path) {
        const Record r(value, REC_ATTRIBUTE_ITEM, attribute_fields(), path);
        const void* self = &a;
        field(r, self, "name", [&](auto& v, auto& p) { a.name = read_text(v, p); });
        field(r, self, "value_re", [&](auto& v, auto& p) { a.value_re = pattern(v, p); });
        field(r, self, "value_original",
              [&](auto& v, auto& p) { a.value_original = read_optional_text(v, p); });
    }

    void config_item(ConfigItem& item, const QJsonValue& value, const QString& path) {
        const Record r(value, REC_CONFIG_ITEM, config_item_fields(), path);
        const void* self = &item;
        field(r, self, "widgets", [&](auto& v, auto& p) { widgets(item, v, p); });
        field(r, self, "attributes", [&](auto& v, auto& p) {
            const QJsonArray array = read_array(v, p);
            item.attributes.reserve(std::size_t(array.size()));
            for (int i = 0; i < array.size(); ++i) {
                attribute(item.add_attribute(QString()), array[i], at(p, i));
            }
        });
        field(r, self, "read_array_indexed",
              [&](auto& v, auto& p) { item.read_array_indexed = read_optional_text_list(v, p); });
        field(r, self, "read_array_inlined",
              [&](auto& v, auto& p) { item.read_array_inlined = read_inlined(v, p); });
        field(r, self, "write_array_indexed",
              [&](auto& v, auto& p) { item.write_array_indexed = read_optional_text_list(v, p); });
        field(r, self, "read_cmd", [&](auto& v, auto& p) { command(item.read_cmd, v, p); });
        field(r, self, "readonly", [&](auto& v, auto& p) { item.readonly = read_bool(v, p); });
        field(r, self, "_write_cmd", [&](auto& v, auto& p) {
            item._write_cmd.reset();
            if (!v.isNull()) {
                item._write_cmd.emplace();
                command(*item._write_cmd, v, p);
            }
        });
        field(r, self, "value_join", [&](auto& v, auto& p) { item.value_join = read_text(v, p); });
        field(r, self, "is_changed", [&](auto& v, auto& p) { item.is_changed = read_bool(v, p); });
    }

    void tool_item(ToolItem& item, const QJsonValue& value, const QString& path) {
        const Record r(value, REC_TOOL_ITEM, tool_item_fields(), path);
        const void* self = &item;
        field(r, self, "cmd", [&](auto& v, auto& p) { command(item.cmd, v, p); });
        field(r, self, "widgets", [&](auto& v, auto& p) { widgets(item, v, p); });
        field(r, self, "readonly", [&](auto& v, auto& p) { item.readonly = read_bool(v, p); });
        field(r, self, "read_array_inlined",
              [&](auto& v, auto& p) { item.read_array_inlined = read_inlined(v, p); });
    }

    void group(Group& g, const QJsonValue& value, const QString& path) {
        const Record r(value, REC_GROUP, group_fields(), path);
        const void* self = &g;
        field(r, self, "name", [&](auto& v, auto& p) { g.name = read_text(v, p); });
        field(r, self, "label", [&](auto& v, auto& p) { g.label = read_optional_text(v, p); });
        field(r, self, "section", [&](auto& v, auto& p) { g.section = read_text(v, p); });
        field(r, self, "flags", [&](auto& v, auto& p) { g.flags = read_text_list(v, p); });
        field(r, self, "parent", [&](auto& v, auto& p) { g.parent = read_optional_text(v, p); });
        field(r, self, "config_items", [&](auto& v, auto& p) {
            const QJsonArray array = read_array(v, p);
            for (int i = 0; i < array.size(); ++i) {
                config_item(g.add_config_item(CommandOptions()), array[i], at(p, i));
            }
        });
        for (std::size_t i = 0; i < std::size(GROUP_FLAGS); ++i) {
            field(r, self, GROUP_FLAG_FIELDS[i],
                  [&](auto& v, auto& p) { g.*GROUP_FLAGS[i] = read_bool(v, p); });
        }
    }

    void menu(Menu& m, const QJsonValue& value, const QString& path) {
        const Record r(value, REC_MENU, menu_fields(), path);
        const void* self = &m;
        field(r, self, "name", [&](auto& v, auto& p) { m.name = read_text(v, p); });
        field(r, self, "label", [&](auto& v, auto& p) { m.label = read_optional_text(v, p); });
        field(r, self, "section", [&](auto& v, auto& p) { m.section = read_text(v, p); });
        field(r, self, "flags", [&](auto& v, auto& p) { m.flags = read_text_list(v, p); });
        field(r, self, "only_at_home", [&](auto& v, auto& p) { m.only_at_home = read_bool(v, p); });
        field(r, self, "tool_items", [&](auto& v, auto& p) {
            const QJsonArray array = read_array(v, p);
            for (int i = 0; i < array.size(); ++i) {
                tool_item(m.add_tool_item(CommandOptions()), array[i], at(p, i));
            }
        });
    }

    RestoredModuleData& restored_;
    QSet<QString> checked_patterns_;
};

// The root record: something other than module data is reported as such; module data of another class
// version is refused before any of its fields is looked at, since their form may differ.
QJsonObject module_data_root(const QJsonObject& envelope) {
    const QJsonValue root = envelope.value(text(MODULE_CODEC_ROOT_KEY));
    if (!root.isObject()) {
        throw UnexpectedSavedDataError(QStringLiteral("the root is not a record"));
    }
    const QJsonObject object = root.toObject();
    const QJsonValue kind = object.value(text(MODULE_CODEC_RECORD_KEY));
    if (kind.isString() && kind.toString() != text(REC_MODULE_DATA) &&
        record_kinds().contains(kind.toString())) {
        throw UnexpectedSavedDataError(format(QStringLiteral("the root is a {} record"), kind.toString()));
    }
    Record::check_kind(object, text(REC_MODULE_DATA), QString());
    const QJsonValue version = object.value(text(CLASS_VERSION_FIELD));
    if (version.isUndefined()) {
        invalid(QString(), QStringLiteral("no class version"));
    }
    check_class_version(read_int(version, text(CLASS_VERSION_FIELD)), ModuleData::CLASS_VERSION);
    return object;
}

} // namespace

QByteArray encode_module_data(const ModuleData& data) {
    QJsonObject envelope;
    envelope.insert(text(MODULE_CODEC_FORMAT_KEY), text(MODULE_CODEC_FORMAT));
    envelope.insert(text(MODULE_CODEC_ROOT_KEY), encode_module(data));
    return QJsonDocument(envelope).toJson(QJsonDocument::Indented);
}

RestoredModuleData decode_module_data(const QByteArray& bytes) {
    if (bytes.size() > MODULE_CODEC_MAX_BYTES) {
        invalid(QString(), QStringLiteral("too large"));
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        invalid(QString(),
                format(QStringLiteral("not JSON at offset {}: {}"), error.offset, error.errorString()));
    }
    if (!document.isObject()) {
        invalid(QString(), QStringLiteral("not a saved configuration"));
    }
    const QJsonObject envelope = document.object();
    if (envelope.value(text(MODULE_CODEC_FORMAT_KEY)).toString() != text(MODULE_CODEC_FORMAT)) {
        invalid(QString(), QStringLiteral("not a saved configuration"));
    }
    for (auto it = envelope.begin(); it != envelope.end(); ++it) {
        if (it.key() != text(MODULE_CODEC_FORMAT_KEY) && it.key() != text(MODULE_CODEC_ROOT_KEY)) {
            invalid(QString(), format(QStringLiteral("unknown entry {}"), quoted(it.key())));
        }
    }
    const QJsonObject root = module_data_root(envelope);
    RestoredModuleData restored;
    Decoder(restored).module_data(root);
    return restored;
}

} // namespace mirelo
