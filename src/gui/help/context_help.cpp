/*
 * Opens help browsers and binds F1 in a window to that window's help page. open_help climbs to the
 * outermost window as the parent and shows the browser without blocking. add_context_help wires a
 * window-scoped action whose trigger calls open_help with the page it captured.
 */
#include "help/context_help.h"

#include "help/helpform.h"
#include "window_messages.h"

#include "app/unhandled_error.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

namespace mirelo {

HelpForm* open_help(QWidget* owner, const QString& page) {
    QWidget* top = owner ? owner->window() : nullptr;
    // window() returns a dialog itself, so the loop steps to the parent's window until a window
    // with no parent is reached.
    while (top != nullptr && top->parentWidget() != nullptr) {
        top = top->parentWidget()->window();
    }
    auto* form = new HelpForm(page, top);
    // Drops the title-bar context help button, which F1 already stands in for.
    form->setWindowFlags(form->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    form->show();
    form->raise();
    form->activateWindow();
    return form;
}

QAction* add_context_help(QWidget* window, const QString& page) {
    auto* action = new QAction(window);
    action->setShortcut(QKeySequence(QString::fromLatin1(KEY_HELP), QKeySequence::PortableText));
    // The key counts only while this window is active, so each window's F1 opens its own page.
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, window,
                     [window, page] { guarded([&] { open_help(window, page); }); });
    window->addAction(action);
    return action;
}

} // namespace mirelo
