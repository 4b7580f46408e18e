// Small helpers of the setup dialog's text rows: an edit that only lets a pattern's text be typed, and the
// filling of several edits from one stored value split at a separator.
#pragma once

#include "settings/setting_value.h"

#include <QChar>
#include <QList>

class QLineEdit;
class QObject;

namespace mirelo {

// A line edit whose validator accepts whole matches of `pattern`.
QLineEdit* make_field_edit(const char* pattern, QObject* validator_parent);

// Splits the stored text at `separator` and puts the fields into the edits in order. A value with fewer
// fields leaves the remaining edits empty; fields beyond the edits are not shown; no value shows nothing.
void fill_fields(const SettingValue& stored, QChar separator, const QList<QLineEdit*>& edits);

} // namespace mirelo
