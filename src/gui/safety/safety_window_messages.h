// The texts of the window's side of the safety net around writes: the Device menu's entries for the
// back-up list and the preferences, the back-up list, the review of a write and the preferences dialog.
// Patterns hold "{}" fields filled with mirelo::format.
#pragma once

namespace mirelo {

// Device menu.
inline constexpr const char SAFETY_RESTORE_TEXT[] = "Restore from back-up...";
inline constexpr const char SAFETY_RESTORE_ICON[] = "file_read";
inline constexpr const char SAFETY_RESTORE_TIP[] =
    "Show a configuration saved automatically by a read or a write";
inline constexpr const char SAFETY_PREFERENCES_TEXT[] = "Back-ups and checks...";
inline constexpr const char SAFETY_PREFERENCES_ICON[] = "settings_edit";
inline constexpr const char SAFETY_PREFERENCES_TIP[] =
    "Automatic back-ups, the review before writing and the read-back check";

// The back-up list.
inline constexpr const char BACKUP_LIST_TITLE[] = "Restore from back-up";
inline constexpr const char BACKUP_LIST_INTRO[] = "Back-ups in {}, newest first:";
inline constexpr const char BACKUP_LIST_EMPTY[] = "There are no back-ups in {}.";
inline constexpr const char BACKUP_LIST_DEVICE[] = "Device";
inline constexpr const char BACKUP_LIST_TIME[] = "Time";
inline constexpr const char BACKUP_LIST_SERIAL[] = "Serial number";
inline constexpr const char BACKUP_LIST_KIND[] = "Kind";
inline constexpr const char BACKUP_LIST_NO_SERIAL[] = "-";
inline constexpr const char BACKUP_LIST_RESTORE[] = "Restore";
inline constexpr int BACKUP_LIST_WIDTH = 560;
inline constexpr int BACKUP_LIST_HEIGHT = 360;

// The review of a write.
inline constexpr const char REVIEW_TITLE[] = "Review the write";
inline constexpr const char REVIEW_INTRO[] =
    "The write sends {} element(s) to the device, {} of them changed (first, in yellow). Nothing is sent "
    "before you click Write.";
inline constexpr const char REVIEW_NOT_READ_NOTE[] =
    "The values come from a file: what the device holds now was not read (\"-\").";
inline constexpr const char REVIEW_TAB[] = "Tab";
inline constexpr const char REVIEW_LABEL[] = "Label";
inline constexpr const char REVIEW_POSITION[] = "Position";
inline constexpr const char REVIEW_READ[] = "Value read";
inline constexpr const char REVIEW_VALUE[] = "Value to write";
inline constexpr const char REVIEW_CHANGED_COLOUR[] = "yellow";
inline constexpr const char REVIEW_DO_NOT_ASK[] = "Do not ask again";
inline constexpr const char REVIEW_WRITE[] = "Write";
// Rows the dialog asks room for before its table scrolls, and the rows whose text sizes the columns.
inline constexpr int REVIEW_VISIBLE_ROWS = 18;
inline constexpr int REVIEW_MIN_ROWS = 4;
inline constexpr int REVIEW_ROW_PADDING = 8;
inline constexpr int REVIEW_SIZED_ROWS = 200;
inline constexpr int REVIEW_MAX_COLUMN_WIDTH = 320;
inline constexpr const char REVIEW_LOG_SHOWN[] = "review of the write: {} elements, {} changed";
inline constexpr const char REVIEW_LOG_CANCELLED[] = "review of the write: cancelled, nothing sent";
inline constexpr const char REVIEW_LOG_TURNED_OFF[] = "review of the write: turned off by the user";

// The preferences dialog.
inline constexpr const char PREFERENCES_TITLE[] = "Back-ups and checks";
inline constexpr const char PREFERENCES_BACKUPS[] = "Automatic back-ups";
inline constexpr const char PREFERENCES_BACKUP_ENABLED[] = "Save a back-up after every read and write";
inline constexpr const char PREFERENCES_BACKUP_KEEP[] = "Back-ups kept per device:";
inline constexpr const char PREFERENCES_BACKUP_FOLDER[] = "Folder:";
inline constexpr const char PREFERENCES_BACKUP_BROWSE[] = "Browse...";
inline constexpr const char PREFERENCES_BACKUP_DEFAULT[] = "Default";
inline constexpr const char PREFERENCES_WRITES[] = "Writing";
inline constexpr const char PREFERENCES_REVIEW[] = "Review what will be written before a write";
inline constexpr const char PREFERENCES_VERIFY[] = "Verify after writing (read back every value written)";
inline constexpr const char PREFERENCES_ASK_DISCARD[] =
    "Ask before changes that were not written are discarded";
inline constexpr const char PREFERENCES_CLOSE[] = "Close";
inline constexpr int PREFERENCES_KEEP_MAX = 9999;

// What the status bar adds to how a request ended.
inline constexpr const char STATUS_NOTE_SEPARATOR[] = "; ";
inline constexpr const char STATUS_NOTE_VERIFIED[] = "verified";
inline constexpr const char STATUS_NOTE_VERIFY_FAILED[] = "the read-back found differences";

} // namespace mirelo
