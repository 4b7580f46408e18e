// The parts of a device module below ModuleData: the widgets that hold an item's values, the attributes
// that take named facts out of its answer, configuration items with their read and write commands, tool
// items, and the groups (tab pages) and menus that own them. Built by Module, filled by the command
// engine, shown and edited by the tab pages, saved by the file codec.
//
// Ownership: a group owns its items, an item its widgets, each through std::unique_ptr, so that the
// addresses the pages and the write callbacks hold stay valid while the model lives. The value lists of a
// widget are shared (ValueListPtr) with the page that shows it and keep their identity for the widget's life.
//
// Two points the model settles itself:
// - A position that holds no value in some widget (its read failed and nobody edited it) is not written:
//   a write sends no data for it and leaves its edits pending, so nothing half-filled reaches the device.
//   An item whose changes yield no data at all has nothing to write.
// - An inlined widget whose read failed (no answer, or a value pattern without a group) holds `length`
//   absent positions; it is written again only once every position has a value.
#pragma once

#include "model/module_data_command.h"
#include "model/module_messages.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirelo {

// A widget's values, one per position; an absent entry is a position without a value.
using ValueList = std::vector<std::optional<QString>>;
using ValueListPtr = std::shared_ptr<ValueList>;

// The list in the form trace lines show: "['a', None]".
QString value_list_to_string(const ValueList& values);

// Why an edit to `value` must be refused: the device link could not carry it, or it holds one of
// `separators` (ConfigItem::element_separators). Nothing when it can be taken.
std::optional<QString> edit_refusal(const QString& value, const QStringList& separators);

// The place of an inlined array inside a single answer.
struct InlinedArray {
    int offset = 0;
    int length = 0;
    bool operator==(const InlinedArray& other) const {
        return offset == other.offset && length == other.length;
    }
    // What makes the place unusable, or an empty text: a negative offset or length, or a length beyond
    // MAX_ARRAY_INDICES (a failed read fills that many positions).
    QString fault() const;
};

// Widget attributes: "mask" or "map" -> name of an attribute-store entry.
using AttrDict = QMap<QString, QString>;

// The named texts that item attributes left on the module data during a read.
class AttributeStore {
public:
    virtual ~AttributeStore() = default;
    virtual std::optional<QString> get_attribute(const QString& name) const = 0;
};

// The constructor arguments of a WidgetItem.
struct WidgetOptions {
    QString label;
    std::optional<QString> value_re; // absent: the module's default value pattern
    QString widget;                  // widget type keyword
    std::optional<QStringList> value_range;
    std::optional<QStringList> value_map;
    AttrDict attr_dict;
    bool readonly = false;
    std::optional<QString> help;
    std::optional<QStringList> flags;
    QVariant order; // invalid: WIDGET_ORDER_DEFAULT; else a whole number or its decimal text
    std::optional<InlinedArray> read_array_inlined;
};

class WidgetItem {
public:
    using Callback = std::function<void(const std::optional<QString>& value, int position)>;

    explicit WidgetItem(const WidgetOptions& options,
                        const QString& value_re_default = QString::fromUtf8(READ_CMD_VALUE_RE_DEFAULT));
    WidgetItem(const WidgetItem&) = delete;
    WidgetItem& operator=(const WidgetItem&) = delete;

    // Fills the value lists from the item's answers (one per executed index, absent when it failed).
    // Throws ValueError "Could not find value based on regex .. in response .." when the value pattern
    // finds nothing in an answer that is present.
    void set_value(const ValueList& response_list, const AttributeStore& attr_store);
    // Why the answers cannot fill this widget, or an empty text when they can: an inlined widget with a
    // value pattern takes as many positions as the answer's list has elements, and a list of more than
    // MAX_ARRAY_INDICES is no answer for it. Throws as set_value does when the pattern finds nothing.
    QString answer_fault(const ValueList& response_list) const;
    // Narrows `range`/`map` by a "mask" attribute and replaces `map` by a "map" attribute.
    void set_value_attr_dict(const AttributeStore& attr_store);

    // The positions to write; empty when there are none.
    std::vector<int> get_changed_indices(bool force_changed = false) const;
    // Every position's original value becomes its current value, in place.
    void commit_changes();
    // The same for the given positions only.
    void commit_positions(const std::vector<int>& positions);

    // Sets `callback` to this widget's edit operation, or leaves it absent for a read-only widget (also
    // used after a restore, which brings no operations along).
    void bind_callback();
    // Why an edit to `value` must be refused because the device link could not carry it (one byte per
    // character); nothing when it can. Pages and front ends ask before they take an edit, so that such a
    // value never reaches a command. An element of a joined list asks its item (ConfigItem::refused_edit).
    static std::optional<QString> refused_edit(const QString& value);
    // Whether a value of this widget is one of its list's texts (check box, selection, combo box). A bit
    // field's list names its bits and a text entry's list is no choice: their values stand as they are.
    bool picks_from_list() const;
    // What `callback` does: records the device-side value of the display value at value_current[position].
    // A display value that the map does not offer (free text) is taken as the device-side value itself.
    void value_edited(const std::optional<QString>& value, int position);

    QString label;
    std::optional<QString> help;
    QString value_re;
    QString widget;
    std::optional<QStringList> range;
    std::optional<QStringList> map;
    AttrDict attr_dict;
    bool readonly = false;
    ValueListPtr value_original = std::make_shared<ValueList>();
    ValueListPtr value_current = std::make_shared<ValueList>();
    ValueList mapped_value;
    std::optional<QStringList> flags;
    int order = WIDGET_ORDER_DEFAULT;
    std::optional<InlinedArray> read_array_inlined;
    Callback callback; // empty exactly when read-only

private:
    void set_inlined_value(const ValueList& response_list);
    // The list text that the value pattern takes out of an inlined widget's first answer; absent when
    // there is no answer or the pattern has no group. Throws when the pattern finds nothing.
    std::optional<QString> inlined_list_text(const ValueList& response_list) const;
    void set_indexed_value(const ValueList& response_list);
};

