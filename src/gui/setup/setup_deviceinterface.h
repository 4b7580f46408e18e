// The interface row of the setup dialog: Serial or Ethernet. Its change switches which link rows of the
// dialog are enabled.
#pragma once

#include "setup/setup_row.h"

namespace mirelo {

class DeviceInterfaceLayout : public RadioRowLayout {
    Q_OBJECT
public:
    explicit DeviceInterfaceLayout(Setup& setup);
};

} // namespace mirelo
