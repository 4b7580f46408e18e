/*
 * Brings restored module data up to the current model by filling the fields the file lacked and
 * repairing fields stored in an older form. RestoredModuleData keeps the names of the lacking
 * fields for each record address. Filler writes a value only where a field is listed as lacking,
 * then removes it from that list. convert_old_module_data0 handles old-format files and ends by
 * calling convert_old_module_data1, which fills the fields added later; whatever is still listed
 * afterwards is reported by require_complete.
 */
#include "model/module_data_conversion.h"

#include "app/logging.h"
#include "app/text_format.h"

#include <algorithm>

namespace mirelo {

namespace {

QString text(const char* s) {
    return QString::fromUtf8(s);
}

// The array option that yields an index range, or absent for the single index 0. The decoder refuses
// ranges without a last index; the last one is still worked out in 64 bits, so no range can overflow here.
std::optional<QStringList> array_option(const IndexRange& range) {
    // The default range {0, 1, 1} maps back to no option; otherwise {2, 10, 3} gives the keyword
    // followed by "2", "9", "3".
    if (range == IndexRange{}) {
        return std::nullopt;
    }
    return QStringList{text(ARRAY_INDEXED), QString::number(range.first),
                       QString::number(qint64(range.stop) - 1), QString::number(range.step)};
}

class Filler {
public:
    explicit Filler(RestoredModuleData& restored) : restored_(restored) {}

