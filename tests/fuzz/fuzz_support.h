// What the fuzz targets share: a quiet log, so that a run measures the readers and not the log, and a
// scratch folder of the process's own for readers that take files.
#pragma once

#include "app/logging.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace mirelo::fuzz {

inline void quiet_log() {
    static const bool done = [] {
        LogFacility::instance().set_level(LOG_CRITICAL + 1);
        return true;
    }();
    (void)done;
}

inline QByteArray input(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), int(size));
}

// A folder removed when the process ends.
inline QString scratch_dir() {
    static const QTemporaryDir dir;
    return dir.path();
}

// Splits the input at a line of its own "=====" into parts: a way for one input to stand for several
// texts (files, or fields of one call).
inline QList<QByteArray> parts(const QByteArray& bytes) {
    QList<QByteArray> out;
    int from = 0;
    for (;;) {
        const int at = bytes.indexOf("\n=====\n", from);
        if (at < 0) {
            out << bytes.mid(from);
            return out;
        }
        out << bytes.mid(from, at - from);
        from = at + 7;
    }
}

} // namespace mirelo::fuzz
