// Helpers every test may use: where the fixtures are, a scratch folder of the test's own, and a capture
// of the log lines written while it lives.
#pragma once

#include "app/logging.h"

#include <QString>
#include <QStringList>

namespace mirelo::test {

// The source tree's tests/fixtures/<relative>.
QString fixture_path(const QString& relative);
// The source tree's <relative> (for example "modules").
QString source_path(const QString& relative);
// A folder that belongs to this test run only (removed after it).
QString scratch_dir();

// Collects every log line at or above `level` while it lives; restores level, format and filters after.
class LogCapture {
public:
    explicit LogCapture(int level = LOG_NOTSET + 1);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    // The lines without their leading "<ms>:" time.
    QStringList messages() const;
    bool contains(const QString& text) const;
    void clear();

private:
    int sink_id_ = 0;
    int saved_level_ = 0;
    struct Shared;
    Shared* shared_;
};

} // namespace mirelo::test
