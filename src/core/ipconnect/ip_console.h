// Where the connection layer writes its diagnostic lines ("[ipconnect]..."). The program's log by default,
// so that a terminal stays free of them; standard output for whoever asks for it, and a connection takes
// any other writer, so that a caller or a test can collect the lines instead.
#pragma once

#include <QString>

#include <functional>

namespace mirelo {

// Receives one line without its line end. It is called from the owner's thread and from the receiver's
// thread, so a writer must be safe to call from both.
using IpConsole = std::function<void(const QString& line)>;

// Writes each line to the program's log at the INFO level (the log takes lines from any thread).
IpConsole log_console();

// Writes each line whole to standard output and flushes it, so lines of two threads never mix.
IpConsole standard_output_console();

} // namespace mirelo
