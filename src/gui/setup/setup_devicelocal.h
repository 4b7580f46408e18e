// The local host row of the setup dialog: this machine's address and port, needed when the remote device
// is a client that connects to the program.
#pragma once

#include "setup/setup_devicehost.h"

namespace mirelo {

class DeviceLocalLayout : public HostAndPortLayout {
    Q_OBJECT
public:
    explicit DeviceLocalLayout(Setup& setup);
};

} // namespace mirelo
