// Moving between the configuration's tabs from the keyboard: Ctrl+Tab and Ctrl+PgDown go to the next tab,
// Ctrl+Shift+Tab and Ctrl+PgUp to the previous one, wherever the focus is in the window. The walk visits
// every tab in reading order, the tabs of a nested tab widget in turn at the tab that holds them, and
// wraps around at either end.
#pragma once

#include <functional>
#include <utility>
#include <vector>

class QKeySequence;
class QTabWidget;
class QWidget;

namespace mirelo {

// One place the walk stops at: the tab to show in each tab widget from the top one down.
using TabStop = std::vector<std::pair<QTabWidget*, int>>;

// Every stop of `top` in walking order. A tab whose page holds nested tab widgets (with tabs) is reached
// through the stops of its nested tabs; any other tab is a stop of its own.
std::vector<TabStop> tab_stops(QTabWidget& top);

// Shows the stop `step` places after the one shown now (before it for a negative step), wrapping around,
// and puts the focus on the tab bar of the innermost tab widget so that a screen reader names the tab.
// Returns the stop shown; nothing happens without tabs.
TabStop step_tab(QTabWidget& top, int step);

// The keys of the walk: +1 for the next stop, -1 for the previous one, 0 for any other key.
int tab_key_step(const QKeySequence& key);

// Gives `window` the keys of the walk, over the tab widget that `top` returns when a key is pressed (the
// main window replaces its tab widget at every read). They are taken before any control of the window
// sees them: a text field or a tab widget of a page would otherwise keep Ctrl+Tab for itself.
void add_tab_keys(QWidget* window, std::function<QTabWidget*()> top);

} // namespace mirelo