class AttributeItem {
public:
    // An absent pattern gives ATTRIBUTE_VALUE_RE_DEFAULT; an empty one takes the whole answer.
    AttributeItem(const QString& name, const std::optional<QString>& value_re = std::nullopt);

    // Throws ValueError "Could not find value based on regex .. in response .." when the pattern finds
    // nothing; a match without a group leaves the value as it was.
    void set_value(const QString& response);

    QString name;
    QString value_re;
    std::optional<QString> value_original;
};

// What configuration items and tool items share: their widgets.
class WidgetOwner {
public:
    virtual ~WidgetOwner() = default;
    WidgetOwner(const WidgetOwner&) = delete;
    WidgetOwner& operator=(const WidgetOwner&) = delete;

    // Makes a widget from the options (a read-only one gets no callback) and appends it.
    WidgetItem& add_widget(const WidgetOptions& options);

    std::vector<std::unique_ptr<WidgetItem>> widgets;
    bool readonly = false;
    std::optional<InlinedArray> read_array_inlined;
    // The module's current default value pattern, for widgets made from now on; null: the built-in one.
    std::shared_ptr<const QString> widget_value_re_default;

protected:
    WidgetOwner() = default;
};

class ConfigItem : public WidgetOwner {
public:
    ConfigItem(const CommandOptions& read, const std::optional<CommandOptions>& write = std::nullopt,
               const std::optional<QString>& value_join = std::nullopt);

    static InlinedArray parse_array_inlined(const QStringList& array);
    void set_arrays(const std::optional<QStringList>& read_array,
                    const std::optional<QStringList>& write_array);
    void set_flags(const QStringList& flags, const std::optional<QString>& write_cmd);

    AttributeItem& add_attribute(const QString& name, const std::optional<QString>& value_re = std::nullopt);

    // The texts that part this item's element values inside one command, which a value must therefore not
    // hold: an inlined array's answer is split at commas and its write joins the elements with
    // `value_join`; the values of several widgets at one position are joined with `value_join`. Empty for
    // an item of one indexed widget, whose value fills the command alone.
    QStringList element_separators() const;
    // Why an edit to `value` of one of this item's widgets must be refused: the link could not carry it,
    // or it holds a separator of the item's values (which would split it into several). Nothing when it
    // can be taken.
    std::optional<QString> refused_edit(const QString& value) const;

    // Computes the write data from the widgets' device-side values and sets `is_changed`.
    void update_value(bool write_all);
    // The write command loaded with the data to send, or null when read-only or nothing changed.
    SimpleCommand* get_write_cmd(bool write_all);

    std::vector<AttributeItem> attributes;
    std::optional<QStringList> read_array_indexed;
    std::optional<QStringList> write_array_indexed;
    SimpleCommand read_cmd;
    std::optional<SimpleCommand> _write_cmd;
    QString value_join = QString::fromUtf8(JOIN_CHARACTER_DEFAULT);
    bool is_changed = false;
};

class ToolItem : public WidgetOwner {
public:
    explicit ToolItem(const CommandOptions& options);

    SimpleCommand cmd;
    // A question the user must answer Yes before the command runs (a command that changes the device
    // beyond a setting); absent: the command runs at once.
    std::optional<QString> confirm;
};

class Group {
public:
    Group(const QString& name, const std::optional<QString>& label, const QString& section,
          const QStringList& flags = QStringList(), const std::optional<QString>& parent = std::nullopt);
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    ConfigItem& add_config_item(const CommandOptions& read,
                                const std::optional<CommandOptions>& write = std::nullopt,
                                const std::optional<QString>& value_join = std::nullopt);

    // Whether an item belongs to the calibration set asked for.
    static bool filter_item(const ConfigItem& item, bool ici);
    // The items' read commands. With a filter, the items it does not keep are dropped from the group.
    std::vector<SimpleCommand*> get_read_cmds(const std::optional<QString>& item_filter = std::nullopt);
    // The items' write commands, null for an item with nothing to write. With a filter, the kept items
    // are written whole and the group keeps all its items.
    std::vector<SimpleCommand*> get_write_cmds(bool write_all,
                                               const std::optional<QString>& item_filter = std::nullopt);

    QString name;
    std::optional<QString> label;
    QString section;
    QStringList flags;
    std::optional<QString> parent;
    QPointer<QObject> tabbar; // run time only: the nested tab bar of the group's page
    std::vector<std::unique_ptr<ConfigItem>> config_items;
    bool not_on_serial = false;
    bool only_on_serial = false;
    bool not_on_tcpip = false;
    bool only_on_tcpip = false;
    bool setup_tcpip = false;
    bool only_at_home = false;
    bool is_calibration_group = false;
    std::shared_ptr<const QString> widget_value_re_default;
};

class Menu {
public:
    Menu(const QString& name, const std::optional<QString>& label, const QString& section,
         const QStringList& flags = QStringList());
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    ToolItem& add_tool_item(const CommandOptions& options);
    std::vector<SimpleCommand*> get_cmds();
    // The first widget of every tool item; throws ModuleConfigError when a tool item has none.
    std::vector<WidgetItem*> get_widgets();

    QString name;
    std::optional<QString> label;
    QString section;
    QStringList flags;
    bool only_at_home = false;
    std::vector<std::unique_ptr<ToolItem>> tool_items;
    std::shared_ptr<const QString> widget_value_re_default;
};

} // namespace mirelo
