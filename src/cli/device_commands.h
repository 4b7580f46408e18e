// The commands that go through the device operations: read a device into a file, show a saved
// configuration, write a saved (and edited) configuration to a device, run a Tools menu entry.
#pragma once

#include "cli_context.h"

namespace mirelo::cli {

int run_read(CliContext& context);
int run_show(CliContext& context);
int run_write(CliContext& context);
int run_tool(CliContext& context);

} // namespace mirelo::cli
