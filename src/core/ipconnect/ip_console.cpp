/*
 * Two ready writers for the connection layer's lines: one sends each line to the program's log at
 * INFO, the other writes it to standard output.
 */
#include "ip_console.h"

#include "app/logging.h"

#include <cstdio>
#include <mutex>

namespace mirelo {

IpConsole log_console() {
    return [](const QString& line) {
        logging::info(QStringLiteral("{}"), line);
    };
}

IpConsole standard_output_console() {
    return [](const QString& line) {
        // One mutex for every writer made here, so no two lines are written at the same time.
        static std::mutex mutex;
        const QByteArray bytes = line.toUtf8() + '\n';
        std::lock_guard<std::mutex> lock(mutex);
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        std::fflush(stdout);
    };
}

} // namespace mirelo
