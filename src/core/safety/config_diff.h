// Two configurations compared element by element: every position of every widget, matched by group name,
// widget label (and which of the group's widgets of that label it is) and position, compared by the value
// the page shows. mirelo-cli prints the rows for `diff`; the window's comparison shows the same rows.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace mirelo {

class ModuleData;
class WidgetItem;

enum class DiffKind {
    // Both hold the element with different values (a position without a value counts as a value).
    Changed,
    // Only the first configuration holds the element (a group, widget or position the second lacks).
    OnlyInFirst,
    OnlyInSecond,
};

struct DiffRow {
    QString group;
    // The group's tab title: its label, or its name without one (from the configuration that holds it).
    QString tab;
    QString label;
    // Which of the group's widgets of that label it is (0 for the first), for labels a group holds twice.
    int occurrence = 0;
    int position = 0;
    DiffKind kind = DiffKind::Changed;
    // The two values; absent where the element holds no value or its configuration lacks it (see kind).
    std::optional<QString> first;
    std::optional<QString> second;
};

// The elements that differ: those of the first configuration in its model order, then those only the
// second holds in its order. Empty when the two hold the same values.
std::vector<DiffRow> diff_configurations(const ModuleData& first, const ModuleData& second);

// Takes the second configuration's value of every changed row into the first as an edit, as a page makes
// one (the current value, then the widget's edit operation), so that a following write of changes sends
// exactly these elements. Left as they are: rows of another kind, read-only widgets, values that a widget
// picking its value from a list (check, select, combo) does not offer and text the device link cannot
// carry. Returns the rows taken.
std::vector<DiffRow> take_second_values(ModuleData& first, const std::vector<DiffRow>& rows);

// The widget of a configuration that a row names (its group, label and which widget of that label), or
// null when the configuration has none: what a front end shows the taken values in.
WidgetItem* diff_row_widget(ModuleData& data, const DiffRow& row);

} // namespace mirelo
