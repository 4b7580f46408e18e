/*
 * Builds validated line edits for the setup dialog's text rows, and spreads one stored value over
 * several edits.
 */
#include "setup/setup_fields.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace mirelo {

QLineEdit* make_field_edit(const char* pattern, QObject* validator_parent) {
    auto* edit = new QLineEdit;
    // The validator's parent is validator_parent, not the edit.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(pattern)), validator_parent));
    return edit;
}

void fill_fields(const SettingValue& stored, QChar separator, const QList<QLineEdit*>& edits) {
    const std::optional<QString> text = stored.text();
    if (!text) {
        return;
    }
    const QStringList fields = text->split(separator);
    // Stops at the shorter list: with three edits and the stored text "a,b", two edits are set and
    // the third is not touched.
    for (int i = 0; i < edits.size() && i < fields.size(); ++i) {
        edits[i]->setText(fields[i]);
    }
}

} // namespace mirelo
