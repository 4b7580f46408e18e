/*
 * Resolves paths against the source tree named by MIRELO_SOURCE_DIR, makes a scratch folder, and
 * captures log lines. LogCapture sets the global log level and adds a sink when it is built,
 * collects lines from any thread into a list guarded by a mutex, and removes the sink and restores
 * the saved level when it is destroyed.
 */
#include "support/test_support.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QtTest>

namespace mirelo::test {

QString source_path(const QString& relative) {
    const QByteArray root = qgetenv("MIRELO_SOURCE_DIR");
    if (root.isEmpty()) {
        // qFatal aborts the run, so no test ever resolves a path against an unknown root.
        qFatal("MIRELO_SOURCE_DIR is not set: run the tests through ctest");
    }
    return QDir(QString::fromLocal8Bit(root)).filePath(relative);
}

QString fixture_path(const QString& relative) {
    return source_path(QStringLiteral("tests/fixtures/") + relative);
}

QString scratch_dir() {
    const QByteArray scratch = qgetenv("MIRELO_TEST_SCRATCH");
    // With MIRELO_TEST_SCRATCH set the folder is its "work" subfolder; without it every call gives
    // the same folder under the system temp path.
    const QString dir = scratch.isEmpty() ? QDir::tempPath() + QStringLiteral("/mirelo-test-scratch")
                                          : QString::fromLocal8Bit(scratch) + QStringLiteral("/work");
    QDir().mkpath(dir);
    return dir;
}

struct LogCapture::Shared {
    QMutex mutex;
    QStringList lines;
};

LogCapture::LogCapture(int level) : shared_(new Shared) {
    LogFacility& log = LogFacility::instance();
    saved_level_ = log.level();
    log.set_level(level);
    // The sink captures this raw pointer rather than this, and writes into the Shared block under
    // its mutex.
    Shared* shared = shared_;
    sink_id_ = log.add_sink([shared](const QString& line) {
        QMutexLocker lock(&shared->mutex);
        shared->lines << line;
    });
}

LogCapture::~LogCapture() {
    LogFacility& log = LogFacility::instance();
    // The sink is removed before shared_ is deleted, because the sink's lambda writes into that
    // block.
    log.remove_sink(sink_id_);
    log.set_level(saved_level_);
    delete shared_;
}

QStringList LogCapture::lines() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->lines;
}

QStringList LogCapture::messages() const {
    static const QRegularExpression time_prefix(QStringLiteral("^\\d+:"));
    QStringList out;
    // Each line is copied, so remove() strips only the leading digits and colon of the copy; e.g.
    // "1534:started" gives "started".
    for (QString line : lines()) {
        out << line.remove(time_prefix);
    }
    return out;
}

bool LogCapture::contains(const QString& text) const {
    for (const QString& line : lines()) {
        if (line.contains(text)) {
            return true;
        }
    }
    return false;
}

void LogCapture::clear() {
    QMutexLocker lock(&shared_->mutex);
    shared_->lines.clear();
}

} // namespace mirelo::test
