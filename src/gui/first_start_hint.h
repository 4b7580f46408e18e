// What the empty page area says before a configuration is shown: the two steps to a first read (set up
// the device, then read it) with the menu entries and their keys. The main window shows it while it has
// no pages.
#pragma once

#include <QLabel>

namespace mirelo {

class SetupMenu;

class FirstStartHint : public QLabel {
    Q_OBJECT
public:
    // The keys shown are those of `menu`'s entries, so the hint never names a key the menu does not have.
    explicit FirstStartHint(const SetupMenu& menu, QWidget* parent = nullptr);

    // The hint's text for these entries of the Device menu.
    static QString text_for(const SetupMenu& menu);
};

} // namespace mirelo
