/*
 * Builds and places the windows' actions. create_action makes an action owned by the window, with
 * its icon taken from resource_icon and its slot run through guarded. The add_actions overloads
 * then fill a menu, tool bar or other widget in list order, with a null entry standing for a
 * separator. describe_tool_buttons reads the text, tip and shortcut already on each action, so it
 * is called after the bar has been filled. The last two functions are start-up steps that run
 * before the application object exists.
 */
#include "utils.h"

#include "app/unhandled_error.h"

#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QToolBar>
#include <QWidget>

// Q_INIT_RESOURCE declares its function in the scope it is used in, which must be the global one.
static void init_compiled_resources() {
    Q_INIT_RESOURCE(resources);
}

namespace mirelo {

QAction* create_action(QObject* window, const QString& text, std::function<void(bool)> slot,
                       const QKeySequence& shortcut, const QString& icon, const QString& tip,
                       bool checkable) {
    auto* action = new QAction(text, window);
    if (!icon.isEmpty()) {
        action->setIcon(resource_icon(icon));
    }
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
    }
    if (!tip.isEmpty()) {
        action->setToolTip(tip);
        action->setStatusTip(tip);
    }
    if (slot) {
        // The slot is moved into the lambda, so the connection owns it. Using the action as the
        // context object ends the connection when the action is destroyed.
        QObject::connect(action, &QAction::triggered, action,
                         [slot = std::move(slot)](bool checked) { guarded([&] { slot(checked); }); });
    }
    action->setCheckable(checkable);
    return action;
}

QIcon resource_icon(const QString& name) {
    QIcon icon(QStringLiteral(":/%1.png").arg(name));
    // The sized forms are drawn for their size; a menu (16 px) or tool bar (24 px) picks them over a
    // scaled-down copy of the large one. Each brings its @2x form for high-density screens along.
    for (const char* size : {"16x16", "24x24", "32x32"}) {
        const QString sized = QStringLiteral(":/icons/%1/%2.png").arg(QLatin1String(size), name);
        if (QFile::exists(sized)) {
            icon.addFile(sized);
        }
    }
    return icon;
}

void describe_tool_buttons(QToolBar* bar) {
    for (QAction* action : bar->actions()) {
        QWidget* button = bar->widgetForAction(action);
        // widgetForAction gives null for an action that has no button of its own on this bar, so
        // such actions are skipped along with separators and textless ones.
        if (action->isSeparator() || button == nullptr || action->text().isEmpty()) {
            continue;
        }
        QString name = action->text();
        name.remove(QLatin1Char('&'));
        button->setAccessibleName(name);
        QString description = action->toolTip();
        if (!action->shortcut().isEmpty()) {
            // For example, tip "Read" with Ctrl+R becomes "Read (Ctrl+R)", in the platform's own
            // key notation.
            description += QStringLiteral(" (%1)").arg(action->shortcut().toString(QKeySequence::NativeText));
        }
        button->setAccessibleDescription(description);
    }
}

void add_actions(QMenu* target, const QList<QAction*>& actions) {
    for (QAction* action : actions) {
        if (action == nullptr) {
            target->addSeparator();
        } else {
            target->addAction(action);
        }
    }
}

void add_actions(QToolBar* target, const QList<QAction*>& actions) {
    for (QAction* action : actions) {
        if (action == nullptr) {
            target->addSeparator();
        } else {
            target->addAction(action);
        }
    }
}

void add_actions(QWidget* target, const QList<QAction*>& actions) {
    // Menus and tool bars go through their own overloads so that a null entry becomes a real
    // separator there.
    if (auto* menu = qobject_cast<QMenu*>(target)) {
        add_actions(menu, actions);
        return;
    }
    if (auto* bar = qobject_cast<QToolBar*>(target)) {
        add_actions(bar, actions);
        return;
    }
    for (QAction* action : actions) {
        if (action == nullptr) {
            // Other widgets get a separator action owned by the target, so it is freed with the
            // target.
            auto* separator = new QAction(target);
            separator->setSeparator(true);
            target->addAction(separator);
        } else {
            target->addAction(action);
        }
    }
}

void init_resources() {
    init_compiled_resources();
}

void skip_opengl_at_start() {
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
}

} // namespace mirelo
