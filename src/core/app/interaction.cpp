#include "app/interaction.h"

#include "app/text_format.h"
#include "app/text_table.h"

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

QString FailureReport::detailed_text() const {
    TextTable table({QString::fromLatin1(FAILURE_REPORT_HEADER_COMMAND),
                     QString::fromLatin1(FAILURE_REPORT_HEADER_INDEX),
                     QString::fromLatin1(FAILURE_REPORT_HEADER_RESPONSE)});
    table.set_alignment(1, TextTable::Alignment::Right);
    for (const FailureRow& row : rows) {
        table.add_row({quoted(row.command), QString::number(row.index), quoted(row.response)});
    }
    return table.render();
}

} // namespace mirelo
