// What the commands of the headless front end print on standard output: lines of text, and JSON
// documents for scripts. Messages for the user go to standard error through the console instead.
#pragma once

#include <QJsonDocument>
#include <QString>

namespace mirelo::cli {

// One line, UTF-8, flushed at once.
void print_out(const QString& text);
// The document indented, flushed at once.
void print_json(const QJsonDocument& document);

} // namespace mirelo::cli
