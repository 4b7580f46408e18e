/*
 * Implements the record operations of ModuleData: the module defaults, appending commands to its
 * lists, creating and removing groups and menus, and reading and writing attributes. Each add_
 * method appends to its list and returns a reference to the new entry. Groups and menus are held
 * by unique_ptr and get the module's shared pattern pointer, so a later
 * set_read_cmd_value_re_default reaches the widgets they make afterwards. Five names map to text
 * fields of the record; every other name goes to attribute_store, with a warning first when it
 * names another field.
 */
#include "model/module_data.h"

#include "app/errors.h"
#include "app/logging.h"
#include "app/text_format.h"

#include <algorithm>

namespace mirelo {

// widget_value_re_default_ starts as its own text equal to read_cmd_value_re_default, and the two
// are kept equal from then on by set_read_cmd_value_re_default.
ModuleData::ModuleData(const QString& tool_version, const QString& tool_hash)
    : tool_version(tool_version), tool_hash(tool_hash),
      widget_value_re_default_(std::make_shared<QString>(QString::fromUtf8(READ_CMD_VALUE_RE_DEFAULT))) {}

ModuleData::~ModuleData() = default;

void ModuleData::set_cmd_wait_ms_default(const QVariant& value) {
    // The field is assigned only after whole_number returns, so a value that throws leaves the old
    // default in place.
    cmd_wait_ms_default = whole_number(value);
}

void ModuleData::set_response_wait_ms_default(const QVariant& value) {
    response_wait_ms_default = whole_number(value);
}

void ModuleData::set_read_cmd_value_re_default(const QString& pattern) {
    // The shared text is written in place, not replaced by a new pointer, so every group and menu
    // holding the pointer sees the new pattern; an unchanged pattern changes nothing.
    if (pattern != read_cmd_value_re_default) {
        read_cmd_value_re_default = pattern;
        *widget_value_re_default_ = pattern;
    }
}

SimpleCommand& ModuleData::add_reset_cmd(const CommandOptions& options) {
    // The returned reference points into the vector and holds only until the next command is added
    // to the same list, since emplace_back may move the elements; the same goes for every add_
    // method below.
    reset_cmds.emplace_back(options);
    return reset_cmds.back();
}

SimpleCommand& ModuleData::add_setup_read_on_cmd(const CommandOptions& options) {
    setup_read_on_cmds.emplace_back(options);
    return setup_read_on_cmds.back();
}

SimpleCommand& ModuleData::add_setup_read_off_cmd(const CommandOptions& options) {
    setup_read_off_cmds.emplace_back(options);
    return setup_read_off_cmds.back();
}

SimpleCommand& ModuleData::add_setup_write_on_cmd(const CommandOptions& options) {
    setup_write_on_cmds.emplace_back(options);
    return setup_write_on_cmds.back();
}

SimpleCommand& ModuleData::add_setup_write_off_cmd(const CommandOptions& options) {
    setup_write_off_cmds.emplace_back(options);
    return setup_write_off_cmds.back();
}

SimpleCommand& ModuleData::add_setup_tcpip_on_cmd(const CommandOptions& options) {
    setup_tcpip_on_cmds.emplace_back(options);
    return setup_tcpip_on_cmds.back();
}

SimpleCommand& ModuleData::add_setup_tcpip_off_cmd(const CommandOptions& options) {
    setup_tcpip_off_cmds.emplace_back(options);
    return setup_tcpip_off_cmds.back();
}

SimpleCommand& ModuleData::add_device_variant_cmd(const CommandOptions& options, const QString& variant_name,
                                                  const QString& variant_dfvn, const QString& variant_sn_re) {
    // The variant fields are set on a local command before it is moved in, so the list never holds
    // a variant command with them unset.
    SimpleCommand cmd(options);
    cmd.variant_name = variant_name;
    cmd.variant_dfvn = variant_dfvn;
    cmd.variant_sn_re = variant_sn_re;
    device_variant_cmds.push_back(std::move(cmd));
    return device_variant_cmds.back();
}

Group& ModuleData::add_group(const QString& name, const std::optional<QString>& label, const QString& section,
                             const QStringList& flags, const std::optional<QString>& parent) {
    auto group = std::make_unique<Group>(name, label, section, flags, parent);
    group->widget_value_re_default = widget_value_re_default_;
    groups.push_back(std::move(group));
    // The Group itself lives on the heap, so this reference survives later add_group calls and
    // ends only when remove_group destroys it.
    return *groups.back();
}

Menu& ModuleData::add_menu(const QString& name, const std::optional<QString>& label, const QString& section,
                           const QStringList& flags) {
    auto menu = std::make_unique<Menu>(name, label, section, flags);
    menu->widget_value_re_default = widget_value_re_default_;
    menus.push_back(std::move(menu));
    return *menus.back();
}

void ModuleData::remove_group(const Group& group) {
    // Compares addresses, not names, so of two groups with the same name only this object goes;
    // the erase-remove idiom keeps the order of the others.
    groups.erase(std::remove_if(groups.begin(), groups.end(),
                                [&group](const std::unique_ptr<Group>& g) { return g.get() == &group; }),
                 groups.end());
}

const QStringList& ModuleData::attribute_field_names() {
    // Built once on the first call and shared by every caller afterwards.
    static const QStringList names = {
        QStringLiteral("device_variant"), QStringLiteral("device_dfvn"), QStringLiteral("device_sn"),
        QStringLiteral("tool_version"),   QStringLiteral("tool_hash"),
    };
    return names;
}

const QStringList& ModuleData::reserved_field_names() {
    static const QStringList names = {
        QStringLiteral("cmd_wait_ms_default"),
        QStringLiteral("response_wait_ms_default"),
        QStringLiteral("read_cmd_value_re_default"),
        QStringLiteral("reset_cmds"),
        QStringLiteral("device_variant_cmds"),
        QStringLiteral("setup_read_on_cmds"),
        QStringLiteral("setup_read_off_cmds"),
        QStringLiteral("setup_write_on_cmds"),
        QStringLiteral("setup_write_off_cmds"),
        QStringLiteral("setup_tcpip_on_cmds"),
        QStringLiteral("setup_tcpip_off_cmds"),
        QStringLiteral("groups"),
        QStringLiteral("menus"),
        QStringLiteral("have_setup_for_read_on"),
        QStringLiteral("have_setup_for_read_off"),
        QStringLiteral("have_setup_for_write_on"),
        QStringLiteral("have_setup_for_write_off"),
        QStringLiteral("have_setup_for_tcpip_on"),
        QStringLiteral("have_setup_for_tcpip_off"),
        QStringLiteral("device_sn_cmds"),
        QStringLiteral("have_response"),
        QStringLiteral("timeouts"),
        QStringLiteral("is_running_dev_cmds"),
        QStringLiteral("previous_cmd"),
        QStringLiteral("previous_response"),
        QStringLiteral("attribute_store"),
        QString::fromUtf8(CLASS_VERSION_FIELD),
    };
    return names;
}

void ModuleData::set_attribute(const QString& name, const QString& value) {
    if (name == QLatin1String("device_variant")) {
        device_variant = value;
    } else if (name == QLatin1String("device_dfvn")) {
        device_dfvn = value;
    } else if (name == QLatin1String("device_sn")) {
        device_sn = value;
    } else if (name == QLatin1String("tool_version")) {
        tool_version = value;
    } else if (name == QLatin1String("tool_hash")) {
        tool_hash = value;
    } else {
        // A reserved name is still stored; the warning only tells that the field itself keeps its
        // value, e.g. set_attribute("groups", "x") stores "x" under "groups" and leaves the group
        // list as it was.
        if (reserved_field_names().contains(name)) {
            logging::warning(
                QStringLiteral("attribute {} names a field of the module data; it is kept aside"),
                quoted(name));
        }
        attribute_store.insert(name, value);
    }
}

std::optional<QString> ModuleData::get_attribute(const QString& name) const {
    // The five field names are checked before the store, so an entry in the store can never hide a
    // field.
    if (name == QLatin1String("device_variant")) {
        return device_variant;
    }
    if (name == QLatin1String("device_dfvn")) {
        return device_dfvn;
    }
    if (name == QLatin1String("device_sn")) {
        // device_sn is a plain QString, so it is always returned, possibly empty, while the other
        // four fields can come back absent.
        return device_sn;
    }
    if (name == QLatin1String("tool_version")) {
        return tool_version;
    }
    if (name == QLatin1String("tool_hash")) {
        return tool_hash;
    }
    const auto it = attribute_store.constFind(name);
    // An unknown name gives no value, never an empty text.
    if (it == attribute_store.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

} // namespace mirelo
