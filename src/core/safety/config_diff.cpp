/*
 * Compares two configurations by flattening each into elements, one per value position of every
 * widget, each keyed by group name, label, occurrence and position. The diff indexes the second
 * configuration's keys in a hash and walks the first in model order, pairing elements by key and
 * marking the pairs. It then adds the second configuration's unpaired elements. Taking values back
 * looks up each row's widget in the first configuration, counting same-label widgets the way the
 * flattening does, so a row always finds the widget it was built from.
 */
#include "safety/config_diff.h"

#include "model/module_data.h"
#include "model/module_messages.h"

#include <QHash>

namespace mirelo {

namespace {

// One element of a configuration and where it stands.
struct Element {
    QString group;
    QString tab;
    QString label;
    int occurrence = 0;
    int position = 0;
    std::optional<QString> value;
    QString key;
};

// Every element in model order. A label that a group holds more than once is told apart by its count.
std::vector<Element> elements_of(const ModuleData& data) {
    std::vector<Element> elements;
    for (const auto& group : data.get_groups()) {
        QHash<QString, int> seen;
        for (const auto& item : group->config_items) {
            for (const auto& widget : item->widgets) {
                // The count before the increment: the first widget labelled "Gain" in a group gets
                // 0, the second gets 1; the count starts again in every group.
                const int occurrence = seen[widget->label]++;
                const ValueList& values = *widget->value_current;
                for (std::size_t p = 0; p < values.size(); ++p) {
                    Element e;
                    e.group = group->name;
                    e.tab = group->label.value_or(group->name);
                    e.label = widget->label;
                    e.occurrence = occurrence;
                    e.position = int(p);
                    e.value = values[p];
                    // The separator between the parts keeps group "ab" with label "c" apart from
                    // group "a" with label "bc".
                    e.key = group->name + QChar(0x1f) + widget->label + QChar(0x1f) +
                            QString::number(occurrence) + QChar(0x1f) + QString::number(p);
                    elements.push_back(std::move(e));
                }
            }
        }
    }
    return elements;
}

DiffRow row_of(const Element& e, DiffKind kind) {
    DiffRow row;
    row.group = e.group;
    row.tab = e.tab;
    row.label = e.label;
    row.occurrence = e.occurrence;
    row.position = e.position;
    row.kind = kind;
    return row;
}

} // namespace

std::vector<DiffRow> diff_configurations(const ModuleData& first, const ModuleData& second) {
    const std::vector<Element> a = elements_of(first);
    const std::vector<Element> b = elements_of(second);
    QHash<QString, std::size_t> in_second;
    in_second.reserve(int(b.size()));
    for (std::size_t i = 0; i < b.size(); ++i) {
        in_second.insert(b[i].key, i);
    }
    // Marks elements of the second that the first paired with, so the last loop reports only the
    // rest, as OnlyInSecond and in the second's own order.
    std::vector<bool> matched(b.size(), false);
    std::vector<DiffRow> rows;
    for (const Element& e : a) {
        const auto found = in_second.constFind(e.key);
        if (found == in_second.constEnd()) {
            DiffRow row = row_of(e, DiffKind::OnlyInFirst);
            row.first = e.value;
            rows.push_back(std::move(row));
            continue;
        }
        matched[*found] = true;
        const Element& other = b[*found];
        // Optionals compare presence too: a value against no value is a change, while two
        // positions that both lack a value are equal.
        if (e.value != other.value) {
            DiffRow row = row_of(e, DiffKind::Changed);
            row.first = e.value;
            row.second = other.value;
            rows.push_back(std::move(row));
        }
    }
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (!matched[i]) {
            DiffRow row = row_of(b[i], DiffKind::OnlyInSecond);
            row.second = b[i].value;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

namespace {

// The widget a row names in a configuration, with whether its item can be written; null when it has none.
WidgetItem* widget_of(ModuleData& data, const DiffRow& row, bool& writable) {
    for (const auto& group : data.get_groups()) {
        if (group->name != row.group) {
            continue;
        }
        int seen = 0;
        for (const auto& item : group->config_items) {
            for (const auto& widget : item->widgets) {
                // seen grows only on widgets of the row's label, so the n-th such widget is the
                // one elements_of gave occurrence n.
                if (widget->label == row.label && seen++ == row.occurrence) {
                    // An item is writable only when it is not read-only and has a write command.
                    writable = !item->readonly && item->_write_cmd.has_value();
                    return widget.get();
                }
            }
        }
    }
    return nullptr;
}

} // namespace

WidgetItem* diff_row_widget(ModuleData& data, const DiffRow& row) {
    bool writable = false;
    return widget_of(data, row, writable);
}

std::vector<DiffRow> take_second_values(ModuleData& first, const std::vector<DiffRow>& rows) {
    std::vector<DiffRow> taken;
    for (const DiffRow& row : rows) {
        // Rows without a second value have nothing to take.
        if (row.kind != DiffKind::Changed || !row.second) {
            continue;
        }
        bool writable = false;
        WidgetItem* widget = widget_of(first, row, writable);
        // The bounds check keeps the index at the assignment below inside the widget's value list.
        if (widget == nullptr || !writable || widget->readonly || !widget->callback || row.position < 0 ||
            std::size_t(row.position) >= widget->value_current->size()) {
            continue;
        }
        // A map, when present, is the list of offered values; otherwise the range is.
        const std::optional<QStringList>& offered = widget->map ? widget->map : widget->range;
        if ((widget->picks_from_list() && offered && !offered->contains(*row.second)) ||
            WidgetItem::refused_edit(*row.second)) {
            continue;
        }
        (*widget->value_current)[std::size_t(row.position)] = row.second;
        widget->callback(row.second, row.position);
        taken.push_back(row);
    }
    return taken;
}

} // namespace mirelo
