// What the configuration pages tell people who do not see their colours or use no mouse: the accessible
// name and description of every control on a page, the edit-state cue of a control in words (description
// and tool tip), the keyboard focus order of a page, and the tool tip and icon that say a tab's edit state.
// Used by the widget items (cues), the page builder (names, focus order) and the pages (tab cues).
#pragma once

#include <QIcon>
#include <QString>

#include <vector>

class QWidget;

namespace mirelo {

class DynamicTabBar;
class DynamicTabPage;
class WidgetBaseItem;

// The edit-state cue of a control, in words: for screen readers in its accessible description, for
// everyone in its tool tip.
inline constexpr const char PAGE_CUE_CHANGED[] = "changed";
inline constexpr const char PAGE_CUE_ERROR[] = "error: {}";
inline constexpr const char PAGE_TIP_CHANGED[] = "Changed";
inline constexpr const char PAGE_TIP_ERROR[] = "Error: {}";
// Why an element is in error.
inline constexpr const char PAGE_ERROR_NOT_READ[] = "no value was read";
inline constexpr const char PAGE_ERROR_NOT_A_NUMBER[] = "{} is not a number";
inline constexpr const char PAGE_ERROR_NOT_A_CHOICE[] = "{} is not one of the choices";
inline constexpr const char PAGE_ERROR_NOT_A_CAP_CODE[] = "not a valid CAP code";
inline constexpr const char PAGE_ERROR_UNUSABLE[] = "the value cannot be shown";
// The accessible name of a control: the widget's label, a blank and the element's number in an array, the
// separator and the part.
inline constexpr const char PAGE_NAME_PART_SEPARATOR[] = ", ";
inline constexpr const char PAGE_PART_BIT[] = "bit {}, {}";
inline constexpr const char PAGE_PART_CAP_BAUD[] = "baud rate and type";
inline constexpr const char PAGE_PART_CAP_ADDRESS[] = "address";
inline constexpr const char PAGE_PART_CAP_FUNCTION[] = "function code";
inline constexpr const char PAGE_PART_CAP_PAYLOAD[] = "message";
inline constexpr const char PAGE_PART_CAP_FREEFORM[] = "free format entry";
inline constexpr const char PAGE_PART_CAP_SWITCH[] = "normal entry";
// A tab's edit state in words: "2 changed, 1 error".
inline constexpr const char TAB_CUE_CHANGED[] = "{} changed";
inline constexpr const char TAB_CUE_ERROR[] = "{} error";
inline constexpr const char TAB_CUE_ERRORS[] = "{} errors";
inline constexpr const char TAB_CUE_SEPARATOR[] = ", ";

enum class EditCue { unchanged, changed, error };

// The controls of a control that take the keyboard focus: itself and its parts, in reading order.
std::vector<QWidget*> focus_targets(QWidget* control);

// Gives every control of the item its accessible name and description, and takes read-only entries out of
// the Tab order (they still take a click, so their text can be copied).
void describe_controls(WidgetBaseItem& item);

// Shows a control's edit state in words on it and its parts: the description starts with the cue and
// goes on with the part's own tool tip and the item's help; the tool tip adds the cue to the part's own.
// `reason` says why an element is in error.
void show_edit_cue(QWidget* control, EditCue cue, const QString& reason, const QString& help);

// Puts the controls of tab `index` of `tabs` in the focus chain in the page's layout order, after the
// tab bar (first page) or after the controls of the page before.
void order_page_focus(DynamicTabBar& tabs, int index);

// The counts of a page's elements that are changed and in error, nested pages included.
struct EditCounts {
    int changed = 0;
    int errors = 0;
};
EditCounts edit_counts(const DynamicTabPage& page);
// "2 changed, 1 error"; empty when nothing is.
QString edit_counts_text(const EditCounts& counts);
// The small icon beside a tab's title: none when unchanged.
QIcon edit_state_icon(const EditCounts& counts);
// Sets the tool tip and icon of the page's tab, and of the tabs that hold it when it is nested.
void refresh_tab_cue(DynamicTabPage& page);

} // namespace mirelo
