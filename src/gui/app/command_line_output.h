// The command line of the windowed program before any window exists: the arguments as the system gave
// them, and where the texts of a command line that ends the program at once (the version, the help, a
// rejected option) go. Nothing here needs a window system, so `mirelo --version` works over SSH without a
// display. On Windows the program has no console of its own; see show_command_line_texts.
#pragma once

#include "app/command_line.h"

#include <QStringList>

namespace mirelo {

// The program's arguments, the program name first, decoded as Qt's application object decodes them (on
// Windows from the wide command line, elsewhere from the local 8-bit encoding).
QStringList program_arguments(int argc, char** argv);

// The arguments after the program name as the command line is parsed, without an application object:
// with the development-build defaults, and `default_module_dir` standing in where --module-dir is absent.
// Returns how the program ends when the command line ends it (version, help, rejected), else nothing.
std::optional<CommandLineExit> command_line_exit(const QStringList& arguments, const QString& version,
                                                 const QString& home, const QString& default_module_dir);

// Hands the two texts to the user: standard output and standard error. On Windows, where the windowed
// program has no console, a text goes to its standard handle when that was redirected (a script capturing
// the version), else to the console of the program that started it (a command prompt), else into a
// message box.
void show_command_line_texts(const CommandLineExit& end);

} // namespace mirelo
