// The gateway discovery without windows: list the gateways that answer a broadcast discover request, and
// show one gateway's network settings, over the same link and packets as the Discover window.
#pragma once

#include "cli_context.h"

namespace mirelo::cli {

int run_discover(CliContext& context);
int run_gateway(CliContext& context);

} // namespace mirelo::cli
