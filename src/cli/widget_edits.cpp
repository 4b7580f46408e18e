/*
 * Lists and edits a module's widgets by group name, widget label and position. widget_rows walks
 * groups, items and widgets in model order and emits one row per element of each widget's current
 * value list. parse_edit splits one spec into its parts. apply_edits resolves and checks every
 * edit before writing any, so one bad edit leaves the module untouched.
 */
#include "widget_edits.h"

#include "app/errors.h"
#include "app/text_format.h"
#include "model/module_messages.h"

#include <QRegularExpression>

namespace mirelo::cli {

std::vector<WidgetRow> widget_rows(const ModuleData& module) {
    std::vector<WidgetRow> rows;
    for (const auto& group : module.get_groups()) {
        for (const auto& item : group->config_items) {
            for (const auto& widget : item->widgets) {
                const ValueList& current = *widget->value_current;
                for (std::size_t position = 0; position < current.size(); ++position) {
                    WidgetRow row{group->name, widget->label, int(position), current[position], std::nullopt};
                    // mapped_value may be shorter than the current list; positions past its end
                    // keep device_value empty.
                    if (position < widget->mapped_value.size()) {
                        row.device_value = widget->mapped_value[position];
                    }
                    rows.push_back(row);
                }
            }
        }
    }
    return rows;
}

WidgetEdit parse_edit(const QString& spec) {
    // The group name holds no "/"; the label may hold anything but a trailing "[N]" is the position.
    static const QRegularExpression form(QStringLiteral("^([^/=]+)/(.+?)(?:\\[(\\d+)\\])?=(.*)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    // The lazy label lets a trailing [N] go to the position. For example, "Io/Rate[2]=9600" gives
    // group Io, label Rate, position 2 and value 9600. The label ends at the first "=", while the
    // value may still hold "=".
    const QRegularExpressionMatch match = form.match(spec);
    if (!match.hasMatch()) {
        throw ValueError(
            format(QStringLiteral("--set {}: expected GROUP/LABEL[POSITION]=VALUE"), quoted(spec)));
    }
    WidgetEdit edit;
    edit.group = match.captured(1);
    edit.label = match.captured(2);
    bool number = true;
    // An absent position means 0. toInt fails only for digits beyond the range of int, such as
    // "[99999999999]", and that is the only case that clears number.
    edit.position = match.captured(3).isEmpty() ? 0 : match.captured(3).toInt(&number);
    if (!number) {
        throw ValueError(format(QStringLiteral("--set {}: position out of range"), quoted(spec)));
    }
    edit.value = match.captured(4);
    return edit;
}

namespace {

// The widget an edit names, and the item it belongs to.
struct EditTarget {
    WidgetItem* widget = nullptr;
    const ConfigItem* item = nullptr;
};

// Takes the first widget with that label in any group of that name, in model order. The error
// tells a missing group apart from a missing label.
EditTarget find_widget(ModuleData& module, const WidgetEdit& edit) {
    bool group_found = false;
    for (const auto& group : module.get_groups()) {
        if (group->name != edit.group) {
            continue;
        }
        group_found = true;
        for (const auto& item : group->config_items) {
            for (const auto& widget : item->widgets) {
                if (widget->label == edit.label) {
                    return {widget.get(), item.get()};
                }
            }
        }
    }
    if (!group_found) {
        throw ValueError(format(QStringLiteral("no group {}"), quoted(edit.group)));
    }
    throw ValueError(
        format(QStringLiteral("group {} has no widget {}"), quoted(edit.group), quoted(edit.label)));
}

// The display values a widget offers; absent for free text.
std::optional<QStringList> offered_values(const WidgetItem& widget) {
    // A map takes precedence over a range. With neither, the result is absent and no list of
    // values is checked.
    if (widget.map) {
        return widget.map;
    }
    return widget.range;
}

void check_edit(const EditTarget& target, const WidgetEdit& edit) {
    const WidgetItem& widget = *target.widget;
    const QString where = format(QStringLiteral("{}/{}[{}]"), edit.group, edit.label, edit.position);
    // The edit is refused when the widget or its item is read-only, or when the item has no write
    // command.
    if (widget.readonly || target.item->readonly || !target.item->_write_cmd.has_value()) {
        throw ValueError(format(QStringLiteral("{} is read-only"), where));
    }
    // The position must index the current value list; a widget with 3 positions takes 0 to 2.
    if (edit.position < 0 || std::size_t(edit.position) >= widget.value_current->size()) {
        throw ValueError(format(QStringLiteral("{}: the widget has {} position(s)"), where,
                                int(widget.value_current->size())));
    }
    // An element of a joined list refuses the text its list is joined with, besides what the link cannot carry.
    if (const std::optional<QString> refusal = target.item->refused_edit(edit.value)) {
        throw ValueError(format(QStringLiteral("{}: {}"), where, *refusal));
    }
    if (widget.picks_from_list()) {
        // A list-picking widget that offers no values accepts any text.
        if (const std::optional<QStringList> offered = offered_values(widget)) {
            if (!offered->contains(edit.value)) {
                throw ValueError(format(QStringLiteral("{}: {} is not one of {}"), where, quoted(edit.value),
                                        quoted_list(*offered)));
            }
        }
    } else if (widget.widget == QLatin1String(WIDGET_TYPE_DECBITS) ||
               widget.widget == QLatin1String(WIDGET_TYPE_HEXBITS)) {
        // A bit field's value is the whole register value in the widget's base; its list names the bits.
        static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
        static const QRegularExpression hexadecimal(QStringLiteral("^[0-9A-Fa-f]+$"));
        const bool is_decimal = widget.widget == QLatin1String(WIDGET_TYPE_DECBITS);
        // Only digits of the widget's base pass, with no prefix or sign. For example, "1F" passes
        // a hexadecimal field and fails a decimal one.
        if (!(is_decimal ? decimal : hexadecimal).match(edit.value).hasMatch()) {
            throw ValueError(format(QStringLiteral("{}: {} is not a {} register value"), where,
                                    quoted(edit.value),
                                    is_decimal ? QStringLiteral("decimal") : QStringLiteral("hexadecimal")));
        }
    }
}

} // namespace

void apply_edits(ModuleData& module, const std::vector<WidgetEdit>& edits) {
    std::vector<WidgetItem*> widgets;
    for (const WidgetEdit& edit : edits) {
        const EditTarget target = find_widget(module, edit);
        check_edit(target, edit);
        widgets.push_back(target.widget);
    }
    // Runs only after every edit has been found and checked, so widgets[i] belongs to edits[i].
    // The value is stored first, then the callback, or else value_edited, is told of it. Two edits
    // of the same position both apply, and the later one wins.
    for (std::size_t i = 0; i < edits.size(); ++i) {
        WidgetItem& widget = *widgets[i];
        (*widget.value_current)[std::size_t(edits[i].position)] = edits[i].value;
        if (widget.callback) {
            widget.callback(edits[i].value, edits[i].position);
        } else {
            widget.value_edited(edits[i].value, edits[i].position);
        }
    }
}

} // namespace mirelo::cli
