// The record of every command a simulated device received: one line per command, a local time stamp with
// milliseconds, a tab and the command in its quoted form (for example 'ATI\r'), so tests can check the
// exact command sequence a program sent.
#pragma once

#include <QFile>
#include <QString>

namespace mirelo::devsim {

class CommandRecord {
public:
    // Appends to the file; throws std::runtime_error when it cannot be opened.
    explicit CommandRecord(const QString& path);

    void append(const QByteArray& command);

    // The quoted command texts of a record file, in order (the time stamps left out).
    static QStringList read_commands(const QString& path);

private:
    QFile file_;
};

} // namespace mirelo::devsim
