// The undo history of page edits: a QUndoStack of element edits (page_undo.h) that the main window owns,
// with the Edit menu's Undo and Redo entries (Ctrl+Z; Ctrl+Shift+Z or Ctrl+Y). The window has it watch
// every set of pages it builds and clears it when the pages' values are replaced or committed (a read, a
// restore, a successful write). Other windows that change values of the shown configuration (taking a
// compared file's values) make their change one step through as_one_step.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QUndoStack;
class QWidget;

namespace mirelo {

class DynamicTabBar;
class WidgetBaseItem;

inline constexpr const char EDIT_MENU_TITLE[] = "&Edit";
inline constexpr const char EDIT_UNDO_PREFIX[] = "&Undo";
inline constexpr const char EDIT_REDO_PREFIX[] = "&Redo";
// The step of taking a compared file's values into the pages.
inline constexpr const char EDIT_TEXT_FILE_VALUES[] = "taking the file's values";
// Redo's other key, beside the platform's own (Ctrl+Shift+Z here, Ctrl+Y on Windows): both work everywhere.
inline constexpr const char EDIT_REDO_OTHER_KEY[] = "Ctrl+Y";

class EditHistory : public QObject {
    Q_OBJECT
public:
    // `window` holds the actions, so that their keys work wherever the focus is in it.
    explicit EditHistory(QWidget* window);
    ~EditHistory() override;

    QUndoStack& stack() const { return *stack_; }
    QAction* undo_action() const { return undo_action_; }
    QAction* redo_action() const { return redo_action_; }
    // The "&Edit" menu with Undo and Redo, made on first call; parented to the window.
    QMenu* edit_menu();

    // Records the edits of every widget item on these pages (nested pages included) from now on.
    void watch(DynamicTabBar& tabs);
    // Forgets every step: the values the steps lead back to are no longer those shown (new pages) or no
    // longer count as changes (committed).
    void clear();
    // While the window runs a session, Undo and Redo are off, so that no edit changes the values a
    // session is reading or writing.
    void set_enabled(bool enabled);

    // Runs `edits` and records every element of the watched pages whose value it changed as one step
    // named `text`. The edits may be made on the pages or straight on the model's values (a value put into
    // value_current and announced through the widget's callback); either way the pages then show the new
    // values in their colours, and one Undo brings back every old value. Nothing is recorded when nothing
    // changed.
    void as_one_step(const QString& text, const std::function<void()>& edits);

protected:
    // A page's text entry keeps Ctrl+Z for its own typing while that is not taken yet; once taken (or
    // before any typing) the keys reach the Edit menu. Installed on the application.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void element_edited(WidgetBaseItem& item, int index, const std::optional<QString>& before,
                        const std::optional<QString>& after);
    void update_actions();

    QUndoStack* stack_;
    QAction* undo_action_;
    QAction* redo_action_;
    QMenu* edit_menu_ = nullptr;
    QWidget* window_;
    std::vector<QPointer<WidgetBaseItem>> items_;
    bool enabled_ = true;
    // as_one_step runs: page edits are gathered by comparing values, not recorded one by one.
    bool gathering_ = false;
};

} // namespace mirelo
