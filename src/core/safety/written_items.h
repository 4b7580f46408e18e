// What the review and the read-back check of a write need to line up with the write itself: the items
// behind the entries of a group's write list, and whether the link lets a command through.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace mirelo {

class ConfigItem;
class Device;
class Group;
class SimpleCommand;

// The items of the group whose write commands make up Group::get_write_cmds(..., item_filter), in that
// list's order: every item without a filter, the kept ones with it.
std::vector<ConfigItem*> write_list_items(Group& group, const std::optional<QString>& item_filter);

// Whether the engine passes over the command on this link without sending it (its link flags).
bool skipped_on_link(const SimpleCommand& command, const Device& device);

} // namespace mirelo
