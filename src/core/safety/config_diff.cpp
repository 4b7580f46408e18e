#include "safety/config_diff.h"

#include "model/module_data.h"

#include <QHash>

namespace mirelo {

namespace {

// One element of a configuration and where it stands.
struct Element {
    QString group;
    QString tab;
    QString label;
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
                const int occurrence = seen[widget->label]++;
                const ValueList& values = *widget->value_current;
                for (std::size_t p = 0; p < values.size(); ++p) {
                    Element e;
                    e.group = group->name;
                    e.tab = group->label.value_or(group->name);
                    e.label = widget->label;
                    e.position = int(p);
                    e.value = values[p];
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

} // namespace mirelo
