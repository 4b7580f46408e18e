// The common part of the setup dialog's rows: a label above the row's inputs, the row's copy of the value
// it shows, and the change rule by which an edit is stored and announced. Also the row of radio buttons,
// one per member of a settings enum, on which the Yes/No, interface and remote mode rows are built.
#pragma once

#include "settings/setting_value.h"
#include "settings/settings_enums.h"

#include <QString>
#include <QVBoxLayout>

#include <vector>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QWidget;

namespace mirelo {

class Setup;

class SetupRowLayout : public QVBoxLayout {
    Q_OBJECT
public:
    // Reads the row's copy of `key` from the store and adds the label.
    SetupRowLayout(Setup& setup, const QString& key, const QString& label_text);

    QLabel* label() const { return label_; }
    const QString& key() const { return key_; }
    const SettingValue& copy() const { return copy_; }
    // Enables or disables the row's inputs; the label stays as it is.
    virtual void set_enabled(bool enabled) = 0;
    // What a screen reader says for one of the row's inputs: the row's label, and for a row of several
    // inputs the part this one is ("Baud settings: parity"). The description is the label's tool tip.
    QString accessible_name(const QString& part = QString()) const;

Q_SIGNALS:
    // The row stored a new value: the value's text, or the member's name for an enum.
    void updated(const QString& payload);

protected:
    // The change rule: a value equal to the copy changes nothing; otherwise it becomes the copy, is stored
    // under the row's key, and the row's signal and the dialog's settings_updated are emitted. Returns
    // whether it was stored.
    bool apply_change(const SettingValue& value, const QString& payload);
    // Applies the change rule to another key than the row's own, with its own copy, and no row signal.
    bool apply_change_of(const QString& key, SettingValue& copy, const SettingValue& value);
    // Gives an input its accessible name (accessible_name(part)) and description; the first input named
    // becomes the label's buddy, so the label and the input are known to belong together.
    void name_input(QWidget* input, const QString& part = QString());

    Setup& setup_;

private:
    QString key_;
    SettingValue copy_;
    // The label's own text: the port row's label can change to say that no port was found.
    QString label_text_;
    QLabel* label_;
};

// One radio button of an enum row: its text, the member's name and the member as a settings value.
struct RadioChoice {
    QString text;
    QString member_name;
    SettingValue value;
};

template <typename E> std::vector<RadioChoice> radio_choices() {
    std::vector<RadioChoice> choices;
    for (const E member : enum_members<E>()) {
        choices.push_back({value_text(member), member_name(member), SettingValue(member)});
    }
    return choices;
}

// Exclusive radio buttons in declaration order, side by side. The button of the stored member is checked;
// none is when the store holds no member of this enum.
class RadioRowLayout : public SetupRowLayout {
    Q_OBJECT
public:
    RadioRowLayout(Setup& setup, const QString& key, const QString& label_text, std::vector<RadioChoice> choices);

    void set_enabled(bool enabled) override;
    QButtonGroup* buttons() const { return group_; }

private:
    void clicked(QAbstractButton* button);

    std::vector<RadioChoice> choices_;
    QButtonGroup* group_;
};

} // namespace mirelo
