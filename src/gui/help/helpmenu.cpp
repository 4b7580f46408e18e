#include "help/helpmenu.h"

#include "app/build_config.h"
#include "app/messages.h"
#include "app/text_format.h"
#include "app/utils.h"
#include "help/context_help.h"
#include "help/helpform.h"
#include "utils.h"
#include "window_messages.h"

#include <QMessageBox>

namespace mirelo {

HelpMenu::HelpMenu(QWidget* parent) : QMenu(parent) {
    setTitle(QString::fromLatin1(HELP_MENU_TITLE));
    add_actions(this, {create_action(
                           this, QString::fromLatin1(HELP_ABOUT_TEXT), [this](bool) { help_about(); },
                           QKeySequence(), QString::fromLatin1(HELP_ABOUT_ICON)),
                       // F1 in the main window: its page is the start page.
                       create_action(
                           this, QString::fromLatin1(HELP_HELP_TEXT), [this](bool) { help_help(); },
                           QKeySequence(QString::fromLatin1(KEY_HELP), QKeySequence::PortableText),
                           QString::fromLatin1(HELP_HELP_ICON))});
}

QString HelpMenu::about_text() {
    return format(HELP_ABOUT_BODY, APP_NAME, QString::fromUtf8(build::VERSION_TEXT), HELP_RIGHTS_NOTICE,
                  get_git_hash(), HELP_WEB_ADDRESS, HELP_MAKER_NAME, HELP_TAG_LINE);
}

void HelpMenu::help_about() {
    QMessageBox::about(parentWidget() ? parentWidget() : this, QString::fromLatin1(HELP_ABOUT_TITLE),
                       about_text());
}

void HelpMenu::help_help() {
    // The browser belongs to the window that holds this menu: a closed pop-up menu makes a poor parent
    // for a window of its own.
    open_help(parentWidget() ? parentWidget() : this, QString::fromLatin1(HELP_MAIN_PAGE));
}

} // namespace mirelo
