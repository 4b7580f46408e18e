// Help by context: F1 in a window opens the help browser at the page about that window. The main window,
// the setup dialog and the Discover window each name their page; the Help menu opens the start page.
#pragma once

#include <QString>

class QAction;
class QWidget;

namespace mirelo {

class HelpForm;

// Opens a help browser on `page`, a file under ":/help" with an optional "#anchor", without blocking. It
// belongs to the outermost window above `owner`, so that it stays open when a dialog is closed, and
// deletes itself when it is closed.
HelpForm* open_help(QWidget* owner, const QString& page);

// Gives `window` an F1 action that opens the help at `page` while that window is in front. The action is
// a child of `window` and returned.
QAction* add_context_help(QWidget* window, const QString& page);

} // namespace mirelo
