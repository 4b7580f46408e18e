/*
 * Lines the review and the read-back up with the write. One function lists the items behind a
 * group's write list, keeping only those the filter passes. The other tells whether a command's
 * link flags keep it off a serial or TCP/IP link.
 */
#include "safety/written_items.h"

#include "device/device.h"
#include "model/module_data_command.h"
#include "model/module_items.h"
#include "model/module_messages.h"

namespace mirelo {

std::vector<ConfigItem*> write_list_items(Group& group, const std::optional<QString>& item_filter) {
    std::vector<ConfigItem*> items;
    const bool filtered = item_filter.has_value();
    // The calibration keyword is searched among the separator-split filter words and passed to
    // Group::filter_item for each item.
    const bool ici = filtered && has_keyword(item_filter->split(QString::fromUtf8(LIST_SEPARATOR)),
                                             FILTER_ISCALIBRATIONITEM);
    for (const auto& item : group.config_items) {
        if (!filtered || Group::filter_item(*item, ici)) {
            items.push_back(item.get());
        }
    }
    return items;
}

bool skipped_on_link(const SimpleCommand& command, const Device& device) {
    // On a serial link, a command marked not for serial or only for TCP/IP is skipped; TCP/IP
    // mirrors this.
    if (device.is_serial() && (command.not_on_serial || command.only_on_tcpip)) {
        return true;
    }
    return device.is_tcpip() && (command.not_on_tcpip || command.only_on_serial);
}

} // namespace mirelo
