/*
 * Builds the dialog's Yes/No rows by handing RadioRowLayout a settings key, a label text and a
 * list of radio choices.
 */
#include "setup/setup_devicereset.h"

#include "settings/settings_keys.h"
#include "window_messages.h"

namespace mirelo {

// The two reset rows take the DeviceReset choices from the default argument.
DeviceResetLayout::DeviceResetLayout(Setup& setup, const QString& key, const QString& label_text,
                                     std::vector<RadioChoice> choices)
    : RadioRowLayout(setup, key, label_text, std::move(choices)) {}

DeviceResetBeforeReadLayout::DeviceResetBeforeReadLayout(Setup& setup)
    : DeviceResetLayout(setup, DEVICE_RESET_BEFORE_READ_KEY, SETUP_RESET_BEFORE_READ_LABEL) {}

DeviceResetAfterWriteLayout::DeviceResetAfterWriteLayout(Setup& setup)
    : DeviceResetLayout(setup, DEVICE_RESET_AFTER_WRITE_KEY, SETUP_RESET_AFTER_WRITE_LABEL) {}

// The serial-number check row passes DeviceYesNo choices instead.
DeviceCheckSnBeforeWriteLayout::DeviceCheckSnBeforeWriteLayout(Setup& setup)
    : DeviceResetLayout(setup, DEVICE_CHECK_SN_BEFORE_WRITE_KEY, SETUP_CHECK_SN_LABEL,
                        radio_choices<DeviceYesNo>()) {}

} // namespace mirelo
