/*
 * Builds the Device menu's actions and turns each triggered entry into a request signal carrying
 * the null QString, except Setup, which shows the owned Setup dialog and reports port changes.
 * menu_action binds each action to a member slot of this menu, so the slots are the only path from
 * an action to a signal. The constructor makes all actions first and then places them in groups,
 * with Quit added on its own after a final separator.
 */
#include "setup/menu.h"

#include "setup/setup.h"
#include "utils.h"
#include "window_messages.h"

namespace mirelo {

namespace {

// Every entry has a key of its own, which the menu shows beside it, besides the mnemonic in its text.
QAction* menu_action(SetupMenu* menu, const char* text, const char* icon, const char* tip, const char* key,
                     void (SetupMenu::*slot)()) {
    // The lambda drops the checked flag and calls the slot through the member pointer.
    // PortableText reads the key text in its portable form, the same on every platform and
    // language, not in the native or translated form.
    return create_action(
        menu, QString::fromLatin1(text), [menu, slot](bool) { (menu->*slot)(); },
        QKeySequence(QString::fromLatin1(key), QKeySequence::PortableText), QString::fromLatin1(icon),
        QString::fromLatin1(tip));
}

} // namespace

// The setup dialog is parented to `parent`, the window, not to this menu; the menu owns the Setup
// object through the unique_ptr, and `ports` is moved into it.
SetupMenu::SetupMenu(Settings& settings_, const QStringList& devices, QWidget* parent, PortEnumeration ports)
    : QMenu(parent),
      settings(settings_),
      available_devices(devices),
      setup(std::make_unique<Setup>(settings_, devices, parent, std::move(ports))) {
    // Every action's parent is this menu, so the menu owns them all.
    setTitle(QString::fromLatin1(MENU_DEVICE_TITLE));
    device_read_action = menu_action(this, MENU_DEVICE_READ_TEXT, MENU_DEVICE_READ_ICON, MENU_DEVICE_READ_TIP,
                                     KEY_DEVICE_READ, &SetupMenu::run_device_read);
    device_write_changes_action = menu_action(this, MENU_DEVICE_WRITE_CHANGES_TEXT,
                                              MENU_DEVICE_WRITE_CHANGES_ICON, MENU_DEVICE_WRITE_CHANGES_TIP,
                                              KEY_DEVICE_WRITE_CHANGES, &SetupMenu::run_device_write_changes);
    device_write_all_action =
        menu_action(this, MENU_DEVICE_WRITE_ALL_TEXT, MENU_DEVICE_WRITE_ALL_ICON, MENU_DEVICE_WRITE_ALL_TIP,
                    KEY_DEVICE_WRITE_ALL, &SetupMenu::run_device_write_all);
    device_find_action = menu_action(this, MENU_DEVICE_FIND_TEXT, MENU_DEVICE_FIND_ICON, MENU_DEVICE_FIND_TIP,
                                     KEY_DEVICE_FIND, &SetupMenu::run_device_find);
    device_setup_action = menu_action(this, MENU_DEVICE_SETUP_TEXT, MENU_DEVICE_SETUP_ICON,
                                      MENU_DEVICE_SETUP_TIP, KEY_DEVICE_SETUP, &SetupMenu::run_device_setup);
    file_read_action = menu_action(this, MENU_FILE_READ_TEXT, MENU_FILE_READ_ICON, MENU_FILE_READ_TIP,
                                   KEY_FILE_READ, &SetupMenu::run_file_read);
    file_write_action = menu_action(this, MENU_FILE_WRITE_TEXT, MENU_FILE_WRITE_ICON, MENU_FILE_WRITE_TIP,
                                    KEY_FILE_WRITE, &SetupMenu::run_file_write);
    file_read_old_action =
        menu_action(this, MENU_FILE_READ_OLD_TEXT, MENU_FILE_READ_OLD_ICON, MENU_FILE_READ_OLD_TIP,
                    KEY_FILE_READ_OLD, &SetupMenu::run_file_read_old);
    // Quit gets no icon, so it passes an empty icon name.
    quit_action = menu_action(this, MENU_QUIT_TEXT, "", MENU_QUIT_TIP, KEY_QUIT, &SetupMenu::run_quit);
    // The null entries sit between the groups: reads and writes, find and setup, file read and
    // write, then the old-format read.
    add_actions(this, {device_read_action, device_write_changes_action, device_write_all_action, nullptr,
                       device_find_action, device_setup_action, nullptr, file_read_action, file_write_action,
                       nullptr, file_read_old_action});
    // Quit stays the last entry: entries added later go before it.
    addSeparator();
    addAction(quit_action);
}

// Defined here, where Setup is a complete type, so the unique_ptr can delete it.
SetupMenu::~SetupMenu() = default;

// show() rescans the ports, so the changes read next are those of this showing. Nothing is emitted
// when both lists are empty, which is also what a failed enumeration or an unchanged list gives.
void SetupMenu::run_device_setup() {
    setup->show();
    const auto [lost, gained] = setup->get_port_changes();
    if (!lost.isEmpty() || !gained.isEmpty()) {
        Q_EMIT device_ports_have_changed(lost, gained);
    }
}

void SetupMenu::run_device_read() {
    // The null QString satisfies the signal's parameter; the request itself carries no data.
    Q_EMIT device_read_requested(QString());
}

void SetupMenu::run_device_write_changes() {
    Q_EMIT device_write_changes_requested(QString());
}

void SetupMenu::run_device_write_all() {
    Q_EMIT device_write_all_requested(QString());
}

void SetupMenu::run_device_find() {
    Q_EMIT device_find_requested(QString());
}

void SetupMenu::run_file_read() {
    Q_EMIT file_read_requested(QString());
}

void SetupMenu::run_file_write() {
    Q_EMIT file_write_requested(QString());
}

void SetupMenu::run_file_read_old() {
    Q_EMIT file_read_old_requested(QString());
}

void SetupMenu::run_quit() {
    Q_EMIT quit_requested();
}

} // namespace mirelo
