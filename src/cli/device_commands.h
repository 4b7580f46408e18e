// The commands that go through the device operations: read a device into a file, show a saved
// configuration, write a saved (and edited) configuration to a device, run a Tools menu entry.
#pragma once

#include "cli_context.h"

#include <QStringList>

#include <vector>

namespace mirelo {
class Interaction;
class ModuleFunctions;
class Menu;
class ToolItem;
} // namespace mirelo

namespace mirelo::cli {

int run_read(CliContext& context);
int run_show(CliContext& context);
int run_write(CliContext& context);
int run_tool(CliContext& context);

// Whether a write of the operations' data may go on after the serial-number check that their settings ask
// for: the device's serial number is read in a session of its own and, when it differs from the data's,
// the user is asked.
bool serial_number_accepted(ModuleFunctions& functions, Interaction& user);

// The first Tools menu entry of that label; the labels of all entries go into `labels` for the message when
// there is none.
ToolItem* tool_entry(const std::vector<Menu*>& menus, const QString& label, QStringList& labels);

} // namespace mirelo::cli
