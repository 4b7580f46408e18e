// The configurations a command names on its command line: a saved file, or an automatic back-up by the id
// the `backups` command lists ("ID", or "DEVICE/ID" where two devices have one of that id). A file of that
// name comes first.
#pragma once

#include "cli_context.h"

#include "operations/module_functions.h"

#include <QString>

namespace mirelo::cli {

// The path of the file `operand` names. Throws CommandExit (usage) for a name that is neither a file nor
// one back-up.
QString configuration_file(CliContext& context, const QString& operand);

// Restores the configuration `operand` names into the context's operations (".mrl" in the old format).
// Throws CommandExit: usage for a name that names nothing, failed for a file that cannot be restored.
ReadResult restore_configuration(CliContext& context, const QString& operand);

} // namespace mirelo::cli
