/*
 * Builds the clicked controls of a widget item, one toggle, radio-button row or drop-down list per
 * element, and keeps control and model in step in both directions. The constructors match each
 * element's value against range and give unmatched elements the error look. value_changed carries
 * a user's choice into the model through store_value and recolours the control, while show_current
 * pushes the model's value back into it. CheckItem builds from the current values, SelectItem and
 * ComboItem from the original ones, and all three wire signals only when a callback was given.
 */
#include "tabbar/tabbar_clickitems.h"

#include "app/errors.h"
#include "app/text_format.h"
#include "model/module_messages.h"
#include "tabbar/tabbar_access.h"
#include "tabbar/toggleswitch.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QRadioButton>

namespace mirelo {

namespace {

// A missing or empty list gives the fallback: nullopt or {} become the default, while {"a"} is
// kept as it is.
QStringList choices_or(const std::optional<QStringList>& range, const QStringList& fallback) {
    return range && !range->isEmpty() ? *range : fallback;
}

// The element's single control as a one-entry list, or an empty list for an index outside the
// controls, so callers need no bounds check of their own.
template <typename Control>
std::vector<QWidget*> control_at(const std::vector<Control*>& controls, int index) {
    if (index < 0 || index >= int(controls.size()))
        return {};
    return {controls[size_t(index)]};
}

// All radio buttons of an element's group in the group's order, or an empty list for an index out
// of range.
std::vector<QWidget*> buttons_at(const std::vector<QButtonGroup*>& groups, int index) {
    if (index < 0 || index >= int(groups.size()))
        return {};
    std::vector<QWidget*> buttons;
    for (QAbstractButton* button : groups[size_t(index)]->buttons())
        buttons.push_back(button);
    return buttons;
}

// The error text for a value that is none of the choices; a missing value is quoted as a
// default-constructed QString.
QString not_a_choice(const std::optional<QString>& value) {
    return format(QString::fromUtf8(PAGE_ERROR_NOT_A_CHOICE), quoted(value.value_or(QString())));
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// CheckItem

CheckItem::CheckItem(const QString& label, ValueListPtr value_original, ValueListPtr value_current,
                     Callback callback, const std::optional<QStringList>& range,
                     const std::optional<QString>& help, const std::optional<QStringList>& flags, int,
                     QWidget* parent)
    : WidgetBaseItem(label, std::move(value_original), std::move(value_current), std::move(callback), help,
                     flags, parent),
      range(range ? *range : CHECK_ITEM_RANGE_DEFAULT) {
    // Checked before any control is built, so a range of fewer than two texts throws instead of
    // reaching text_of's at(1); unlike the other two items, a supplied empty list is not replaced
    // by the default and throws too.
    if (this->range.size() < 2)
        throw ModuleConfigError(format(QString::fromUtf8(DEF_CHECK_WIDGET_NEEDS_TWO_TEXTS), quoted(label),
                                       quoted_list(this->range)));
    // With no values no toggles exist and check_items stays empty, so element_controls returns
    // empty lists.
    if (!has_values())
        return;
    for (int i = 0; i < element_count(); ++i) {
        const std::optional<QString> value = current_at(i);
        // The toggle starts with the value itself as its text; an unrecognised value keeps showing
        // it, which value_changed uses to tell an untouched toggle.
        QAbstractButton* toggle = create_toggle(value.value_or(QString()));
        const auto [checked, found] = reverse_lookup(value);
        // Set before the toggle is mapped below, so building it does not reach value_changed.
        toggle->setChecked(checked);
        check_items.push_back(toggle);
        element_layout->addWidget(toggle);
        if (this->callback) {
            // Push buttons report through toggled; every other toggle is wired through
            // QCheckBox::stateChanged.
            if (auto* button = qobject_cast<CheckableQPushButton*>(toggle))
                add_mapping(button, &QAbstractButton::toggled, i);
            else
                add_mapping(static_cast<QCheckBox*>(toggle), &QCheckBox::stateChanged, i);
        }
        if (readonly)
            toggle->setEnabled(false);
        if (!found)
            set_error(toggle);
    }
}

// For range {"off","on"}: "off" gives (false, true), "on" gives (true, true), and "7" or a missing
// value gives (false, false); if both texts were equal the first match wins and the toggle shows
// unchecked.
std::pair<bool, bool> CheckItem::reverse_lookup(const std::optional<QString>& value) const {
    if (value == range.at(0))
        return {false, true};
    if (value == range.at(1))
        return {true, true};
    return {false, false};
}

// Reached through the mapping with the element index; check_items.at throws for an index with no
// toggle.
void CheckItem::value_changed(int index) {
    QAbstractButton* toggle = check_items.at(size_t(index));
    const std::optional<QString> current = current_at(index);
    const bool recognised = reverse_lookup(current).second;
    // Untouched since it was built with a value it does not know: the toggle still shows that value.
    const bool untouched =
        !recognised && !toggle->isChecked() && toggle->text() == current.value_or(QString());
    // With range {"off","on"} and value "7", the toggle shows "7" unchecked, so nothing is stored;
    // once clicked it is checked, "on" becomes its text and is stored.
    if (!untouched) {
        const QString value = text_of(toggle->isChecked());
        // The text first, so the control shows the value the model is told of.
        if (value != current)
            set_toggle_text(toggle, value);
        store_value(index, value);
    }
    // Looked up again because store_value may have replaced the value read above.
    show_state(toggle, index, reverse_lookup(current_at(index)).second);
}

std::vector<QWidget*> CheckItem::element_controls(int index) const {
    return control_at(check_items, index);
}

// Only a present value that is not one of the two texts gets the not-a-choice text; a missing
// value or a negative index falls to the base reason.
QString CheckItem::error_reason(int index) const {
    if (index >= 0 && current_at(index) && !reverse_lookup(current_at(index)).second)
        return not_a_choice(current_at(index));
    return WidgetBaseItem::error_reason(index);
}

// For an unrecognised value this rebuilds the constructor's look: unchecked, the value as text,
// and found false for show_state.
void CheckItem::show_current(int index) {
    QAbstractButton* toggle = check_items.at(size_t(index));
    const std::optional<QString> current = current_at(index);
    const auto [checked, found] = reverse_lookup(current);
    // The text before the checked state: a change of state reaches value_changed, which then finds the
    // toggle showing the model's value and has nothing to store.
    set_toggle_text(toggle, current.value_or(QString()));
    toggle->setChecked(checked);
    show_state(toggle, index, found);
}

// ---------------------------------------------------------------------------------------------------
// SelectItem

SelectItem::SelectItem(const QString& label, ValueListPtr value_original, ValueListPtr value_current,
                       Callback callback, const std::optional<QStringList>& range,
                       const std::optional<QString>& help, const std::optional<QStringList>& flags, int,
                       QWidget* parent)
    : WidgetBaseItem(label, std::move(value_original), std::move(value_current), std::move(callback), help,
                     flags, parent),
      range(choices_or(range, SELECT_RANGE_DEFAULT)) {
    if (!has_values())
        return;
    for (int i = 0; i < element_count(); ++i) {
        auto* row = new QHBoxLayout;
        element_layout->addLayout(row);
        // Each element gets its own exclusive group parented to the item, so checking one button
        // unchecks the others only within that row.
        auto* group = new QButtonGroup(this);
        group->setExclusive(true);
        bool any_checked = false;
        for (const QString& text : this->range) {
            auto* button = new QRadioButton(text);
            // Buttons are checked from the original value; when it matches no text, any_checked
            // stays false and the whole row gets the error look.
            const bool checked = original_at(i) == text;
            button->setChecked(checked);
            any_checked = any_checked || checked;
            group->addButton(button);
            row->addWidget(button);
        }
        row->addStretch();
        select_groups.push_back(group);
        if (!any_checked) {
            for (QAbstractButton* button : group->buttons())
                set_error(button);
        }
        if (this->callback)
            add_mapping(group, qOverload<QAbstractButton*>(&QButtonGroup::buttonClicked), i);
        if (readonly) {
            for (QAbstractButton* button : group->buttons())
                button->setEnabled(false);
        }
    }
}

void SelectItem::value_changed(int index) {
    QButtonGroup* group = select_groups.at(size_t(index));
    QAbstractButton* checked = group->checkedButton();
    // No checked button means no choice yet, so the stored value is left as it was.
    if (!checked)
        return;
    store_value(index, checked->text());
    // Only the chosen button shows the changed look, and only while the stored text differs from
    // the original; the rest are reset to unchanged.
    const bool changed = current_at(index) != original_at(index);
    for (QAbstractButton* button : group->buttons()) {
        if (changed && button == checked)
            set_changed(button);
        else
            set_unchanged(button);
    }
}

std::vector<QWidget*> SelectItem::element_controls(int index) const {
    return buttons_at(select_groups, index);
}

QString SelectItem::part_name(const QWidget* control) const {
    const auto* button = qobject_cast<const QAbstractButton*>(control);
    // Anything that is not a button gives an empty name.
    return button != nullptr ? button->text() : QString();
}

QString SelectItem::error_reason(int index) const {
    if (index >= 0 && original_at(index))
        return not_a_choice(original_at(index));
    return WidgetBaseItem::error_reason(index);
}

void SelectItem::show_current(int index) {
    QButtonGroup* group = select_groups.at(size_t(index));
    const std::optional<QString> current = current_at(index);
    QAbstractButton* shown = nullptr;
    // No break: with repeated texts the last matching button is the one shown.
    for (QAbstractButton* button : group->buttons()) {
        if (current == button->text())
            shown = button;
    }
    if (shown) {
        shown->setChecked(true);
    } else {
        // A value none of the buttons offers: none checked, as when the item was built with one.
        group->setExclusive(false);
        for (QAbstractButton* button : group->buttons())
            button->setChecked(false);
        group->setExclusive(true);
    }
    // An unmatched value gives every button the error look; otherwise only the shown button can
    // look changed.
    const bool changed = current != original_at(index);
    for (QAbstractButton* button : group->buttons()) {
        if (!shown)
            set_error(button);
        else if (changed && button == shown)
            set_changed(button);
        else
            set_unchanged(button);
    }
}

// ---------------------------------------------------------------------------------------------------
// ComboItem

ComboItem::ComboItem(const QString& label, ValueListPtr value_original, ValueListPtr value_current,
                     Callback callback, const std::optional<QStringList>& range,
                     const std::optional<QString>& help, const std::optional<QStringList>& flags, int,
                     QWidget* parent)
    : WidgetBaseItem(label, std::move(value_original), std::move(value_current), std::move(callback), help,
                     flags, parent),
      range(choices_or(range, COMBO_RANGE_DEFAULT)) {
    if (!has_values())
        return;
    // The boxes of all elements list the same texts: the first box's list serves them all, where each
    // box's own list would hold an item object per text.
    QAbstractItemModel* choices = nullptr;
    for (int i = 0; i < element_count(); ++i) {
        auto* box = new QComboBox;
        box->setEditable(false);
        if (choices == nullptr) {
            box->addItems(this->range);
            choices = box->model();
        } else {
            box->setModel(choices);
        }
        const auto original = original_at(i);
        // indexOf gives -1 for a text not in range and the first position for a repeated one; -1
        // leaves the box with nothing selected.
        const int position = original ? int(this->range.indexOf(*original)) : -1;
        // Set before the box is mapped below, so this start position does not reach value_changed.
        box->setCurrentIndex(position);
        combo_items.push_back(box);
        if (position < 0)
            set_error(box);
        element_layout->addWidget(box);
        if (this->callback)
            add_mapping(box, qOverload<int>(&QComboBox::currentIndexChanged), i);
        if (readonly)
            box->setEnabled(false);
    }
}

void ComboItem::value_changed(int index) {
    QComboBox* box = combo_items.at(size_t(index));
    // Index -1 means nothing selected, as for a value outside range: the stored value and its
    // error look stay.
    if (box->currentIndex() < 0)
        return;
    store_value(index, box->currentText());
    show_state(box, index);
}

std::vector<QWidget*> ComboItem::element_controls(int index) const {
    return control_at(combo_items, index);
}

QString ComboItem::error_reason(int index) const {
    if (index >= 0 && original_at(index))
        return not_a_choice(original_at(index));
    return WidgetBaseItem::error_reason(index);
}

void ComboItem::show_current(int index) {
    QComboBox* box = combo_items.at(size_t(index));
    const std::optional<QString> current = current_at(index);
    const int position = current ? int(range.indexOf(*current)) : -1;
    // Reaches value_changed, which finds the box showing the model's value.
    box->setCurrentIndex(position);
    // value_changed returns early at -1, so the error look for an unmatched value is set here.
    if (position < 0)
        set_error(box);
    else
        show_state(box, index);
}

} // namespace mirelo
