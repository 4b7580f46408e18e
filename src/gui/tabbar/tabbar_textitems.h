// The text widget item: one single-line entry per element, optionally converting numbers (DIVIDE,
// MULTIPLY, OFFSET) or entering an IPv4 address (ISIPADDRESS), with its validator IP4Validator. It stores
// and announces configuration texts (the device's form).
#pragma once

#include "tabbar/tabbar_widgetitem.h"

#include <QValidator>

#include <vector>

class QLineEdit;

namespace mirelo {

// The input mask of an IPv4 entry: four octets of up to three digits, blanks for empty positions.
inline constexpr const char IP4_INPUT_MASK[] = "009.009.009.009; ";

// Accepts a dotted IPv4 address of four octets from 0 to 255; a partial one is intermediate.
class IP4Validator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    // The position is returned unchanged; there is no fix-up.
    State validate(QString& text, int& position) const override;
};

// One entry per element. An element shows red when no value was read for it or, on a converting item,
// when its value is not a number (it is then shown unconverted). Only a typed text is taken: leaving an
// entry without typing, or a refresh, changes no value (a missing one stays missing, a value the display
// shows rounded keeps its digits). A text the device link cannot carry is refused with a warning box
// and the entry shows the element's value again.
class TextItem : public WidgetBaseItem {
    Q_OBJECT
public:
    TextItem(const QString& label, ValueListPtr value_original, ValueListPtr value_current, Callback callback,
             const std::optional<QStringList>& range, const std::optional<QString>& help,
             const std::optional<QStringList>& flags, int order, QWidget* parent);

    void value_changed(int index) override;
    std::vector<QWidget*> element_controls(int index) const override;
    void show_current(int index) override;

    std::vector<QLineEdit*> text_items;

private:
    // Whether the element's value can be shown as it is meant (present, and a number when converting).
    bool is_usable(const std::optional<QString>& value) const;
};

} // namespace mirelo
