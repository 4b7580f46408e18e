/*
 * Builds the three texts of one failure-report box: a headline filled with the report's operation
 * and group name, a fixed hint, and a plain-text table of the failed rows laid out by TextTable.
 * The table gains the two comparison columns only when at least one row came from a read-back
 * check.
 */
#include "app/interaction.h"

#include "app/text_format.h"
#include "app/text_table.h"

#include <algorithm>

namespace mirelo {

ProgressBox::~ProgressBox() = default;

Interaction::~Interaction() = default;

QString FailureReport::text() const {
    return format(QString::fromLatin1(FAILURE_REPORT_TEXT), operation, group_name,
                  QString(FAILURE_REPORT_PADDING, QLatin1Char(' ')));
}

QString FailureReport::informative_text() const {
    return QString::fromLatin1(FAILURE_REPORT_INFORMATIVE_TEXT);
}

namespace {

// A present value is shown quoted and an absent one as a bare None, so an empty string that was
// written ('') stays distinct from no value found.
QString compared_value(const std::optional<QString>& value) {
    return value ? quoted(*value) : QStringLiteral("None");
}

} // namespace

QString FailureReport::detailed_text() const {
    QStringList headers{QString::fromLatin1(FAILURE_REPORT_HEADER_COMMAND),
                        QString::fromLatin1(FAILURE_REPORT_HEADER_INDEX),
                        QString::fromLatin1(FAILURE_REPORT_HEADER_RESPONSE)};
    const bool compared =
        std::any_of(rows.begin(), rows.end(), [](const FailureRow& row) { return row.compared; });
    if (compared) {
        headers << QString::fromLatin1(FAILURE_REPORT_HEADER_WRITTEN)
                << QString::fromLatin1(FAILURE_REPORT_HEADER_READ_BACK);
    }
    TextTable table(headers);
    // Column 1 holds the index; right alignment lines its numbers up.
    table.set_alignment(1, TextTable::Alignment::Right);
    for (const FailureRow& row : rows) {
        QStringList cells{quoted(row.command), QString::number(row.index), quoted(row.response)};
        if (row.compared) {
            cells << compared_value(row.written) << compared_value(row.read_back);
        }
        table.add_row(cells);
    }
    return table.render();
}

} // namespace mirelo
