/*
 * Implements the common setup row and the radio-button row. A row reads its copy of the setting
 * when it is built, names its inputs for screen readers, and stores edits through the change rule.
 * The rule compares each value with the copy first, so clicking a button that is already checked
 * stores and signals nothing.
 */
#include "setup/setup_row.h"

#include "app/unhandled_error.h"
#include "setup/setup.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

namespace mirelo {

SetupRowLayout::SetupRowLayout(Setup& setup, const QString& key, const QString& label_text)
    : setup_(setup), key_(key), copy_(setup.get_setting(key)), label_text_(label_text),
      label_(new QLabel(label_text)) {
    addWidget(label_);
}

QString SetupRowLayout::accessible_name(const QString& part) const {
    // With a part, the label "Baud settings:" and the part "parity" give "Baud settings: parity";
    // without one, a trailing colon is dropped, so "Port:" becomes "Port".
    if (!part.isEmpty()) {
        return label_text_ + QLatin1Char(' ') + part;
    }
    QString name = label_text_;
    if (name.endsWith(QLatin1Char(':'))) {
        name.chop(1);
    }
    return name;
}

void SetupRowLayout::name_input(QWidget* input, const QString& part) {
    input->setAccessibleName(accessible_name(part));
    if (!label_->toolTip().isEmpty()) {
        input->setAccessibleDescription(label_->toolTip());
    }
    // Only the first input named becomes the buddy; later inputs leave the label pointing at it.
    if (label_->buddy() == nullptr) {
        label_->setBuddy(input);
    }
}

bool SetupRowLayout::apply_change(const SettingValue& value, const QString& payload) {
    if (value == copy_) {
        return false;
    }
    // The copy is replaced before the store and the signals, so a slot that reads copy() sees the
    // new value.
    copy_ = value;
    setup_.set_setting(key_, value);
    Q_EMIT updated(payload);
    Q_EMIT setup_.settings_updated(key_);
    return true;
}

bool SetupRowLayout::apply_change_of(const QString& key, SettingValue& copy, const SettingValue& value) {
    if (value == copy) {
        return false;
    }
    copy = value;
    setup_.set_setting(key, value);
    Q_EMIT setup_.settings_updated(key);
    return true;
}

RadioRowLayout::RadioRowLayout(Setup& setup, const QString& key, const QString& label_text,
                               std::vector<RadioChoice> choices)
    : SetupRowLayout(setup, key, label_text), choices_(std::move(choices)), group_(new QButtonGroup(this)) {
    auto* row = new QHBoxLayout;
    for (const RadioChoice& choice : choices_) {
        auto* button = new QRadioButton(choice.text);
        name_input(button, choice.text);
        // A stored value of another enum, or no value, equals no choice, so every button starts
        // unchecked.
        button->setChecked(choice.value == copy());
        group_->addButton(button);
        row->addWidget(button);
    }
    row->addStretch(1);
    addLayout(row);
    connect(group_, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            [this](QAbstractButton* button) { guarded([&] { clicked(button); }); });
}

void RadioRowLayout::set_enabled(bool enabled) {
    for (QAbstractButton* button : group_->buttons()) {
        button->setEnabled(enabled);
    }
}

void RadioRowLayout::clicked(QAbstractButton* button) {
    for (const RadioChoice& choice : choices_) {
        // The clicked button is matched to its choice by its text; a button whose text matches no
        // choice stores nothing.
        if (choice.text == button->text()) {
            apply_change(choice.value, choice.member_name);
            return;
        }
    }
}

} // namespace mirelo
