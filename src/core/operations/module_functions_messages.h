// The texts of the device operations: what the user sees in warning boxes, progress boxes and the status
// bar during a device session or a file request, and the log texts of those requests. Patterns hold "{}"
// fields filled with mirelo::format.
#pragma once

namespace mirelo {

// Session failures, each filled with the failure's own text.
inline constexpr const char MF_ERROR_SERIAL_OPEN[] = "[00] Error: {}";
inline constexpr const char MF_ERROR_CONNECT_TIMEOUT[] =
    "[01] Error: {}\n\nIs device IP address and port number correct?\nIs device connected and turned on?\nDo "
    "IP "
    "mode and protocol match (client/server and UDP/TCP)?";
inline constexpr const char MF_ERROR_CONNECT_REFUSED[] =
    "[02] Error: {}\n\nIs port number correct?\nDo IP mode and protocol match (client/server and UDP/TCP)?";
inline constexpr const char MF_ERROR_MODULE_FILE[] = "[03] Error: {}";
inline constexpr const char MF_ERROR_MODULE_CONFIG[] = "[04] Error: {}";
inline constexpr const char MF_ERROR_LINK[] = "[05] Error: {}";
inline constexpr const char MF_ERROR_CLOSE_AFTER_LINK[] = "[06] Error: {}";
inline constexpr const char MF_ERROR_CLOSE[] = "[07] Error: {}";

// Identification.
inline constexpr const char MF_NO_VARIANT[] =
    "Error: Could not find device variant.\nIs expected device connected?\nThe firmware version of the "
    "device "
    "could be too old (or too new).\nPlease check with your supplier that your device is supported by this "
    "tool.";
inline constexpr const char MF_NO_RESPONSE[] =
    "Error: Did not get response from device.\nIs device connected and turned on?";

// Progress-box and status-bar texts.
inline constexpr const char MF_CONNECTING[] = "Connecting to device, please wait...";
inline constexpr const char MF_EXECUTING[] = "Executing commands, please wait...";
inline constexpr const char MF_RESETTING_WAIT[] = "Resetting device, please wait...";
inline constexpr const char MF_RESETTING[] = "Resetting device";
inline constexpr const char MF_READING_TAB[] = "Reading tab {}";
inline constexpr const char MF_WRITING_TAB[] = "Writing tab {}";
inline constexpr const char MF_NO_CHANGES[] = "No changes found; nothing written to device";
// How long the no-changes text stays readable, ms.
inline constexpr int MF_NO_CHANGES_PAUSE_MS = 600;

// File requests.
inline constexpr const char MF_READING_FILE_WAIT[] = "Reading file, please wait...";
inline constexpr const char MF_READING_FILE[] = "Reading configuration from file";
inline constexpr const char MF_WRITING_FILE_WAIT[] = "Writing file, please wait...";
inline constexpr const char MF_WRITING_FILE[] = "Writing configuration to file";
// The box with a file request's result closes after its minimum time once stopped, and by this at the latest.
inline constexpr double MF_FILE_RESULT_MAXIMUM_TIME = 3.0;

// Write and reset.
inline constexpr const char MF_WRITE_INTERRUPTED[] =
    "Warning: Writing the device was interrupted or did not complete.\nThe device might be in an "
    "indeterminate state.";
inline constexpr const char MF_RESET_FAILED[] = "Error: Resetting device failed.";

// Operation words of the failure report.
inline constexpr const char MF_OPERATION_READ[] = "read";
inline constexpr const char MF_OPERATION_WRITE[] = "write";
inline constexpr const char MF_OPERATION_RUN[] = "run";
inline constexpr const char MF_OPERATION_VERIFY[] = "verify";

// Status-bar text after a write whose every element read back as sent.
inline constexpr const char MF_WRITE_VERIFIED[] = "Write verified: the device holds every value written";

// The group named in the failure report of a single menu command.
inline constexpr const char MF_PLACEHOLDER_GROUP[] = "noname";

// The calibration filter.
inline constexpr const char MF_CALIBRATION_GROUP_FILTER[] = "ISCALIBRATIONGROUP";
inline constexpr const char MF_CALIBRATION_ITEM_FILTER[] = "ISCALIBRATIONITEM";

// Module-data dump headers.
inline constexpr const char MF_DUMP_READ_DEVICE[] = "---- READ DEVICE ----";
inline constexpr const char MF_DUMP_READ_FILE[] = "---- READ FILE ----";

// Log texts.
inline constexpr const char MF_LOG_SKIPPED_READING_TAB[] = "Skipped reading tab {}";
inline constexpr const char MF_LOG_READ_GROUP_ERROR[] = "got error in run_group_read_cmds for group {}";
inline constexpr const char MF_LOG_WRITE_GROUP_ERROR[] = "got error in run_group_write_cmds for group {}";
inline constexpr const char MF_LOG_FINISHED_GROUPS[] = "Finished adding groups";
inline constexpr const char MF_LOG_REMOVED_GROUPS[] = "Removed groups {}";
inline constexpr const char MF_LOG_FOUND_MENU[] = "found menu:{}";
inline constexpr const char MF_LOG_FOUND_MENU_FILE[] = "Found menu:{}";
inline constexpr const char MF_LOG_READ_FILE_FAILED[] = "read_file_data raised exception {}";
inline constexpr const char MF_LOG_BUSY[] =
    "{}: another device session or file operation is running; request "
    "ignored";

// Method commands of the model-specific classes: "<suffix>.<method>".
inline constexpr const char MF_CLASS_NAME_PREFIX[] = "ModuleFunctions";
inline constexpr const char MF_UNKNOWN_CLASS[] = "no device-operations class {}";
inline constexpr const char MF_UNKNOWN_METHOD[] = "{} has no method command {}";

} // namespace mirelo
