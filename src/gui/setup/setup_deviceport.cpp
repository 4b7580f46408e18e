/*
 * Lists the serial ports as radio buttons, taking names from the Qt port list or from the
 * comports2 records, as the show-virtual-ports setting chooses. The constructor enumerates once.
 * scan_ports, run at every showing of the dialog, enumerates again, rebuilds the buttons when the
 * list differs, and returns the lost and gained names. A click stores the port name, and the check
 * box stores the yes/no setting in show_virtual_copy_ and switches the enumerator for the next
 * scan. ports_ always holds the names the current buttons were made from.
 */
#include "setup/setup_deviceport.h"

#include "app/logging.h"
#include "app/unhandled_error.h"
#include "device/list_ports_windows.h"
#include "settings/settings_keys.h"
#include "setup/setup.h"
#include "window_messages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QSet>

namespace mirelo {

namespace {

QStringList standard_port_names() {
    QStringList names;
    // Names come from QSerialPortInfo::availablePorts, in the order it returns them.
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        names << port.portName();
    }
    return names;
}

QStringList extended_port_names() {
    QStringList names;
    for (const PortRecord& record : comports2()) {
        names << record.port_name;
    }
    return names;
}

// Keeps the order of `names`: {COM1, COM3} against {COM3, COM4} gives {COM1}.
QStringList missing_from(const QStringList& names, const QStringList& other) {
    const QSet<QString> present(other.begin(), other.end());
    QStringList missing;
    for (const QString& name : names) {
        if (!present.contains(name)) {
            missing << name;
        }
    }
    return missing;
}

} // namespace

// The standard lister comes first and the extended one second, matching the two members the row
// picks between.
PortEnumeration PortEnumeration::system() {
    return {standard_port_names, extended_port_names};
}

DevicePortLayout::DevicePortLayout(Setup& setup, PortEnumeration enumeration)
    : SetupRowLayout(setup, DEVICE_PORT_KEY, SETUP_PORT_LABEL),
      enumeration_(std::move(enumeration)),
      show_virtual_copy_(setup.get_setting(DEVICE_SHOW_VIRTUAL_PORTS_KEY)),
      group_(new QButtonGroup(this)),
      button_row_(new QHBoxLayout),
      virtual_box_(new QCheckBox(QString::fromLatin1(SETUP_VIRTUAL_PORTS_TEXT))) {
    // It reads enumeration_ and show_virtual_copy_, so it runs in the body, after both are set.
    select_list_ports();
    virtual_box_->setToolTip(QString::fromLatin1(SETUP_VIRTUAL_PORTS_TIP));
    virtual_box_->setChecked(show_virtual_copy_ == SettingValue(DeviceYesNo::YES));
    addLayout(button_row_);
    addWidget(virtual_box_);
    // When listing fails, ports_ stays empty, no buttons are made, and the label already shows the
    // failure.
    if (const std::optional<QStringList> found = enumerate()) {
        ports_ = *found;
        add_ports(ports_);
    }
    connect(group_, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            [this](QAbstractButton* button) { guarded([&] { port_clicked(button); }); });
    connect(virtual_box_, &QCheckBox::toggled, this,
            [this](bool checked) { guarded([&] { virtual_ports_toggled(checked); }); });
}

void DevicePortLayout::select_list_ports() {
    // Only the choice of lister changes here; the buttons stay until the next scan_ports.
    list_ports_ = show_virtual_copy_ == SettingValue(DeviceYesNo::YES) ? enumeration_.extended
                                                                        : enumeration_.standard;
}

std::optional<QStringList> DevicePortLayout::enumerate() {
    try {
        // An empty lister gives an empty list; only PortEnumerationError is caught here, and any
        // other exception goes on to the caller.
        return list_ports_ ? list_ports_() : QStringList();
    } catch (const PortEnumerationError& failure) {
        logging::error(SETUP_PORT_LIST_FAILED_LOG, failure.message());
        label()->setText(QString::fromLatin1(SETUP_PORT_LIST_FAILED));
        return std::nullopt;
    }
}

