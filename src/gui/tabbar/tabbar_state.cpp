/*
 * Tracks which controls or tabs below a page or tab widget are changed or in error, derives the
 * widget's own state from those two lists and reports it upward. Each set_* call first updates the
 * lists, then paints the entry's tab through the TabColourer, then fires the matching trigger. The
 * transition table, guarded by the matches_* checks, decides whether the state moves. on_enter
 * then hands the new state to the parent, with this widget's tab index as the entry.
 */
#include "tabbar/tabbar_state.h"

#include <algorithm>

namespace mirelo {

QString make_qtabbar_stylesheet(const std::optional<QString>& selected,
                                const std::optional<QString>& unselected) {
    // A missing colour falls back to the unchanged one; %4 fills both the background and the
    // bottom border of the selected tab.
    const QString sel = selected.value_or(QString::fromLatin1(TAB_COLOUR_UNCHANGED_SELECTED));
    const QString unsel = unselected.value_or(QString::fromLatin1(TAB_COLOUR_UNCHANGED_UNSELECTED));
    // Every tab starts from the unchanged unselected colour; the selected tab merges with its page and
    // the others sit two pixels lower.
    return QStringLiteral(
               "QTabBar::tab { background: %1; color: %2; border-width: 1px; border-style: solid; "
               "border-color: %3; padding-left: 8px; padding-right: 8px; margin-left: 0px; "
               "margin-right: 0px; }"
               "QTabBar::tab:selected { background: %4; border-bottom-color: %4; margin-top: 0px; }"
               "QTabBar::tab:!selected { background: %5; border-bottom-color: %3; margin-top: 2px; }")
        .arg(QString::fromLatin1(TAB_COLOUR_UNCHANGED_UNSELECTED), QString::fromLatin1(TAB_COLOUR_TEXT),
             QString::fromLatin1(TAB_COLOUR_BORDER), sel, unsel);
}

namespace {

// Keeps an entry at most once, so reporting the same control twice counts once.
void add_unique(std::vector<TabEntry>& list, const TabEntry& entry) {
    if (std::find(list.begin(), list.end(), entry) == list.end()) {
        list.push_back(entry);
    }
}

// Erases every equal entry; an entry that is absent is ignored.
void remove(std::vector<TabEntry>& list, const TabEntry& entry) {
    list.erase(std::remove(list.begin(), list.end(), entry), list.end());
}

} // namespace

// One transition per trigger and source state, in the order in which they are tried.
const TabBarState::Transition TabBarState::TRANSITIONS[9] = {
    {Trigger::set_unchanged, State::changed, State::unchanged, &TabBarState::matches_unchanged},
    {Trigger::set_unchanged, State::error, State::unchanged, &TabBarState::matches_unchanged},
    {Trigger::set_unchanged, State::unchanged, State::unchanged, nullptr},
    {Trigger::set_changed, State::unchanged, State::changed, &TabBarState::matches_changed},
    {Trigger::set_changed, State::error, State::changed, &TabBarState::matches_changed},
    {Trigger::set_changed, State::changed, State::changed, nullptr},
    {Trigger::set_error, State::unchanged, State::error, &TabBarState::matches_error},
    {Trigger::set_error, State::changed, State::error, &TabBarState::matches_error},
    {Trigger::set_error, State::error, State::error, nullptr},
};

TabBarState::TabBarState(QWidget* me, TabStateParent* parent, TabColourer* tabs)
    : me_(me), parent_(parent), tabs_(tabs) {}

// Error outranks changed: with entries in both lists only matches_error holds.
bool TabBarState::matches_unchanged() const {
    return items_error_.empty() && items_changed_.empty();
}

bool TabBarState::matches_changed() const {
    return items_error_.empty() && !items_changed_.empty();
}

bool TabBarState::matches_error() const {
    return !items_error_.empty();
}

TabColours TabBarState::colours_of(State state) {
    switch (state) {
    case State::changed:
        return TAB_COLOURS_CHANGED;
    case State::error:
        return TAB_COLOURS_ERROR;
    case State::unchanged:
        break;
    }
    return TAB_COLOURS_UNCHANGED;
}

// The lists change before fire, so the guard sees them without this entry: with items_changed_ {a}
// and no errors, set_unchanged(a) empties both and the state moves to unchanged, while with {a, b}
// it stays changed and nothing is reported.
void TabBarState::set_unchanged(const TabEntry& entry) {
    remove(items_changed_, entry);
    remove(items_error_, entry);
    colour_tab(entry, TAB_COLOURS_UNCHANGED);
    fire(Trigger::set_unchanged);
}

void TabBarState::set_changed(const TabEntry& entry) {
    add_unique(items_changed_, entry);
    remove(items_error_, entry);
    colour_tab(entry, TAB_COLOURS_CHANGED);
    fire(Trigger::set_changed);
}

// An entry in error leaves items_changed_, and set_changed does the reverse, so these calls keep
// each entry in at most one list.
void TabBarState::set_error(const TabEntry& entry) {
    add_unique(items_error_, entry);
    remove(items_changed_, entry);
    colour_tab(entry, TAB_COLOURS_ERROR);
    fire(Trigger::set_error);
}

void TabBarState::colour_tab(const TabEntry& entry, const TabColours& colours) {
    if (tabs_ == nullptr) {
        return; // a page has no tabs of its own
    }
    // An int entry names the tab directly; a control entry colours the tab at this widget's
    // position in its parent, or -1 without a parent.
    const int* index = std::get_if<int>(&entry);
    const int tab = index != nullptr ? *index : (parent_ != nullptr ? parent_->position_of(me_) : -1);
    tabs_->colorTab(tab, QString::fromLatin1(colours.selected), QString::fromLatin1(colours.unselected));
}

void TabBarState::refresh_colour(int index) {
    if (parent_ != nullptr) {
        parent_->colour_tab(index, colours_of(state_));
    }
}

// Self-transitions are unguarded, so repeating the current state's trigger reruns on_enter and
// reports again; a failing guard leaves the state and the parent untouched.
bool TabBarState::fire(Trigger trigger) {
    for (const Transition& transition : TRANSITIONS) {
        if (transition.trigger != trigger || transition.source != state_) {
            continue;
        }
        if (transition.guard != nullptr && !(this->*transition.guard)()) {
            return false;
        }
        state_ = transition.target;
        on_enter(state_);
        return true;
    }
    return false;
}

// Called only after on_enter has checked parent_; a widget not yet in a parent with three tabs
// reports as tab 3.
int TabBarState::index_in_parent() const {
    const int index = parent_->position_of(me_);
    return index >= 0 ? index : parent_->tab_count();
}

void TabBarState::on_enter(State state) {
    if (parent_ == nullptr) {
        return;
    }
    // The parent's set_* receives this widget's tab index as an int entry, so the state is passed
    // one level up.
    const int index = index_in_parent();
    switch (state) {
    case State::unchanged:
        parent_->set_unchanged(index);
        break;
    case State::changed:
        parent_->set_changed(index);
        break;
    case State::error:
        parent_->set_error(index);
        break;
    }
}

} // namespace mirelo
