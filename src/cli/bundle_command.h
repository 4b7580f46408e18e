// The support bundle of the headless front end: what a technician sends when a device session went wrong.
#pragma once

#include "cli_context.h"

namespace mirelo::cli {

// bundle -o FILE.zip [SAVED_FILE]: the traffic of the last device session of an earlier run, this run's
// log file, the exception log, the definition files of the device of the settings, the saved file named
// (as it is) and the text about program, platform and settings.
int run_bundle(CliContext& context);

} // namespace mirelo::cli
