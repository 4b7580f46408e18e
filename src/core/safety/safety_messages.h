// The texts of the safety net around writes: back-up names and folders, what the user is told when a
// back-up cannot be saved, the progress of a read-back check, and the log lines of both. Patterns hold "{}"
// fields filled with mirelo::format.
#pragma once

namespace mirelo {

// Back-ups: the sub-folder of the per-user application data folder, one folder per device inside it.
inline constexpr const char BACKUP_FOLDER_NAME[] = "backups";
// The folder of a device whose name leaves nothing usable for a file name.
inline constexpr const char BACKUP_UNNAMED_DEVICE[] = "unnamed";
// The local time in a back-up's name: it sorts as text in time order.
inline constexpr const char BACKUP_TIME_FORMAT[] = "yyyy-MM-dd_HH-mm-ss";
// How a back-up's time is listed.
inline constexpr const char BACKUP_LIST_TIME_FORMAT[] = "yyyy-MM-dd HH:mm:ss";
inline constexpr const char BACKUP_KIND_READ[] = "read";
inline constexpr const char BACKUP_KIND_WRITTEN[] = "written";
// Longest part a device name or serial number gives a path.
inline constexpr int BACKUP_NAME_MAX_LENGTH = 80;

inline constexpr const char BACKUP_FAILED[] = "Back-up not saved: {}";
inline constexpr const char BACKUP_FOLDER_FAILED[] = "cannot create the folder {}";
inline constexpr const char BACKUP_WRITE_FAILED[] = "cannot write {}: {}";
inline constexpr const char BACKUP_OUTSIDE_FOLDER[] = "the name {} leaves the back-up folder";
inline constexpr const char BACKUP_LOG_SAVED[] = "Saved back-up {}";
inline constexpr const char BACKUP_LOG_PRUNED[] = "Removed back-up {}: more than {} kept for the device";
inline constexpr const char BACKUP_LOG_PRUNE_FAILED[] = "Could not remove back-up {}";
inline constexpr const char BACKUP_LOG_BAD_KEEP[] =
    "backup/keep {} is not a whole number from 1 up; keeping {}";

// The read-back check of a write.
inline constexpr const char VERIFY_PROGRESS[] = "Reading back what was written, please wait...";
inline constexpr const char VERIFY_LOG_DONE[] = "read back {} written elements: {} differ";
inline constexpr const char VERIFY_LOG_MISMATCH[] = "tab {} widget {} position {}: wrote {}, device holds {}";
inline constexpr const char VERIFY_LOG_SETUP_FAILED[] = "read set-up failed before the read-back";

// The review of a write: the value read from the device when the data did not come from a read, and a
// position that holds no value.
inline constexpr const char REVIEW_NOT_READ[] = "-";
inline constexpr const char REVIEW_NO_VALUE[] = "(none)";

} // namespace mirelo
