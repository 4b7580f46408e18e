/*
 * Renders module data as readable text for diagnostics. build_tree turns ModuleData into a tree of
 * Node values, one per field. Each value is already formatted in the style of the text_of helpers
 * ("None", "True", quoted strings). render prints the tree indented and cuts it off at a maximum
 * depth. log_pickle_data prints that rendering to standard output when the log level is LOG_PICKLE
 * or when forced; at LOG_PICKLE it also writes a flat set of label:value records through
 * logging::pickle.
 */
#include "model/module_data_dump.h"

#include "app/logging.h"
#include "model/module_data.h"

#include <QTextStream>

#include <cstdio>
#include <vector>

namespace mirelo {

namespace {

// Absent text prints as None; present text prints as is, without quotes.
QString text_of(const std::optional<QString>& value) {
    return value ? *value : QStringLiteral("None");
}

// Booleans print as True and False, matching the None used for absent values.
QString text_of(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString text_of(const std::optional<QStringList>& value) {
    return value ? quoted_list(*value) : QStringLiteral("None");
}

// An inlined array prints as "(offset, length)".
QString text_of(const std::optional<InlinedArray>& value) {
    return value ? format("({}, {})", value->offset, value->length) : QStringLiteral("None");
}

// Entries are listed in the dictionary's own iteration order as {'key': 'value', ...}; an empty
// dictionary prints as {}.
QString text_of(const AttrDict& dict) {
    QStringList pairs;
    for (auto it = dict.constBegin(); it != dict.constEnd(); ++it) {
        pairs << quoted(it.key()) + QStringLiteral(": ") + quoted(it.value());
    }
    return QLatin1Char('{') + pairs.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString text_of(const std::optional<int>& value) {
    return value ? QString::number(*value) : QStringLiteral("None");
}

// A node of the readable rendering: a name, an optional value and the records below it.
struct Node {
    QString name;
    QString value;
    std::vector<Node> children;

    // Returns a reference into children, which stays valid only until the next child is added to
    // the same node; each caller finishes with a child before adding its next sibling.
    Node& add(const QString& child_name, const QString& child_value = QString()) {
        children.push_back(Node{child_name, child_value, {}});
        return children.back();
    }
};

void add_command(Node& parent, const QString& name, const SimpleCommand& cmd) {
    // The node's value names the type; the fields follow as children in a fixed order.
    Node& node = parent.add(name, QStringLiteral("SimpleCommand"));
    node.add(QStringLiteral("cmd"), quoted(cmd.cmd));
    node.add(QStringLiteral("array"), cmd.array.to_string());
    node.add(QStringLiteral("response"), cmd.response ? quoted(*cmd.response) : QStringLiteral("None"));
    node.add(QStringLiteral("cmd_wait_ms"), text_of(cmd.cmd_wait_ms));
    node.add(QStringLiteral("response_wait_ms"), text_of(cmd.response_wait_ms));
    // The flags sit in one table, so each prints as True or False under its field name, in the
    // same order every time.
    const std::pair<const char*, bool> flags[] = {{"may_fail", cmd.may_fail},
                                                  {"ignore_on_fail", cmd.ignore_on_fail},
                                                  {"readonly", cmd.readonly},
                                                  {"not_on_serial", cmd.not_on_serial},
                                                  {"only_on_serial", cmd.only_on_serial},
                                                  {"not_on_tcpip", cmd.not_on_tcpip},
                                                  {"only_on_tcpip", cmd.only_on_tcpip},
                                                  {"is_serial_command", cmd.is_serial_command},
                                                  {"is_method_command", cmd.is_method_command},
                                                  {"is_calibration_item", cmd.is_calibration_item},
                                                  {"ignore_cmd", cmd.ignore_cmd}};
    for (const auto& [flag, value] : flags) {
        node.add(QString::fromLatin1(flag), text_of(value));
    }
    node.add(QStringLiteral("data"), SimpleCommand::data_to_string(cmd.data));
    // The four variant fields appear only when variant_name is set, so commands without a variant
    // name render without them.
    if (cmd.variant_name) {
        node.add(QStringLiteral("variant_name"), text_of(cmd.variant_name));
        node.add(QStringLiteral("variant_dfvn"), text_of(cmd.variant_dfvn));
        node.add(QStringLiteral("variant_sn_re"), text_of(cmd.variant_sn_re));
        node.add(QStringLiteral("variant_sn"), text_of(cmd.variant_sn));
    }
}

void add_commands(Node& parent, const QString& name, const std::vector<SimpleCommand>& cmds) {
    // The list node's value gives the element count, as in "list of 3", and the elements are named
    // by index as "[0]", "[1]" and so on.
    Node& list = parent.add(name, format("list of {}", int(cmds.size())));
    for (size_t i = 0; i < cmds.size(); ++i) {
        add_command(list, format("[{}]", int(i)), cmds[i]);
    }
}

void add_widget(Node& parent, const QString& name, const WidgetItem& widget) {
    Node& node = parent.add(name, QStringLiteral("WidgetItem"));
    node.add(QStringLiteral("label"), quoted(widget.label));
    node.add(QStringLiteral("widget"), widget.widget);
    node.add(QStringLiteral("value_re"), quoted(widget.value_re));
    node.add(QStringLiteral("range"), text_of(widget.range));
    node.add(QStringLiteral("map"), text_of(widget.map));
    node.add(QStringLiteral("attr_dict"), text_of(widget.attr_dict));
    node.add(QStringLiteral("readonly"), text_of(widget.readonly));
    // value_original and value_current are dereferenced, so both must be set on every rendered
    // widget; mapped_value is held directly.
    node.add(QStringLiteral("value_original"), value_list_to_string(*widget.value_original));
    node.add(QStringLiteral("value_current"), value_list_to_string(*widget.value_current));
    node.add(QStringLiteral("mapped_value"), value_list_to_string(widget.mapped_value));
    node.add(QStringLiteral("flags"), text_of(widget.flags));
    node.add(QStringLiteral("order"), QString::number(widget.order));
    node.add(QStringLiteral("read_array_inlined"), text_of(widget.read_array_inlined));
    node.add(QStringLiteral("help"), widget.help ? quoted(*widget.help) : QStringLiteral("None"));
}

Node build_tree(const ModuleData& data) {
    // The root is named data. Its scalar fields come first, then the command lists, the attribute
    // store, the groups and the menus.
    Node root{QStringLiteral("data"), QStringLiteral("ModuleData"), {}};
    root.add(QStringLiteral("_class_version"), QString::number(data.class_version()));
    root.add(QStringLiteral("tool_version"), text_of(data.tool_version));
    root.add(QStringLiteral("tool_hash"), text_of(data.tool_hash));
    root.add(QStringLiteral("device_variant"), text_of(data.device_variant));
    root.add(QStringLiteral("device_dfvn"), text_of(data.device_dfvn));
    root.add(QStringLiteral("device_sn"), quoted(data.device_sn));
    root.add(QStringLiteral("cmd_wait_ms_default"), QString::number(data.cmd_wait_ms_default));
    root.add(QStringLiteral("response_wait_ms_default"), QString::number(data.response_wait_ms_default));
    root.add(QStringLiteral("read_cmd_value_re_default"), quoted(data.read_cmd_value_re_default));
    add_commands(root, QStringLiteral("reset_cmds"), data.reset_cmds);
    add_commands(root, QStringLiteral("device_variant_cmds"), data.device_variant_cmds);
    add_commands(root, QStringLiteral("device_sn_cmds"), data.device_sn_cmds);
    add_commands(root, QStringLiteral("setup_read_on_cmds"), data.setup_read_on_cmds);
    add_commands(root, QStringLiteral("setup_read_off_cmds"), data.setup_read_off_cmds);
    add_commands(root, QStringLiteral("setup_write_on_cmds"), data.setup_write_on_cmds);
    add_commands(root, QStringLiteral("setup_write_off_cmds"), data.setup_write_off_cmds);
    add_commands(root, QStringLiteral("setup_tcpip_on_cmds"), data.setup_tcpip_on_cmds);
    add_commands(root, QStringLiteral("setup_tcpip_off_cmds"), data.setup_tcpip_off_cmds);
    // store is used only before the next root.add, which may reallocate root's children and leave
    // the reference dangling.
    Node& store =
        root.add(QStringLiteral("attribute_store"), format("{} entries", int(data.attribute_store.size())));
    for (auto it = data.attribute_store.constBegin(); it != data.attribute_store.constEnd(); ++it) {
        store.add(it.key(), quoted(it.value()));
    }

    Node& groups = root.add(QStringLiteral("groups"), format("list of {}", int(data.groups.size())));
    for (const auto& group : data.groups) {
        // Groups and menus are named by their own name field, and attributes by theirs, while
        // items, widgets and tools are named by index.
        Node& g = groups.add(group->name, QStringLiteral("Group"));
        g.add(QStringLiteral("label"), text_of(group->label));
        g.add(QStringLiteral("section"), group->section);
        g.add(QStringLiteral("flags"), quoted_list(group->flags));
        g.add(QStringLiteral("parent"), text_of(group->parent));
        g.add(QStringLiteral("only_at_home"), text_of(group->only_at_home));
        g.add(QStringLiteral("is_calibration_group"), text_of(group->is_calibration_group));
        Node& items =
            g.add(QStringLiteral("config_items"), format("list of {}", int(group->config_items.size())));
        for (size_t i = 0; i < group->config_items.size(); ++i) {
            const ConfigItem& item = *group->config_items[i];
            Node& it = items.add(format("[{}]", int(i)), QStringLiteral("ConfigItem"));
            add_command(it, QStringLiteral("read_cmd"), item.read_cmd);
            // An item without a write command shows "_write_cmd: None" instead of a command
            // subtree.
            if (item._write_cmd) {
                add_command(it, QStringLiteral("_write_cmd"), *item._write_cmd);
            } else {
                it.add(QStringLiteral("_write_cmd"), QStringLiteral("None"));
            }
            it.add(QStringLiteral("readonly"), text_of(item.readonly));
            it.add(QStringLiteral("value_join"), quoted(item.value_join));
            Node& widgets = it.add(QStringLiteral("widgets"), format("list of {}", int(item.widgets.size())));
            for (size_t w = 0; w < item.widgets.size(); ++w) {
                add_widget(widgets, format("[{}]", int(w)), *item.widgets[w]);
            }
            Node& attributes =
                it.add(QStringLiteral("attributes"), format("list of {}", int(item.attributes.size())));
            for (const AttributeItem& attribute : item.attributes) {
                Node& a = attributes.add(attribute.name, QStringLiteral("AttributeItem"));
                a.add(QStringLiteral("value_re"), quoted(attribute.value_re));
                a.add(QStringLiteral("value_original"),
                      attribute.value_original ? quoted(*attribute.value_original) : QStringLiteral("None"));
            }
        }
    }
    Node& menus = root.add(QStringLiteral("menus"), format("list of {}", int(data.menus.size())));
    for (const auto& menu : data.menus) {
        Node& m = menus.add(menu->name, QStringLiteral("Menu"));
        m.add(QStringLiteral("label"), text_of(menu->label));
        m.add(QStringLiteral("section"), menu->section);
        m.add(QStringLiteral("flags"), quoted_list(menu->flags));
        m.add(QStringLiteral("only_at_home"), text_of(menu->only_at_home));
        Node& tools = m.add(QStringLiteral("tool_items"), format("list of {}", int(menu->tool_items.size())));
        for (size_t i = 0; i < menu->tool_items.size(); ++i) {
            const ToolItem& tool = *menu->tool_items[i];
            Node& t = tools.add(format("[{}]", int(i)), QStringLiteral("ToolItem"));
            add_command(t, QStringLiteral("cmd"), tool.cmd);
            Node& widgets = t.add(QStringLiteral("widgets"), format("list of {}", int(tool.widgets.size())));
            for (size_t w = 0; w < tool.widgets.size(); ++w) {
                add_widget(widgets, format("[{}]", int(w)), *tool.widgets[w]);
            }
        }
    }
    return root;
}

void render(const Node& node, QTextStream& out, int depth, int max_depth) {
    // Indents two spaces per depth level; a node with an empty value prints its name alone.
    out << QString(2 * depth, QLatin1Char(' ')) << node.name;
    if (!node.value.isEmpty()) {
        out << QStringLiteral(": ") << node.value;
    }
    // Only nodes with children are cut. With max_depth 2, the root at depth 0 prints its children,
    // and a child at depth 1 that has children of its own prints " ..." since 1 + 1 >= 2. A
    // max_depth of 1 or less cuts the root itself.
    const bool cut = !node.children.empty() && depth + 1 >= max_depth;
    if (cut) {
        out << QStringLiteral(" ...");
    }
    out << '\n';
    if (cut) {
        return;
    }
    for (const Node& child : node.children) {
        render(child, out, depth + 1, max_depth);
    }
}

// Writes only some of the fields, flat and in tree order. DATA, GROUP, CONFIG_ITEM and WIDGET
// lines mark where each record starts, followed by its label:value lines. Menus, tools and all
// command fields except the array ranges are not written.
void write_pickle_records(const ModuleData& data) {
    auto rec = [](const QString& label, const QString& value = QString()) {
        // Each label already ends in a colon, so the label and value are joined with no separator.
        logging::pickle(label + value);
    };
    rec(QStringLiteral("DATA"));
    rec(QStringLiteral("data.device_variant:"), text_of(data.device_variant));
    rec(QStringLiteral("data.device_dfvn:"), text_of(data.device_dfvn));
    rec(QStringLiteral("data.device_sn:"), data.device_sn);
    rec(QStringLiteral("data.tool_version:"), text_of(data.tool_version));
    rec(QStringLiteral("data.tool_hash:"), text_of(data.tool_hash));
    for (const auto& group : data.groups) {
        rec(QStringLiteral("GROUP"));
        rec(QStringLiteral("group.name:"), group->name);
        rec(QStringLiteral("group.label:"), text_of(group->label));
        rec(QStringLiteral("group.section:"), group->section);
        rec(QStringLiteral("group.flags:"), quoted_list(group->flags));
        rec(QStringLiteral("group.only_at_home:"), text_of(group->only_at_home));
        for (const auto& item : group->config_items) {
            rec(QStringLiteral("CONFIG_ITEM"));
            rec(QStringLiteral("config_items.read_cmd.array:"), item->read_cmd.array.to_string());
            if (item->_write_cmd) {
                rec(QStringLiteral("config_items._write_cmd.array:"), item->_write_cmd->array.to_string());
            } else {
                rec(QStringLiteral("config_items._write_cmd:"), QStringLiteral("None"));
            }
            rec(QStringLiteral("config_items.read_array_indexed:"), text_of(item->read_array_indexed));
            rec(QStringLiteral("config_items.read_array_inlined:"), text_of(item->read_array_inlined));
            rec(QStringLiteral("config_items.write_array_indexed:"), text_of(item->write_array_indexed));
            for (const auto& widget : item->widgets) {
                rec(QStringLiteral("WIDGET"));
                rec(QStringLiteral("widget.label:"), widget->label);
                rec(QStringLiteral("widget.widget:"), widget->widget);
                rec(QStringLiteral("widget.value_original:"), value_list_to_string(*widget->value_original));
                rec(QStringLiteral("widget.value_current:"), value_list_to_string(*widget->value_current));
                // Records only whether a callback is set, as YES or NO.
                rec(QStringLiteral("widget.callback:"),
                    widget->callback ? QStringLiteral("YES") : QStringLiteral("NO"));
                rec(QStringLiteral("widget.map:"), text_of(widget->map));
                rec(QStringLiteral("widget.help:"), text_of(widget->help));
                rec(QStringLiteral("widget.flags:"), text_of(widget->flags));
                rec(QStringLiteral("widget.order:"), QString::number(widget->order));
                rec(QStringLiteral("widget.read_array_inlined:"), text_of(widget->read_array_inlined));
                rec(QStringLiteral("widget.attr_dict:"), text_of(widget->attr_dict));
            }
        }
    }
}

} // namespace

void render_module_data(const ModuleData& data, QTextStream& out, int max_depth) {
    render(build_tree(data), out, 0, max_depth);
}

void log_pickle_data(const ModuleData* data, const std::optional<QString>& header, bool force_show) {
    // Active only when the log level is exactly LOG_PICKLE.
    const bool active = LogFacility::instance().level() == LOG_PICKLE;
    // force_show prints the rendering at any level but never writes the records.
    if (active || force_show) {
        QTextStream out(stdout);
        // The header, when given, is printed on its own line before the data.
        if (header) {
            out << *header << '\n';
        }
        if (data) {
            render_module_data(*data, out);
        } else {
            // A null data pointer prints None in place of the tree.
            out << QStringLiteral("None") << '\n';
        }
        out.flush();
    }
    // Records need data; with a null pointer only "None" is printed.
    if (active && data) {
        write_pickle_records(*data);
    }
}

} // namespace mirelo
