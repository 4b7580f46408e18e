// The edit state of a configuration page or tab widget (unchanged, changed, error), the colours its tab
// takes for each, and the small state machine that passes a report up from a control to its page, from a
// page to the tab widget above it, and from a nested tab widget to the page that holds it.
#pragma once

#include <QString>

#include <optional>
#include <variant>
#include <vector>

class QObject;
class QWidget;

namespace mirelo {

// Tab colours: named colours of the style-sheet language.
inline constexpr const char TAB_COLOUR_UNCHANGED_SELECTED[] = "white";
inline constexpr const char TAB_COLOUR_UNCHANGED_UNSELECTED[] = "lightgrey";
inline constexpr const char TAB_COLOUR_CHANGED_SELECTED[] = "lightyellow";
inline constexpr const char TAB_COLOUR_CHANGED_UNSELECTED[] = "yellow";
inline constexpr const char TAB_COLOUR_ERROR_SELECTED[] = "lightpink";
inline constexpr const char TAB_COLOUR_ERROR_UNSELECTED[] = "red";
inline constexpr const char TAB_COLOUR_BORDER[] = "darkgrey";
inline constexpr const char TAB_COLOUR_TEXT[] = "black";

// The colours of one tab: while it is selected and while it is not.
struct TabColours {
    const char* selected;
    const char* unselected;
};
inline constexpr TabColours TAB_COLOURS_UNCHANGED{TAB_COLOUR_UNCHANGED_SELECTED,
                                                  TAB_COLOUR_UNCHANGED_UNSELECTED};
inline constexpr TabColours TAB_COLOURS_CHANGED{TAB_COLOUR_CHANGED_SELECTED, TAB_COLOUR_CHANGED_UNSELECTED};
inline constexpr TabColours TAB_COLOURS_ERROR{TAB_COLOUR_ERROR_SELECTED, TAB_COLOUR_ERROR_UNSELECTED};

// The style sheet of a tab bar whose tabs take the given colours; an absent colour is the unchanged one.
QString make_qtabbar_stylesheet(const std::optional<QString>& selected = std::nullopt,
                                const std::optional<QString>& unselected = std::nullopt);

// What is reported: a control of a widget item (compared by identity) or a tab index (by value).
using TabEntry = std::variant<int, const QObject*>;

// What a state reports to and colours through: a tab widget (for its pages) or a page (for a nested tab
// widget). The main window takes no reports and is no TabStateParent.
class TabStateParent {
public:
    virtual ~TabStateParent() = default;
    virtual void set_unchanged(const TabEntry& entry) = 0;
    virtual void set_changed(const TabEntry& entry) = 0;
    virtual void set_error(const TabEntry& entry) = 0;
    virtual void colour_tab(const TabEntry& entry, const TabColours& colours) = 0;
    // The position of a child (a page in a tab widget; a page answers 0 for its nested tab widget), or -1.
    virtual int position_of(const QWidget* child) const = 0;
    // The number of tabs, which is the index that a child about to be appended will receive.
    virtual int tab_count() const = 0;

protected:
    TabStateParent() = default;
};

// Something whose tabs can be coloured: the tab widget that owns a state.
class TabColourer {
public:
    virtual ~TabColourer() = default;
    virtual void colorTab(int index, const QString& selected, const QString& unselected) = 0;

protected:
    TabColourer() = default;
};

class TabBarState {
public:
    enum class State { unchanged, changed, error };
    enum class Trigger { set_unchanged, set_changed, set_error };

    // `me`: the page or tab widget that owns the state; `parent`: where it reports (null: nowhere);
    // `tabs`: `me`'s own tab colouring when `me` is a tab widget, null for a page.
    TabBarState(QWidget* me, TabStateParent* parent, TabColourer* tabs = nullptr);

    void set_unchanged(const TabEntry& entry);
    void set_changed(const TabEntry& entry);
    void set_error(const TabEntry& entry);
    void colour_tab(const TabEntry& entry, const TabColours& colours);
    // Paints tab `index` of the parent in the colours of the current state.
    void refresh_colour(int index);

    State state() const { return state_; }
    const std::vector<TabEntry>& items_changed() const { return items_changed_; }
    const std::vector<TabEntry>& items_error() const { return items_error_; }

    bool matches_unchanged() const;
    bool matches_changed() const;
    bool matches_error() const;

    // Fires a trigger: the first transition for it from the current state whose guard holds moves the
    // machine and runs the entry action of the target state, also when the target is the current state.
    // Returns whether a transition was taken.
    bool fire(Trigger trigger);

    static TabColours colours_of(State state);

private:
    struct Transition {
        Trigger trigger;
        State source;
        State target;
        bool (TabBarState::*guard)() const; // null: always
    };
    static const Transition TRANSITIONS[9];

    void on_enter(State state);
    // Index of `me` in its parent, or the index it is about to receive when it is not there yet.
    int index_in_parent() const;

    QWidget* me_;
    TabStateParent* parent_;
    TabColourer* tabs_;
    std::vector<TabEntry> items_changed_;
    std::vector<TabEntry> items_error_;
    State state_ = State::unchanged;
};

} // namespace mirelo
