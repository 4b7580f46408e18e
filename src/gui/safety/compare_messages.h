// The texts of the window's comparison of the shown configuration with a saved file or a back-up: the
// Device menu entry, the file dialog, the compare window and its log lines. Patterns hold "{}" fields
// filled with mirelo::format.
#pragma once

namespace mirelo {

inline constexpr const char COMPARE_ACTION_TEXT[] = "&Compare with file...";
inline constexpr const char COMPARE_ACTION_TIP[] =
    "Compare the shown configuration with a saved file or a back-up, and take the file's values";
inline constexpr const char COMPARE_OPEN_TITLE[] = "Select File to Compare";
inline constexpr const char COMPARE_NOTHING_SHOWN[] = "Nothing to compare: read the device or a file first";

inline constexpr const char COMPARE_WINDOW_TITLE[] = "Compare with {}";
inline constexpr const char COMPARE_SUMMARY_DIFFER[] =
    "{} elements of the shown configuration differ from {}";
inline constexpr const char COMPARE_SUMMARY_EQUAL[] = "The shown configuration and {} hold the same values";
inline constexpr const char COMPARE_COLUMN_TAB[] = "Tab";
inline constexpr const char COMPARE_COLUMN_LABEL[] = "Label";
inline constexpr const char COMPARE_COLUMN_POSITION[] = "Position";
inline constexpr const char COMPARE_COLUMN_SHOWN[] = "Shown";
inline constexpr const char COMPARE_COLUMN_FILE[] = "File";
// A label that the group holds more than once: which of them, counted from 1.
inline constexpr const char COMPARE_LABEL_OCCURRENCE[] = "{} ({})";
// An element one of the two configurations does not hold.
inline constexpr const char COMPARE_MISSING[] = "(missing)";
inline constexpr const char COMPARE_TAKE[] = "&Take the file's values";
inline constexpr const char COMPARE_TAKEN[] =
    "Took {} of the file's values: the pages show them in yellow, and \"Write changes to device\" sends "
    "them.";
inline constexpr const char COMPARE_NOT_TAKEN[] =
    "{} could not be taken: read-only, missing on one side, or not offered by the page.";

inline constexpr const char COMPARE_LOG_ROWS[] =
    "Compared the shown configuration with {}: {} elements differ";
inline constexpr const char COMPARE_LOG_TAKEN[] = "Took {} values from {} as edits";
inline constexpr const char COMPARE_LOG_NO_ITEM[] = "No page shows widget {} of group {}";

} // namespace mirelo