    // Sets the field to `value` when the file lacked it.
    template <typename T, typename V> bool fill(const void* record, const char* field, T& target, V&& value) {
        // Returns false and leaves the target untouched when the file held the field, so restored
        // values are never overwritten.
        if (!restored_.lacks(record, text(field))) {
            return false;
        }
        target = std::forward<V>(value);
        restored_.mark_filled(record, text(field));
        return true;
    }
    // lacks and filled let callers work out a value by hand before marking the field filled.
    bool lacks(const void* record, const char* field) const { return restored_.lacks(record, text(field)); }
    void filled(const void* record, const char* field) { restored_.mark_filled(record, text(field)); }

private:
    RestoredModuleData& restored_;
};

void convert_old_widget(RestoredModuleData& restored, Filler& f, WidgetItem& widget) {
    // The old format stored the display values as range and the device-side values as map.
    std::swap(widget.range, widget.map);
    f.fill(&widget, "order", widget.order, WIDGET_ORDER_DEFAULT);
    f.fill(&widget, "read_array_inlined", widget.read_array_inlined, std::nullopt);
    if (f.lacks(&widget, "attr_dict")) {
        // The old dictionary is looked up by widget address, so mask_dicts must be keyed by the
        // same widget objects that are in the data.
        const auto old = restored.mask_dicts.find(&widget);
        if (old == restored.mask_dicts.end()) {
            throw InvalidSavedDataError(format(
                QStringLiteral("widget {} has neither attr_dict nor mask_dict"), quoted(widget.label)));
        }
        AttrDict attributes = old->second;
        const QString old_key = QStringLiteral("attribute");
        // The old key "attribute" is renamed to WIDGET_ATTR_MASK and keeps its value; other
        // entries are copied unchanged.
        if (attributes.contains(old_key)) {
            attributes.insert(text(WIDGET_ATTR_MASK), attributes.take(old_key));
        }
        widget.attr_dict = attributes;
        f.filled(&widget, "attr_dict");
    }
}

void convert_old_item(RestoredModuleData& restored, Filler& f, ConfigItem& item) {
    if (f.lacks(&item, "read_array_indexed")) {
        item.read_array_indexed = array_option(item.read_cmd.array);
        f.filled(&item, "read_array_indexed");
        // The inlined form is cleared and marked filled together with the indexed one; mark_filled
        // does nothing for a field the file held.
        item.read_array_inlined.reset();
        f.filled(&item, "read_array_inlined");
    }
    // The write form is derived only when the file held _write_cmd; an item without a write
    // command gets an absent option.
    if (f.lacks(&item, "write_array_indexed") && !f.lacks(&item, "_write_cmd")) {
        item.write_array_indexed =
            item._write_cmd ? array_option(item._write_cmd->array) : std::optional<QStringList>();
        f.filled(&item, "write_array_indexed");
    }
    for (const auto& widget : item.widgets) {
        convert_old_widget(restored, f, *widget);
    }
}

void fill_calibration_flag(Filler& f, SimpleCommand& cmd) {
    f.fill(&cmd, "is_calibration_item", cmd.is_calibration_item, false);
}

// Commands outside the items never read the calibration flag; files that predate it lack it there too.
void fill_calibration_flags(Filler& f, ModuleData& data) {
    for (auto* list : {&data.reset_cmds, &data.device_variant_cmds, &data.setup_read_on_cmds,
                       &data.setup_read_off_cmds, &data.setup_write_on_cmds, &data.setup_write_off_cmds,
                       &data.setup_tcpip_on_cmds, &data.setup_tcpip_off_cmds, &data.device_sn_cmds}) {
        for (SimpleCommand& cmd : *list) {
            fill_calibration_flag(f, cmd);
        }
    }
    for (const auto& group : data.groups) {
        f.fill(group.get(), "is_calibration_group", group->is_calibration_group, false);
        for (const auto& item : group->config_items) {
            fill_calibration_flag(f, item->read_cmd);
            if (item->_write_cmd) {
                fill_calibration_flag(f, *item->_write_cmd);
            }
        }
    }
    for (const auto& menu : data.menus) {
        for (const auto& tool : menu->tool_items) {
            fill_calibration_flag(f, tool->cmd);
        }
    }
}

void fill_serial_number_commands(Filler& f, ModuleData& data) {
    // Only files lacking device_sn_cmds are converted; restored serial-number commands stay as
    // they are.
    if (!f.lacks(&data, "device_sn_cmds")) {
        return;
    }
    if (data.device_variant_cmds.empty()) {
        throw InvalidSavedDataError(
            QStringLiteral("no variant command to make the serial-number command from"));
    }
    // The pattern is set on every variant command before the first is passed to add_sn_command, so
    // that command already carries it.
    data.device_sn_cmds.clear();
    for (SimpleCommand& cmd : data.device_variant_cmds) {
        cmd.variant_sn_re = text(CONVERTED_VARIANT_SN_RE);
    }
    data.add_sn_command(data.device_variant_cmds.front());
    f.filled(&data, "device_sn_cmds");
}

const WidgetItem* first_serial_number_widget(const ModuleData& data) {
    const QString label = text(SERIAL_NUMBER_LABEL);
    // Walks groups, items and widgets in order and returns the first exact label match; widgets of
    // tool items are not searched.
    for (const auto& group : data.groups) {
        for (const auto& item : group->config_items) {
            for (const auto& widget : item->widgets) {
                if (widget->label == label) {
                    return widget.get();
                }
            }
        }
    }
    return nullptr;
}

void fill_serial_number(Filler& f, ModuleData& data) {
    if (!f.lacks(&data, "device_sn")) {
        return;
    }
    const WidgetItem* widget = first_serial_number_widget(data);
    // Only the first current value is used, and only when it is present.
    if (widget && !widget->value_current->empty() && widget->value_current->front()) {
        data.device_sn = *widget->value_current->front();
    } else {
        // Without a number the check before a write must not match any device.
        data.device_sn = text(INVALID_SN);
        logging::warning(QStringLiteral("restored data holds no serial number; using {}"), data.device_sn);
    }
    f.filled(&data, "device_sn");
}

} // namespace

RestoredModuleData::RestoredModuleData() = default;
RestoredModuleData::RestoredModuleData(RestoredModuleData&&) noexcept = default;
RestoredModuleData& RestoredModuleData::operator=(RestoredModuleData&&) noexcept = default;
RestoredModuleData::~RestoredModuleData() = default;

bool RestoredModuleData::lacks(const void* record, const QString& field) const {
    // A record with no entry lacks nothing.
    const auto it = missing_.find(record);
    return it != missing_.end() && it->second.fields.contains(field);
}

void RestoredModuleData::mark_missing(const void* record, const QString& path, const QString& field) {
    Lacking& lacking = missing_[record];
    // Each call overwrites the path, so the last path given for a record is the one reported; a
    // field listed twice is kept once.
    lacking.path = path;
    if (!lacking.fields.contains(field)) {
        lacking.fields << field;
    }
}

void RestoredModuleData::mark_filled(const void* record, const QString& field) {
    const auto it = missing_.find(record);
    if (it == missing_.end()) {
        return;
    }
    it->second.fields.removeAll(field);
    // Records left with no lacking fields are erased, so missing_ holds only records that still
    // lack something.
    if (it->second.fields.isEmpty()) {
        missing_.erase(it);
    }
}

QStringList RestoredModuleData::missing_fields() const {
    QStringList names;
    for (const auto& [record, lacking] : missing_) {
        for (const QString& field : lacking.fields) {
            // A record with an empty path reports the bare field name; otherwise the path is
            // prefixed, as in "groups[0].flags".
            names << (lacking.path.isEmpty() ? field : lacking.path + QLatin1Char('.') + field);
        }
    }
    // Sorted because missing_ is an unordered map whose iteration order is not fixed.
    names.sort();
    return names;
}

void RestoredModuleData::require_complete() const {
    const QStringList names = missing_fields();
    if (!names.isEmpty()) {
        throw InvalidSavedDataError(
            format(QStringLiteral("fields missing: {}"), names.join(QLatin1String(", "))));
    }
}

RestoredModuleData& convert_old_module_data0(RestoredModuleData& restored) {
    if (!restored.data) {
        throw InvalidSavedDataError(QStringLiteral("no module data to convert"));
    }
    Filler f(restored);
    for (const auto& group : restored.data->groups) {
        // Groups of old files get an empty flag list and false for only_at_home where they lack
        // them.
        f.fill(group.get(), "flags", group->flags, QStringList());
        f.fill(group.get(), "only_at_home", group->only_at_home, false);
        for (const auto& item : group->config_items) {
            convert_old_item(restored, f, *item);
        }
    }
    // Ends with the current-format conversion, so old files receive every later field as well.
    return convert_old_module_data1(restored);
}

RestoredModuleData& convert_old_module_data1(RestoredModuleData& restored) {
    if (!restored.data) {
        throw InvalidSavedDataError(QStringLiteral("no module data to convert"));
    }
    ModuleData& data = *restored.data;
    Filler f(restored);
    // menus is filled first because the tool loop and fill_calibration_flags below walk
    // data.menus.
    f.fill(&data, "menus", data.menus, std::vector<std::unique_ptr<Menu>>());
    f.fill(&data, "is_running_dev_cmds", data.is_running_dev_cmds, false);
    fill_serial_number_commands(f, data);
    f.fill(&data, "tool_version", data.tool_version, std::nullopt);
    f.fill(&data, "tool_hash", data.tool_hash, std::nullopt);
    // Tool commands of earlier files ask nothing before they run.
    for (const auto& menu : data.menus) {
        for (const auto& tool : menu->tool_items) {
            f.fill(tool.get(), "confirm", tool->confirm, std::nullopt);
        }
    }
    fill_calibration_flags(f, data);
    // device_sn is filled last, from the first widget labelled SERIAL_NUMBER_LABEL, or INVALID_SN
    // when there is none.
    fill_serial_number(f, data);
    // Returns the same object so the conversions can be chained.
    return restored;
}

} // namespace mirelo
