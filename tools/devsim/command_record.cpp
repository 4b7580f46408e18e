/*
 * Appends time-stamped command lines to a record file and parses such files back. The constructor
 * opens the file for appending, append writes and flushes one line per command, and the static
 * read_commands reads any record path without needing an open CommandRecord.
 */
#include "command_record.h"

#include "app/text_format.h"

#include <QDateTime>

#include <stdexcept>

namespace mirelo::devsim {

CommandRecord::CommandRecord(const QString& path) : file_(path) {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        throw std::runtime_error("cannot open the record file " + path.toStdString() + ": " +
                                 file_.errorString().toStdString());
    }
}

void CommandRecord::append(const QByteArray& command) {
    const QString line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char('\t') +
                         mirelo::quoted(command) + QLatin1Char('\n');
    file_.write(line.toUtf8());
    file_.flush(); // a test may read the record while the simulator runs
}

QStringList CommandRecord::read_commands(const QString& path) {
    QFile file(path);
    QStringList commands;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return commands;
    }
    for (const QString& line :
         QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Lines with no tab are skipped; all the text after the first tab is kept.
        const int tab = line.indexOf(QLatin1Char('\t'));
        if (tab >= 0) {
            commands.append(line.mid(tab + 1));
        }
    }
    return commands;
}

} // namespace mirelo::devsim
