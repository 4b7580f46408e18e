/*
 * A radio row whose choices are the members of DeviceInterface, stored under the interface key.
 */
#include "setup/setup_deviceinterface.h"

#include "settings/settings_keys.h"
#include "window_messages.h"

namespace mirelo {

DeviceInterfaceLayout::DeviceInterfaceLayout(Setup& setup)
    : RadioRowLayout(setup, DEVICE_INTERFACE_KEY, SETUP_INTERFACE_LABEL, radio_choices<DeviceInterface>()) {}

} // namespace mirelo
