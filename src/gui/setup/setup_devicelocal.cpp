/*
 * The local host row: the shared host-and-port row with the local key, label and tip.
 */
#include "setup/setup_devicelocal.h"

#include "settings/settings_keys.h"
#include "window_messages.h"

namespace mirelo {

DeviceLocalLayout::DeviceLocalLayout(Setup& setup)
    : HostAndPortLayout(setup, DEVICE_LOCAL_KEY, SETUP_LOCAL_LABEL, QString::fromLatin1(SETUP_LOCAL_TIP)) {}

} // namespace mirelo
