/*
 * Shows a register value, held as text in base 10 or 16, as one toggle per bit of a field
 * `bit_count` bits wide at `bit_offset`. The constructor parses every element's value as read,
 * splitting it into the bits outside the field (`value_masked`) and the field itself
 * (`value_bits_original`), then builds one non-exclusive button group per element. A click reaches
 * `value_changed`, which rebuilds the register from the checked toggles and the kept outer bits
 * and stores its text. `show_current` goes the other way, from the current text to the toggles.
 * `commit_changes` parses the values again as the new baseline.
 */
#include "tabbar/tabbar_bititems.h"

#include "app/errors.h"
#include "app/text_format.h"
#include "model/module_messages.h"
#include "tabbar/tabbar_access.h"
#include "tabbar/tabbar_clickitems.h"
#include "tabbar/toggleswitch.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QStyle>

namespace mirelo {

namespace {

// The least horizontal spacing of a row of switches, for styles that leave it to the layout.
constexpr int SWITCH_SPACING_MIN = 6;

// A whole number of 0 or more in base 10 or 16 (digits in either case), blanks around it allowed.
std::optional<quint64> parse_register(const std::optional<QString>& text, bool is_decimal) {
    // An absent value parses to nothing, the same as text that is not a number.
    if (!text)
        return std::nullopt;
    static const QRegularExpression decimal(QStringLiteral("^\\s*[0-9]+\\s*$"));
    static const QRegularExpression hexadecimal(QStringLiteral("^\\s*[0-9a-fA-F]+\\s*$"));
    // Only digits of the chosen base, with blanks around them, pass, so a sign or any other
    // character makes the whole text unusable.
    if (!(is_decimal ? decimal : hexadecimal).match(*text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // `ok` is false when the number does not fit in 64 bits, as with a 21-digit decimal, and that
    // also gives nothing.
    const quint64 value = text->trimmed().toULongLong(&ok, is_decimal ? 10 : 16);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

// Throws a ModuleConfigError naming the widget's label and the keyword when the flag gives no
// integer.
int required_flag(const std::optional<QStringList>& flags, const char* keyword, const QString& label) {
    const auto value = flag_integer(flags, keyword, label);
    if (!value)
        throw ModuleConfigError(format(QString::fromUtf8(DEF_WIDGET_FLAG_MISSING), quoted(label), keyword));
    return *value;
}

// A run of `bit_count` ones: 3 gives 0b111 and 0 gives 0; at the register width or more it is all
// ones, because shifting a 64-bit value by 64 is undefined in C++.
quint64 field_ones(int bit_count) {
    return bit_count >= BITS_REGISTER_WIDTH ? ~quint64(0) : (quint64(1) << bit_count) - 1;
}

} // namespace

BitsItem::BitsItem(bool is_decimal, const QString& label, ValueListPtr value_original,
                   ValueListPtr value_current, Callback callback, const std::optional<QStringList>& range,
                   const std::optional<QString>& help, const std::optional<QStringList>& flags,
                   QWidget* parent)
    : WidgetBaseItem(label, std::move(value_original), std::move(value_current), std::move(callback), help,
                     flags, parent),
      is_decimal(is_decimal), flags(flags) {
    // Without values no range, bit field or element is set up.
    if (!has_values())
        return;
    // A missing or empty range falls back to SELECT_RANGE_DEFAULT.
    this->range = set_range_labels(range && !range->isEmpty() ? *range : SELECT_RANGE_DEFAULT);
    get_value_bits(flags);
    for (int i = 0; i < element_count(); ++i)
        add_element(i);
}

// Each entry is "off;on": "Off;On" gives ("Off", "On"), "Enable" gives ("Enable", "Enable"), and
// "a;b;c" gives ("a", "b"), since only the second piece is taken.
std::vector<std::pair<QString, QString>> BitsItem::set_range_labels(const QStringList& range) {
    std::vector<std::pair<QString, QString>> labels;
    for (const QString& text : range) {
        const int semicolon = text.indexOf(QLatin1Char(';'));
        if (semicolon < 0)
            labels.emplace_back(text, text);
        else
            labels.emplace_back(text.left(semicolon), text.section(QLatin1Char(';'), 1, 1));
    }
    return labels;
}

void BitsItem::get_value_bits(const std::optional<QStringList>& flags) {
    const QString name = label->text();
    bit_count = required_flag(flags, WG_FLAG_BITCOUNT, name);
    bit_offset = required_flag(flags, WG_FLAG_BITOFFSET, name);
    // Both numbers come from a definition: their sum is taken in 64 bits so that no pair can overflow.
    if (bit_count < 0 || bit_offset < 0 || qint64(bit_count) + qint64(bit_offset) > BITS_REGISTER_WIDTH) {
        // A negative offset is reported under the offset keyword; any other failure is reported
        // under the count keyword.
        const char* keyword = bit_offset < 0 ? WG_FLAG_BITOFFSET : WG_FLAG_BITCOUNT;
        throw ModuleConfigError(format(QString::fromUtf8(DEF_WIDGET_FLAG_MALFORMED), quoted(name),
                                       quoted(QString::fromUtf8(keyword) + QLatin1Char('=') +
                                              flag_value(flags, keyword, name).value_or(QString())),
                                       keyword, DEF_WIDGET_FLAG_TAKES_COUNT));
    }
    // With count 4 and offset 8 the field is 0xF00 and `bit_mask` keeps every other bit; an offset
    // at the register width (possible only with count 0) gives an empty field without an undefined
    // shift.
    const quint64 field = bit_offset >= BITS_REGISTER_WIDTH ? 0 : field_ones(bit_count) << bit_offset;
    bit_mask = ~field;
    const auto first = original_at(0);
    // The first element's text length is the width `register_text` pads to.
    bit_length = first ? int(first->size()) : 0;

    // Cleared first because `commit_changes` runs this again on an item already built.
    value_original_int.clear();
    value_masked.clear();
    value_bits_original.clear();
    for (int i = 0; i < element_count(); ++i) {
        const auto value = parse_register(original_at(i), is_decimal);
        value_original_int.push_back(value);
        // Text that does not parse counts as 0 here, while `value_original_int` keeps the empty
        // value so the element stays unusable.
        value_masked.push_back(value.value_or(0) & bit_mask);
        // For 0x1234 with offset 4 and count 8, the field bits are (0x1234 & 0xFF0) >> 4 = 0x23.
        value_bits_original.push_back(
            bit_offset >= BITS_REGISTER_WIDTH ? 0 : (value.value_or(0) & ~bit_mask) >> bit_offset);
    }
    value_current_int = value_original_int;
    value_bits_current = value_bits_original;
}

void BitsItem::add_element(int index) {
    QBoxLayout* bits_layout = nullptr;
    if (has_flag(flags, WG_FLAG_BITVERTICAL)) {
        bits_layout = new VBoxLayoutLineNumber(start_index);
        element_layout->start = std::nullopt;
        element_layout->index = std::nullopt;
    } else {
        auto* row = new QHBoxLayout;
        // A switch ends in its thumb: at the style's spacing the thumb of a switch that is on all but meets
        // that of its neighbour that is off, and the two read as one control. A row of switches keeps a
        // thumb's width of clear room between them as well.
        if (toggleWidget == ToggleWidget::Switch)
            row->setSpacing(qMax(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this),
                                 SWITCH_SPACING_MIN) +
                            2 * qRound(ToggleSwitch::THUMB_RADIUS_FACTOR * ToggleSwitch::HEIGTH));
        bits_layout = row;
    }
    element_layout->addLayout(bits_layout);
    // Not exclusive, so each bit toggles on its own; a button's id is its bit place, which
    // `part_name` and `value_changed` look up.
    auto* group = new QButtonGroup(this);
    group->setExclusive(false);
    select_groups.push_back(group);

    const bool usable = is_usable(index);
    for (int p = 0; p < int(range.size()); ++p) {
        // The place check keeps the shift defined when the range has more labels than the register
        // has bits; such toggles start off.
        const bool on = usable && p < BITS_REGISTER_WIDTH && (value_bits_original[size_t(index)] >> p) & 1;
        QAbstractButton* toggle = create_toggle(on ? range[size_t(p)].second : range[size_t(p)].first);
        toggle->setChecked(on);
        group->addButton(toggle, p);
        if (auto* numbered = dynamic_cast<VBoxLayoutLineNumber*>(bits_layout))
            numbered->addWidget(toggle);
        else
            bits_layout->addWidget(toggle);
        // Toggles past the field are shown but disabled: with 8 labels and `bit_count` 3, bits 3
        // to 7 cannot be clicked.
        if (readonly || !usable || p >= bit_count)
            toggle->setEnabled(false);
        if (!usable)
            set_error(toggle);
    }
    if (auto* row = qobject_cast<QHBoxLayout*>(bits_layout))
        row->addStretch();
    // An element without a usable value gets no click handling, so its toggles never write a
    // value.
    if (callback && usable)
        add_mapping(group, qOverload<QAbstractButton*>(&QButtonGroup::buttonClicked), index);
}

// An index outside the built elements gives no controls.
std::vector<QWidget*> BitsItem::element_controls(int index) const {
    if (index < 0 || index >= int(select_groups.size()))
        return {};
    std::vector<QWidget*> toggles;
    for (QAbstractButton* toggle : select_groups[size_t(index)]->buttons())
        toggles.push_back(toggle);
    return toggles;
}

QString BitsItem::part_name(const QWidget* control) const {
    for (const QButtonGroup* group : select_groups) {
        // A widget that is no button of the group gets id -1 and is skipped; every group is
        // searched because the control may belong to any element.
        const int p = group->id(qobject_cast<QAbstractButton*>(const_cast<QWidget*>(control)));
        if (p < 0 || p >= int(range.size()))
            continue;
        const auto& [off, on] = range[size_t(p)];
        // When both states share one label, that label alone is the part; otherwise, with "Off;On"
        // on place 2 of a horizontal row, the part is "bit 3, Off/On".
        if (off == on)
            return on;
        // The number a vertical field shows beside the bit, else the bit's place counted from 1.
        const int shown = has_flag(flags, WG_FLAG_BITVERTICAL) && start_index ? *start_index + p : p + 1;
        return format(QString::fromUtf8(PAGE_PART_BIT), shown, off + QLatin1Char('/') + on);
    }
    return QString();
}

QString BitsItem::error_reason(int index) const {
    // Text that exists but did not parse is quoted in the reason; an absent value takes the base
    // class's reason.
    if (index >= 0 && original_at(index))
        return format(QString::fromUtf8(PAGE_ERROR_NOT_A_NUMBER), quoted(*original_at(index)));
    return WidgetBaseItem::error_reason(index);
}

QString BitsItem::register_text(quint64 value) const {
    // In hex, 0x2a with `bit_length` 4 gives "002a".
    return QString::number(value, is_decimal ? 10 : 16).rightJustified(bit_length, QLatin1Char('0'));
}

void BitsItem::value_changed(int index) {
    if (!is_usable(index))
        return;
    const auto i = size_t(index);
    quint64 field = 0;
    // Checked toggles past `bit_count` are marked as changed but never enter the field.
    for (QAbstractButton* toggle : select_groups[i]->buttons()) {
        const int p = select_groups[i]->id(toggle);
        const bool on = toggle->isChecked();
        const bool was_on = p < BITS_REGISTER_WIDTH && ((value_bits_original[i] >> p) & 1);
        if (on && p < bit_count)
            field |= quint64(1) << p;
        if (on == was_on)
            set_unchanged(toggle);
        else
            set_changed(toggle);
        set_toggle_text(toggle, on ? range[size_t(p)].second : range[size_t(p)].first);
    }
    // A click that leaves the field as it was stores nothing.
    if (field == value_bits_current[i])
        return;
    value_bits_current[i] = field;
    // With `value_masked` 0x1004, field 0x3 and offset 4, the new register is 0x1004 | 0x30 =
    // 0x1034.
    value_current_int[i] = value_masked[i] | (bit_offset < BITS_REGISTER_WIDTH ? field << bit_offset : 0);
    // Back at the value as read: its own text, so that a device's upper-case or unpadded form does not
    // count as a change.
    const QString text =
        field == value_bits_original[i] ? *original_at(index) : register_text(*value_current_int[i]);
    store_value(index, text);
}

void BitsItem::show_current(int index) {
    // An element without a usable value as read has no live toggles to show a value in.
    if (!is_usable(index))
        return;
    const auto i = size_t(index);
    // Current text that does not parse marks every toggle as an error and leaves the stored
    // numbers as they were.
    const std::optional<quint64> value = parse_register(current_at(index), is_decimal);
    if (!value) {
        for (QAbstractButton* toggle : select_groups[i]->buttons())
            set_error(toggle);
        return;
    }
    value_current_int[i] = value;
    // The outer bits are taken from the current value, so later clicks keep them rather than the
    // ones read first.
    value_masked[i] = *value & bit_mask;
    value_bits_current[i] = bit_offset >= BITS_REGISTER_WIDTH ? 0 : (*value & ~bit_mask) >> bit_offset;
    for (QAbstractButton* toggle : select_groups[i]->buttons()) {
        const int p = select_groups[i]->id(toggle);
        const bool on = p < BITS_REGISTER_WIDTH && ((value_bits_current[i] >> p) & 1);
        const bool was_on = p < BITS_REGISTER_WIDTH && ((value_bits_original[i] >> p) & 1);
        toggle->setChecked(on);
        set_toggle_text(toggle, on ? range[size_t(p)].second : range[size_t(p)].first);
        if (on == was_on)
            set_unchanged(toggle);
        else
            set_changed(toggle);
    }
}

std::optional<quint64> BitsItem::register_value(const std::optional<QString>& text) const {
    return parse_register(text, is_decimal);
}

void BitsItem::commit_changes() {
    if (!has_values())
        return;
    // Parses the values again, so the baseline that `value_changed` and `show_current` compare
    // against is rebuilt from the values the item now holds.
    get_value_bits(flags);
    WidgetBaseItem::commit_changes();
}

// Passes base 10 to BitsItem; the unnamed int is not passed on.
DecimalBitsItem::DecimalBitsItem(const QString& label, ValueListPtr value_original,
                                 ValueListPtr value_current, Callback callback,
                                 const std::optional<QStringList>& range, const std::optional<QString>& help,
                                 const std::optional<QStringList>& flags, int, QWidget* parent)
    : BitsItem(true, label, std::move(value_original), std::move(value_current), std::move(callback), range,
               help, flags, parent) {}

// Passes base 16 to BitsItem; the unnamed int is not passed on.
HexBitsItem::HexBitsItem(const QString& label, ValueListPtr value_original, ValueListPtr value_current,
                         Callback callback, const std::optional<QStringList>& range,
                         const std::optional<QString>& help, const std::optional<QStringList>& flags, int,
                         QWidget* parent)
    : BitsItem(false, label, std::move(value_original), std::move(value_current), std::move(callback), range,
               help, flags, parent) {}

} // namespace mirelo
