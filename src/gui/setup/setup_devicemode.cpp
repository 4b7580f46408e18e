#include "setup/setup_devicemode.h"

#include "settings/settings_keys.h"
#include "window_messages.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>

namespace mirelo {

DeviceIpModeLayout::DeviceIpModeLayout(Setup& setup)
    : RadioRowLayout(setup, DEVICE_MODE_KEY, SETUP_MODE_LABEL, radio_choices<DeviceIpMode>()) {
    label()->setToolTip(QString::fromLatin1(SETUP_MODE_TIP));
    // The buttons were named before the label had its tip.
    for (QAbstractButton* button : buttons()->buttons()) {
        button->setAccessibleDescription(label()->toolTip());
    }
}

} // namespace mirelo
