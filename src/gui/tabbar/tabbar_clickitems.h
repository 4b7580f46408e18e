// The widget items whose controls are clicked: CheckItem (one toggle per element), SelectItem (a row of
// radio buttons per element) and ComboItem (a drop-down list per element). They store and announce the
// display texts; the model maps them back to device values.
#pragma once

#include "tabbar/tabbar_widgetitem.h"

#include <QStringList>

#include <vector>

class QAbstractButton;
class QButtonGroup;
class QComboBox;

namespace mirelo {

// Unchecked text, checked text.
inline const QStringList CHECK_ITEM_RANGE_DEFAULT = {QStringLiteral("0"), QStringLiteral("1")};
inline const QStringList SELECT_RANGE_DEFAULT = {QStringLiteral("Missing Selections")};
inline const QStringList COMBO_RANGE_DEFAULT = {QStringLiteral("Missing Selections")};

// One toggle per element: unchecked shows the first display text, checked the second. A toggle is a
// QCheckBox, a ToggleSwitch or a CheckableQPushButton; all three are driven through QAbstractButton's
// checked flag, and wired by the signal each offers for a change of it: stateChanged for the check box
// and the switch, toggled for the push button.
//
// An element whose value is not one of the two texts (or is missing) shows unchecked, red, with the value
// as its text, and keeps its value until the user clicks the toggle: a refresh (commit_changes) does not
// turn it into the unchecked text.
class CheckItem : public WidgetBaseItem {
    Q_OBJECT
public:
    CheckItem(const QString& label, ValueListPtr value_original, ValueListPtr value_current,
              Callback callback, const std::optional<QStringList>& range, const std::optional<QString>& help,
              const std::optional<QStringList>& flags, int order, QWidget* parent);

    // (checked, found): the first text gives unchecked, the second checked; anything else unchecked and
    // not found.
    std::pair<bool, bool> reverse_lookup(const std::optional<QString>& value) const;
    void value_changed(int index) override;
    std::vector<QWidget*> element_controls(int index) const override;
    QString error_reason(int index) const override;
    void show_current(int index) override;

    QStringList range;
    std::vector<QAbstractButton*> check_items;

private:
    QString text_of(bool checked) const { return range.at(checked ? 1 : 0); }
};

// A row of exclusive radio buttons per element, one per display text.
class SelectItem : public WidgetBaseItem {
    Q_OBJECT
public:
    SelectItem(const QString& label, ValueListPtr value_original, ValueListPtr value_current,
               Callback callback, const std::optional<QStringList>& range, const std::optional<QString>& help,
               const std::optional<QStringList>& flags, int order, QWidget* parent);

    void value_changed(int index) override;
    std::vector<QWidget*> element_controls(int index) const override;
    // The choice's text.
    QString part_name(const QWidget* control) const override;
    QString error_reason(int index) const override;
    void show_current(int index) override;

    QStringList range;
    std::vector<QButtonGroup*> select_groups;
};

// A drop-down list of the display texts per element, not editable.
class ComboItem : public WidgetBaseItem {
    Q_OBJECT
public:
    ComboItem(const QString& label, ValueListPtr value_original, ValueListPtr value_current,
              Callback callback, const std::optional<QStringList>& range, const std::optional<QString>& help,
              const std::optional<QStringList>& flags, int order, QWidget* parent);

    // With nothing selected (the value was none of the texts and nothing has been chosen since) the
    // element keeps its value and its error look.
    void value_changed(int index) override;
    std::vector<QWidget*> element_controls(int index) const override;
    QString error_reason(int index) const override;
    void show_current(int index) override;

    QStringList range;
    std::vector<QComboBox*> combo_items;
};

} // namespace mirelo
