/*
 * Lists every element a write would send, without sending anything. review_write keeps the groups
 * ModuleData::should_write keeps, then pairs each group's write commands with the items from
 * write_list_items by index. For each data pair, fill_cmd builds the command text, and add_rows
 * turns it into one row per widget and position. Rows with changed values are moved ahead of the
 * rest. The ModuleFunctions overload fills the options from the settings, the at-home flag and the
 * data origin. OfflineLink gives the Device only its link kind.
 */
#include "safety/write_review.h"

#include "app/errors.h"
#include "model/module_data.h"
#include "safety/safety_messages.h"
#include "safety/written_items.h"
#include "settings/settings.h"

#include <algorithm>

namespace mirelo {

namespace {

// A link that only says which kind it is: the visibility rules of the model ask no more of a device, and
// a review must never send anything.
class OfflineLink : public DeviceLink {
public:
    void write(const QString&) override { throw AttributeError(QStringLiteral("a review sends nothing")); }
    QByteArray read() override { return {}; }
    void close() override {}
};

// Positions outside 0 to size-1 give no value, which the front ends show as "(none)". For example,
// position 3 of a list of three values gives none.
std::optional<QString> at(const ValueList& values, int position) {
    if (position < 0 || std::size_t(position) >= values.size()) {
        return std::nullopt;
    }
    return values[std::size_t(position)];
}

// The positions and widgets one data pair of an item carries: an inlined item sends its first widget
// whole, an indexed one every widget at the pair's position.
void add_rows(std::vector<ReviewRow>& rows, const Group& group, const ConfigItem& item, int position,
              const QString& command, bool read_known) {
    // Both values are optional, so a position with no value as read but a value now counts as
    // changed. The read value comes from value_original even when read_known is false.
    const auto add = [&](const WidgetItem& widget, int p) {
        ReviewRow row;
        row.group = group.name;
        row.tab = group.label.value_or(group.name);
        row.label = widget.label;
        row.position = p;
        row.read_known = read_known;
        row.read_value = at(*widget.value_original, p);
        row.value = at(*widget.value_current, p);
        row.device_value = at(widget.mapped_value, p);
        row.command = command;
        row.changed = row.value != row.read_value;
        rows.push_back(std::move(row));
    };
    // The pair's position is ignored here. An inlined item with four current values gives four
    // rows, positions 0 to 3, for each pair it sends.
    if (item.read_array_inlined) {
        const WidgetItem& widget = *item.widgets.front();
        for (std::size_t p = 0; p < widget.value_current->size(); ++p) {
            add(widget, int(p));
        }
        return;
    }
    for (const auto& widget : item.widgets) {
        add(*widget, position);
    }
}

} // namespace

std::vector<ReviewRow> review_write(ModuleData& data, const WriteReviewOptions& options) {
    // A Device exists only when a link kind is given. Without one the pointer stays null, and
    // skipped_on_link is not consulted.
    std::optional<Device> offline;
    if (options.link) {
        offline.emplace(std::make_unique<OfflineLink>(), *options.link);
    }
    const Device* device = offline ? &*offline : nullptr;
    const std::optional<QString> group_filter =
        options.filter ? std::optional<QString>(options.filter->group_filter) : std::nullopt;
    const std::optional<QString> item_filter =
        options.filter ? std::optional<QString>(options.filter->item_filter) : std::nullopt;
    // As the write decides: a write of everything never writes the groups shown only at home.
    const bool write_at_home = options.at_home && !options.write_all;

    std::vector<ReviewRow> rows;
    for (const auto& group : data.get_groups()) {
        if (!ModuleData::should_write(*group, device, write_at_home, group_filter)) {
            continue;
        }
        const std::vector<SimpleCommand*> cmds = group->get_write_cmds(options.write_all, item_filter);
        const std::vector<ConfigItem*> items = write_list_items(*group, item_filter);
        // The commands and items come from the same item filter and are read side by side by
        // index. The loop stops at the shorter list.
        for (std::size_t i = 0; i < cmds.size() && i < items.size(); ++i) {
            const SimpleCommand* cmd = cmds[i];
            // Entries with no command or no data are passed over, and with a link so are commands
            // its flags exclude.
            if (cmd == nullptr || !cmd->data || (device != nullptr && skipped_on_link(*cmd, *device))) {
                continue;
            }
            const qint64 count = cmd->array.count();
            for (const auto& [position, text] : *cmd->data) {
                // Positions outside the command's array are dropped. With a count of 4, positions
                // 4 and -1 give no row.
                if (position < 0 || position >= count) {
                    continue;
                }
                const QString command = ModuleData::fill_cmd(cmd->cmd, cmd->array.at(position), text);
                // An empty text is never sent.
                if (!command.isEmpty()) {
                    add_rows(rows, *group, *items[i], position, command, options.values_from_device);
                }
            }
        }
    }
    // Stable, so the changed rows and the unchanged rows each keep model order.
    std::stable_partition(rows.begin(), rows.end(), [](const ReviewRow& row) { return row.changed; });
    return rows;
}

std::vector<ReviewRow> review_write(ModuleFunctions& functions, bool write_all,
                                    const std::optional<OperationFilter>& filter) {
    WriteReviewOptions options;
    options.write_all = write_all;
    options.filter = filter;
    // A SERIAL interface setting gives Serial; any other value, including no value, gives TcpIp.
    options.link = functions.settings.get_setting(QString::fromLatin1(DEVICE_INTERFACE_KEY)) ==
                           SettingValue(DeviceInterface::SERIAL)
                       ? LinkKind::Serial
                       : LinkKind::TcpIp;
    options.at_home = functions.at_home;
    // False after a restore from a file, so every row's read cell then shows "-".
    options.values_from_device = functions.data_origin() == DataOrigin::Device;
    return review_write(*functions.module(), options);
}

QString review_read_text(const ReviewRow& row) {
    return row.read_known ? review_value_text(row.read_value) : QString::fromUtf8(REVIEW_NOT_READ);
}

QString review_value_text(const std::optional<QString>& value) {
    return value ? *value : QString::fromUtf8(REVIEW_NO_VALUE);
}

} // namespace mirelo
