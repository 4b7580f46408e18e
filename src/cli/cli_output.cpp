/*
 * Writes command results to standard output as UTF-8 and flushes after every call, so scripts
 * reading a pipe see each result at once.
 */
#include "cli_output.h"

#include <cstdio>

namespace mirelo::cli {

void print_out(const QString& text) {
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void print_json(const QJsonDocument& document) {
    std::fputs(document.toJson(QJsonDocument::Indented).constData(), stdout);
    std::fflush(stdout);
}

} // namespace mirelo::cli
