/*
 * A combo box of the given device names, stored under the device name key on each change of the
 * selection. When the stored name is missing or unknown, the first name is selected and stored.
 */
#include "setup/setup_devicename.h"

#include "app/unhandled_error.h"
#include "settings/settings_keys.h"
#include "window_messages.h"

#include <QComboBox>

namespace mirelo {

DeviceNameLayout::DeviceNameLayout(Setup& setup, const QStringList& devices)
    : SetupRowLayout(setup, DEVICE_NAME_KEY, SETUP_NAME_LABEL), combo_(new QComboBox) {
    combo_->setEditable(false);
    combo_->addItems(devices);
    name_input(combo_);
    addWidget(combo_);
    // With no names the combo stays empty and nothing is stored.
    if (!devices.isEmpty()) {
        const std::optional<QString> stored = copy().text();
        // No stored text, or text not in the list, gives -1.
        const int index = stored ? devices.indexOf(*stored) : -1;
        combo_->setCurrentIndex(index < 0 ? 0 : index);
        // The index was set before the signal is connected, so that change stores nothing;
        // chosen() stores the first name itself. A stored name that was found is left as it is.
        if (index < 0) {
            chosen();
        }
    }
    connect(combo_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { guarded([&] { chosen(); }); });
}

void DeviceNameLayout::set_enabled(bool enabled) {
    combo_->setEnabled(enabled);
}

void DeviceNameLayout::chosen() {
    const QString name = combo_->currentText();
    apply_change(name, name);
}

} // namespace mirelo
