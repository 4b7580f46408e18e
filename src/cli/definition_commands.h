// The commands that work on the definition files alone, without a device: the device list, the check of
// every device's definitions and the module of one device variant as JSON.
#pragma once

#include "cli_context.h"

namespace mirelo::cli {

int run_devices(CliContext& context);
int run_check(CliContext& context);
int run_inspect(CliContext& context);

} // namespace mirelo::cli
