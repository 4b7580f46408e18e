// The widgets of a configuration as rows (group, label, position, values) and the edits of the write
// command, "GROUP/LABEL[POSITION]=VALUE" with display values, checked against what each widget offers
// before any of them is applied.
#pragma once

#include "model/module_data.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace mirelo::cli {

// One widget position of a configuration.
struct WidgetRow {
    QString group;
    QString label;
    int position = 0;
    std::optional<QString> value;
    std::optional<QString> device_value;
};

// Every position of every widget, groups and widgets in model order.
std::vector<WidgetRow> widget_rows(const ModuleData& module);

struct WidgetEdit {
    QString group;
    QString label;
    int position = 0;
    QString value;
};

// Parses a SPEC; throws ValueError with the reason for a malformed one.
WidgetEdit parse_edit(const QString& spec);

// Checks every edit against the module and, only when all are valid, applies them as a page would (the
// current value, then the widget's edit operation). Throws ValueError naming the first invalid edit.
void apply_edits(ModuleData& module, const std::vector<WidgetEdit>& edits);

} // namespace mirelo::cli
