// The module-data dump: with the log at PICKLE level (or when asked to show it) the whole module data is
// printed as an indented tree to standard output, and its fields are written as PICKLE records, so two
// runs can be compared line by line.
#pragma once

#include <QString>

#include <optional>

class QTextStream;

namespace mirelo {

class ModuleData;

// Deepest nesting the readable rendering shows; deeper records are summarised as "...".
inline constexpr int DUMP_MAX_DEPTH = 7;

void log_pickle_data(const ModuleData* data, const std::optional<QString>& header = std::nullopt,
                     bool force_show = false);

// The readable rendering alone, written to `out` (log_pickle_data sends it to standard output).
void render_module_data(const ModuleData& data, QTextStream& out, int max_depth = DUMP_MAX_DEPTH);

} // namespace mirelo
