// Widget helpers shared by the windows: actions for menus and tool bars built from resource icons, and
// the filling of a menu or tool bar from a list of actions with separators.
#pragma once

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

class QMenu;
class QToolBar;
class QWidget;

namespace mirelo {

// A QAction owned by `window` with `text`. Empty arguments count as absent; with an icon name the icon
// is the resource ":/<icon>.png"; a tip is both tool tip and status tip; the slot gets triggered(bool)
// and runs guarded, so an error it raises reaches the unhandled-error handler instead of Qt.
QAction* create_action(QObject* window, const QString& text, std::function<void(bool)> slot = {},
                       const QKeySequence& shortcut = QKeySequence(), const QString& icon = QString(),
                       const QString& tip = QString(), bool checkable = false);

// The resource icon ":/<name>.png" together with the forms drawn for 16, 24 and 32 pixels where there are
// such forms.
QIcon resource_icon(const QString& name);

// Names each button of `bar` that shows an action for screen readers: the action's text without its
// mnemonic, and as description its tip and its key ("Read from the selected device (Ctrl+R)").
void describe_tool_buttons(QToolBar* bar);

// Adds the actions in order; a null entry adds a separator.
void add_actions(QMenu* target, const QList<QAction*>& actions);
void add_actions(QToolBar* target, const QList<QAction*>& actions);
void add_actions(QWidget* target, const QList<QAction*>& actions);

// Makes the program's compiled-in resources (icons, splash, help pages) available; the widget library
// is static, so the program calls this once at start.
void init_resources();

// The windows draw with Qt's raster engine only. Without being told, Qt's X11 platform loads the OpenGL
// stack (libGL, the Mesa driver and its compiler) while the application object is built, which takes
// about as long as the rest of the start-up. Called before the application object; a choice the user
// made in QT_XCB_GL_INTEGRATION is kept.
void skip_opengl_at_start();

} // namespace mirelo
