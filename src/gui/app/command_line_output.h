// The command line of the windowed program before its window system is needed: whether the command
// line ends the program at once (the version, the help, a rejected option), and where the texts of such
// an end go. `mirelo --version` then works over SSH without a display. On Windows the program has no
// console of its own; see show_command_line_texts.
#pragma once

#include "app/command_line.h"

#include <QStringList>

#include <optional>

namespace mirelo {

// How the command line ends the program, decided before the window system is reached, or nothing when
// it must be decided after: `arguments` are those after the program name. The help and the version end
// the program here. A rejection is decided here only when no argument can be one of the options that
// Qt's application object takes for itself (single-dash words such as "-platform" or "-style"), which
// the full parse never sees.
std::optional<CommandLineExit> early_command_line_exit(const QString& program, const QStringList& arguments,
                                                       const QString& default_module_dir,
                                                       const QString& version, const QString& home);

// Hands the two texts to the user: standard output and standard error. On Windows, where the windowed
// program has no console, a text goes to its standard handle when that was redirected (a script capturing
// the version), else to the console of the program that started it (a command prompt), else into a
// message box.
void show_command_line_texts(const CommandLineExit& end);

} // namespace mirelo
