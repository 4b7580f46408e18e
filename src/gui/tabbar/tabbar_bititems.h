// The bit-field widget items: a field of BITCOUNT bits from bit BITOFFSET of a register value that the
// device reports as a decimal (DECBITS, DecimalBitsItem) or hexadecimal (HEXBITS, HexBitsItem) number,
// shown as one on/off toggle per bit. An edit rewrites only the field's bits and keeps every other bit
// of the register value as read.
#pragma once

#include "tabbar/tabbar_widgetitem.h"

#include <QtGlobal>

#include <utility>
#include <vector>

class QAbstractButton;
class QButtonGroup;

namespace mirelo {

// Widths above this cannot be held in a register value.
inline constexpr int BITS_REGISTER_WIDTH = 64;

// An element whose value is missing or not a whole number in the item's base shows its toggles in the
// error look and disabled: the field cannot be derived from it, so nothing may be written from it. A
// toggle beyond the field's width (more display texts than BITCOUNT) is disabled too, so no edit can
// reach a bit outside the field.
class BitsItem : public WidgetBaseItem {
    Q_OBJECT
public:
    // Throws ModuleConfigError when BITCOUNT or BITOFFSET is missing or malformed, or the field does not
    // fit a register value.
    BitsItem(bool is_decimal, const QString& label, ValueListPtr value_original, ValueListPtr value_current,
             Callback callback, const std::optional<QStringList>& range, const std::optional<QString>& help,
             const std::optional<QStringList>& flags, QWidget* parent);

    // (off text, on text) of each display text: split at ";", a text without one shows in both states.
    static std::vector<std::pair<QString, QString>> set_range_labels(const QStringList& range);
    // Derives the field values from the original value texts.
    void get_value_bits(const std::optional<QStringList>& flags);
    void value_changed(int index) override;
    // Derives the bits again from the committed originals, then recolours every toggle.
    void commit_changes() override;
    std::vector<QWidget*> element_controls(int index) const override;
    // The bit's number and its texts.
    QString part_name(const QWidget* control) const override;
    QString error_reason(int index) const override;
    // Shows the field of the current register value; its other bits become the ones later edits keep.
    void show_current(int index) override;

    // A register value text read in the item's base (blanks around it allowed), or nothing when it is not
    // a whole number in that base.
    std::optional<quint64> register_value(const std::optional<QString>& text) const;
    // Whether element `index` holds a register value the field can be taken from.
    bool is_usable(int index) const { return value_original_int.at(size_t(index)).has_value(); }

    std::vector<std::pair<QString, QString>> range;
    bool is_decimal;
    std::optional<QStringList> flags;
    int bit_count = 0;
    int bit_offset = 0;
    quint64 bit_mask = 0;
    int bit_length = 0;
    std::vector<std::optional<quint64>> value_original_int;
    std::vector<std::optional<quint64>> value_current_int;
    std::vector<quint64> value_masked;
    std::vector<quint64> value_bits_original;
    std::vector<quint64> value_bits_current;
    std::vector<QButtonGroup*> select_groups;

private:
    void add_element(int index);
    QString register_text(quint64 value) const;
};

class DecimalBitsItem : public BitsItem {
    Q_OBJECT
public:
    DecimalBitsItem(const QString& label, ValueListPtr value_original, ValueListPtr value_current,
                    Callback callback, const std::optional<QStringList>& range,
                    const std::optional<QString>& help, const std::optional<QStringList>& flags, int order,
                    QWidget* parent);
};

class HexBitsItem : public BitsItem {
    Q_OBJECT
public:
    HexBitsItem(const QString& label, ValueListPtr value_original, ValueListPtr value_current,
                Callback callback, const std::optional<QStringList>& range,
                const std::optional<QString>& help, const std::optional<QStringList>& flags, int order,
                QWidget* parent);
};

} // namespace mirelo
