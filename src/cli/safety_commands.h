// The commands of the safety net that need no write: the list of automatic back-ups, and the comparison
// of two configurations (saved files, back-ups or the device read now).
#pragma once

#include "cli_context.h"

namespace mirelo::cli {

int run_backups(CliContext& context);
int run_diff(CliContext& context);

} // namespace mirelo::cli
