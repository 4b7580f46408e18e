// `mirelo-cli fleet`: reads, writes, runs a tool on or compares many devices at once, from a list file or
// from the gateways a discovery finds, and reports one line per device.
#pragma once

#include "cli_context.h"

namespace mirelo::cli {

int run_fleet(CliContext& context);

} // namespace mirelo::cli
