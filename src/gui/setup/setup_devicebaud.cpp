/*
 * Shows the stored comma-separated serial parameters in four pattern-restricted edits and stores
 * them again, joined, when any edit finishes. The constructor splits the stored value into the
 * edits, sizes each edit to its field, and connects every edit to the same handler.
 */
#include "setup/setup_devicebaud.h"

#include "app/unhandled_error.h"
#include "settings/settings_keys.h"
#include "setup/setup_fields.h"
#include "window_messages.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace mirelo {

DeviceBaudLayout::DeviceBaudLayout(Setup& setup)
    : SetupRowLayout(setup, DEVICE_BAUD_KEY, SETUP_BAUD_LABEL),
      rate_(make_field_edit(SETUP_BAUD_RATE_PATTERN, this)),
      bits_(make_field_edit(SETUP_BAUD_BITS_PATTERN, this)),
      parity_(make_field_edit(SETUP_BAUD_PARITY_PATTERN, this)),
      stop_(make_field_edit(SETUP_BAUD_STOP_PATTERN, this)) {
    // The stored value is split at commas in order, one part to each of rate, bits, parity and
    // stop.
    fill_fields(copy(), QLatin1Char(','), {rate_, bits_, parity_, stop_});
    name_input(rate_, QStringLiteral("rate"));
    name_input(bits_, QStringLiteral("data bits"));
    name_input(parity_, QStringLiteral("parity"));
    name_input(stop_, QStringLiteral("stop bits"));
    auto* row = new QHBoxLayout;
    // The width of one digit in the edit's font is the unit: with a 7-pixel digit the rate edit is
    // at most 8 × 7 + 12 = 68 pixels and each other edit at most 33.
    const int digit = rate_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (QLineEdit* edit : {rate_, bits_, parity_, stop_}) {
        // Wide enough for the longest text of the field, and a little room for the frame.
        const int chars = edit == rate_ ? 8 : 3;
        edit->setMaximumWidth(chars * digit + 12);
        row->addWidget(edit);
        // guarded wraps the handler, so an exception from storing does not leave the Qt slot.
        connect(edit, &QLineEdit::editingFinished, this, [this] { guarded([&] { edited(); }); });
    }
    row->addStretch(1);
    addLayout(row);
}

void DeviceBaudLayout::set_enabled(bool enabled) {
    for (QLineEdit* edit : {rate_, bits_, parity_, stop_}) {
        edit->setEnabled(enabled);
    }
}

void DeviceBaudLayout::edited() {
    // Texts "9600", "8", "n", "1" become "9600,8,N,1"; an empty field leaves an empty part, as in
    // "9600,,N,1".
    const QString value = QStringList{rate_->text(), bits_->text(), parity_->text().toUpper(), stop_->text()}
                              .join(QLatin1Char(','));
    apply_change(value, value);
}

} // namespace mirelo