void DevicePortLayout::add_ports(const QStringList& ports) {
    for (const QString& port : ports) {
        auto* button = new QRadioButton(port);
        name_input(button, port);
        // Only a button whose name equals the stored value starts checked; the group lets one at
        // most stay checked.
        button->setChecked(copy() == SettingValue(port));
        group_->addButton(button);
        button_row_->addWidget(button);
    }
    keep_buttons_in_reading_order();
    // With no ports nothing is stored, and the stored value is kept.
    if (ports.isEmpty()) {
        label()->setText(QString::fromLatin1(SETUP_PORT_NONE_FOUND));
        return;
    }
    // Once ports are there again, the label no longer says that none or none could be listed.
    label()->setText(QString::fromLatin1(SETUP_PORT_LABEL));
    // When the stored port is not among the buttons, the button found under
    // BUTTONGROUP_FIRST_AUTO_ID is checked and stored through port_clicked. This keeps a port
    // chosen, since setChecked alone emits no buttonClicked.
    if (group_->checkedButton() == nullptr) {
        if (QAbstractButton* first = group_->button(BUTTONGROUP_FIRST_AUTO_ID)) {
            first->setChecked(true);
            port_clicked(first);
        }
    }
}

std::pair<QStringList, QStringList> DevicePortLayout::scan_ports() {
    const std::optional<QStringList> found = enumerate();
    // A failure or an identical list, in the same order, returns two empty lists and keeps the
    // buttons. The same names in another order rebuild the buttons and still return two empty
    // lists.
    if (!found || *found == ports_) {
        return {};
    }
    // Computed before ports_ is replaced: old {COM1, COM3} and new {COM3, COM4} give lost {COM1}
    // and gained {COM4}.
    std::pair<QStringList, QStringList> changes{missing_from(ports_, *found), missing_from(*found, ports_)};
    remove_port_buttons();
    add_ports(*found);
    ports_ = *found;
    // New buttons start enabled, so the last state is applied again; otherwise a row disabled for
    // Ethernet would come back enabled.
    set_enabled(enabled_);
    return changes;
}

void DevicePortLayout::keep_buttons_in_reading_order() {
    // Buttons made at a rescan would come last in the dialog's Tab order, after the baud fields; they go
    // where they stand, before the virtual-port check box. At construction the layout places them itself.
    const QList<QAbstractButton*> buttons = group_->buttons();
    // Before the row is placed in a dialog, the check box has no parent and so no focus chain to
    // fix.
    if (buttons.isEmpty() || virtual_box_->parentWidget() == nullptr) {
        return;
    }
    // The nearest widget before the check box that takes the focus (setTabOrder passes over the others)
    // and is none of the new buttons.
    QWidget* previous = virtual_box_->previousInFocusChain();
    // The walk stops at the start of the chain, or when it comes round to the check box again.
    while (previous != nullptr && previous != virtual_box_ &&
           (previous->focusPolicy() == Qt::NoFocus ||
            buttons.contains(qobject_cast<QAbstractButton*>(previous)))) {
        previous = previous->previousInFocusChain();
    }
    // Coming round means no such widget exists, so the first button gets no predecessor.
    if (previous == virtual_box_) {
        previous = nullptr;
    }
    // The buttons are chained in group order, and the check box follows the last one.
    for (QAbstractButton* button : buttons) {
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, button);
        }
        previous = button;
    }
    QWidget::setTabOrder(previous, virtual_box_);
}

void DevicePortLayout::remove_port_buttons() {
    // The buttons leave the group before they are deleted, so the group holds none of them
    // afterwards.
    for (QAbstractButton* button : group_->buttons()) {
        group_->removeButton(button);
    }
    // button_row_ holds only port buttons, so emptying it from the end deletes each button and its
    // layout item.
    for (int i = button_row_->count() - 1; i >= 0; --i) {
        QLayoutItem* item = button_row_->takeAt(i);
        delete item->widget();
        delete item;
    }
}

void DevicePortLayout::set_enabled(bool enabled) {
    // Remembered so scan_ports can apply it to the buttons it makes.
    enabled_ = enabled;
    for (QAbstractButton* button : group_->buttons()) {
        button->setEnabled(enabled);
    }
    virtual_box_->setEnabled(enabled);
}

void DevicePortLayout::port_clicked(QAbstractButton* button) {
    // The button's text is the port name that add_ports gave it.
    const QString port = button->text();
    apply_change(port, port);
}

void DevicePortLayout::virtual_ports_toggled(bool checked) {
    const SettingValue value(checked ? DeviceYesNo::YES : DeviceYesNo::NO);
    // The enumerator is switched only when apply_change_of reports the change; the list itself is
    // refreshed at the next showing, through scan_ports.
    if (apply_change_of(DEVICE_SHOW_VIRTUAL_PORTS_KEY, show_virtual_copy_, value)) {
        select_list_ports();
    }
}

} // namespace mirelo
