/*
 * Keeps the undo history of the page edits of one window. Widget items found by watch report each
 * element edit, and each report is pushed as its own step. as_one_step instead snapshots the
 * values, runs the edits with recording paused, and pushes every difference inside one macro. The
 * Undo and Redo actions are enabled only while the stack has a step and set_enabled has not turned
 * them off. An event filter on the whole application decides whether a page's text entry or the
 * Edit menu gets Ctrl+Z and the Redo keys.
 */
#include "edit_history.h"

#include "tabbar/page_undo.h"
#include "tabbar/tabbar.h"
#include "tabbar/tabbar_widgetitem.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScopedValueRollback>
#include <QUndoStack>
#include <QWidget>

namespace mirelo {

namespace {

// Besides the platform's Undo and Redo bindings, the key with its modifiers is compared with the
// extra Redo key as one sequence, so a plain Y without Ctrl is not taken for it.
bool is_history_key(const QKeyEvent& key) {
    return key.matches(QKeySequence::Undo) || key.matches(QKeySequence::Redo) ||
           QKeySequence(key.key() | int(key.modifiers())) ==
               QKeySequence(QString::fromLatin1(EDIT_REDO_OTHER_KEY));
}

// Whether the widget is a control of a page's widget item.
bool on_a_page(const QWidget& widget) {
    // Walks up every ancestor, not only the direct parent, because an entry sits inside layout
    // widgets under its item.
    for (const QWidget* above = widget.parentWidget(); above != nullptr; above = above->parentWidget()) {
        if (qobject_cast<const WidgetBaseItem*>(above) != nullptr) {
            return true;
        }
    }
    return false;
}

} // namespace

EditHistory::EditHistory(QWidget* window) : QObject(window), stack_(new QUndoStack(this)), window_(window) {
    undo_action_ = stack_->createUndoAction(this, QString::fromUtf8(EDIT_UNDO_PREFIX));
    undo_action_->setShortcuts(QKeySequence::Undo);
    redo_action_ = stack_->createRedoAction(this, QString::fromUtf8(EDIT_REDO_PREFIX));
    // The extra key is added only when the platform's Redo bindings lack it, so the same sequence
    // is never registered twice on one action.
    QList<QKeySequence> redo_keys = QKeySequence::keyBindings(QKeySequence::Redo);
    const QKeySequence other(QString::fromLatin1(EDIT_REDO_OTHER_KEY));
    if (!redo_keys.contains(other)) {
        redo_keys << other;
    }
    redo_action_->setShortcuts(redo_keys);
    // The keys work wherever the focus is in the window, also while the menu was never opened.
    window_->addAction(undo_action_);
    window_->addAction(redo_action_);
    // The stack enables its actions by whether there is a step; a session running keeps them off.
    connect(stack_, &QUndoStack::canUndoChanged, this, [this] { update_actions(); });
    connect(stack_, &QUndoStack::canRedoChanged, this, [this] { update_actions(); });
    // One filter for all text entries of the pages rather than one per entry: a page may hold thousands.
    qApp->installEventFilter(this);
}

EditHistory::~EditHistory() = default;

QMenu* EditHistory::edit_menu() {
    // Built on the first call only; later calls return the same menu.
    if (edit_menu_ == nullptr) {
        edit_menu_ = new QMenu(QString::fromUtf8(EDIT_MENU_TITLE), window_);
        edit_menu_->addAction(undo_action_);
        edit_menu_->addAction(redo_action_);
    }
    return edit_menu_;
}

void EditHistory::watch(DynamicTabBar& tabs) {
    // Only the items of the latest pages are kept for as_one_step. QPointer turns an entry null
    // once its item is deleted.
    items_.clear();
    for (WidgetBaseItem* item : tabs.findChildren<WidgetBaseItem*>()) {
        items_.emplace_back(item);
        connect(item, &WidgetBaseItem::element_edited, this,
                [this, item](int index, const std::optional<QString>& before,
                             const std::optional<QString>& after) {
                    element_edited(*item, index, before, after);
                });
    }
}

void EditHistory::clear() {
    stack_->clear();
}

void EditHistory::set_enabled(bool enabled) {
    enabled_ = enabled;
    update_actions();
}

void EditHistory::update_actions() {
    undo_action_->setEnabled(enabled_ && stack_->canUndo());
    redo_action_->setEnabled(enabled_ && stack_->canRedo());
}

void EditHistory::element_edited(WidgetBaseItem& item, int index, const std::optional<QString>& before,
                                 const std::optional<QString>& after) {
    // While as_one_step runs, single edits are not pushed; the comparison afterwards records them,
    // so nothing is recorded twice.
    if (gathering_) {
        return;
    }
    // The stack takes ownership of the released step.
    stack_->push(make_element_edit(item, index, before, after).release());
}

// Snapshots the current values of every live item that has values, so that they can be compared
// after `edits` has run.
void EditHistory::as_one_step(const QString& text, const std::function<void()>& edits) {
    struct Held {
        QPointer<WidgetBaseItem> item;
        ValueList before;
    };
    std::vector<Held> held;
    for (const QPointer<WidgetBaseItem>& item : items_) {
        if (item && item->has_values()) {
            held.push_back({item, *item->value_current});
        }
    }
    {
        // The rollback puts gathering_ back to false even when `edits` throws.
        const QScopedValueRollback<bool> gathering(gathering_, true);
        edits();
    }
    std::vector<std::unique_ptr<ElementEdit>> steps;
    for (const Held& entry : held) {
        if (!entry.item) {
            continue;
        }
        WidgetBaseItem& item = *entry.item;
        for (int i = 0; i < item.element_count(); ++i) {
            // An element past the end of the snapshot counts as having had no value. With three
            // values held and five elements now, elements 3 and 4 are compared against nullopt.
            const std::optional<QString> before =
                std::size_t(i) < entry.before.size() ? entry.before[std::size_t(i)] : std::nullopt;
            const std::optional<QString> after = item.current_at(i);
            if (before == after) {
                continue;
            }
            // A change made on the model: the page shows it now (the model has it already).
            item.restore_element(i, after);
            steps.push_back(make_element_edit(item, i, before, after));
        }
    }
    // All steps are built before the macro begins, so an `edits` that changed nothing leaves no
    // empty step on the stack.
    if (steps.empty()) {
        return;
    }
    stack_->beginMacro(text);
    for (std::unique_ptr<ElementEdit>& step : steps) {
        stack_->push(step.release());
    }
    stack_->endMacro();
}

bool EditHistory::eventFilter(QObject* watched, QEvent* event) {
    // A shortcut override that the entry accepts keeps the key for the entry's own undo. Ignoring
    // it and filtering it out sends the key to the window's actions instead.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* entry = qobject_cast<QLineEdit*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        // The key goes to the Edit menu only from an entry with no typing of its own yet, in this
        // window, on a page. Entries in dialogs and other windows keep their usual behaviour.
        if (entry != nullptr && !entry->isModified() && is_history_key(*key) && entry->window() == window_ &&
            on_a_page(*entry)) {
            // Not taken by the entry: the shortcut of the Edit menu gets the key.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace mirelo
