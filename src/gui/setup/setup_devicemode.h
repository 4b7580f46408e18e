// The remote mode row of the setup dialog: the role the remote device plays on the network (UDP or TCP,
// client or server); the program takes the opposite role.
#pragma once

#include "setup/setup_row.h"

namespace mirelo {

class DeviceIpModeLayout : public RadioRowLayout {
    Q_OBJECT
public:
    explicit DeviceIpModeLayout(Setup& setup);
};

} // namespace mirelo
