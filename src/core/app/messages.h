// The messages table: user texts and log texts of the application shell, named by family and written
// exactly as the user and the log show them. Patterns hold "{}" fields filled with mirelo::format.
#pragma once

namespace mirelo {

// Application identity.
inline constexpr const char APP_ORGANIZATION_NAME[] = "Quarlen Ltd";
inline constexpr const char APP_NAME[] = "Quarlen Configuration Tool";
inline constexpr const char APP_SHORT_NAME[] = "mirelo";
inline constexpr const char APP_WINDOW_TITLE[] = "{} ({})";
inline constexpr const char APP_WINDOW_ICON[] = ":/icon.png";
// The name of the installed menu entry without ".desktop": desktops match the program's windows to it
// (its name and icon in a dock or task bar, the Wayland application id).
inline constexpr const char APP_DESKTOP_FILE_NAME[] = "example.quarlen.mirelo";
inline constexpr const char APP_SPLASH_IMAGE[] = ":/splash.png";
// Shown on the splash: the application name, a line break and the version line.
inline constexpr const char APP_SPLASH_VERSION[] = "version {}";
// A version text holding this marks a development build.
inline constexpr const char APP_DEV_MARKER[] = "DEV";
inline constexpr const char APP_DEV_LOGFILE_NAME[] = "mirelo.log";
inline constexpr const char APP_MODULES_DIR_NAME[] = "modules";
inline constexpr int APP_MIN_WIDTH = 600;
inline constexpr int APP_MIN_HEIGHT = 200;
inline constexpr int APP_SPLASH_MSECS = 1500;

// Command line: option help texts.
inline constexpr const char ARG_HELP_VERSION[] = "print version number and exit";
inline constexpr const char ARG_HELP_LOGFILE[] =
    "name of logfile to use (old content will be lost), if no name specified, a generic name will be used";
inline constexpr const char ARG_HELP_LOGLEVEL[] = "log level used in logfile";
inline constexpr const char ARG_HELP_CLEAR_SETTINGS[] = "clear settings";
inline constexpr const char ARG_HELP_MODULE_DIR[] = "directory where module configuration files are located";
inline constexpr const char ARG_LOGLEVEL_DEFAULT[] = "info";
inline constexpr const char ARG_HELP_PALETTE[] =
    "colours of the windows: dark or light, in the Fusion style (default: the desktop's own)";
inline constexpr const char ARG_PALETTE_DARK[] = "dark";
inline constexpr const char ARG_PALETTE_LIGHT[] = "light";
// Command line: errors.
inline constexpr const char ARG_NOT_A_VALID_PATH[] = "{0} is not a valid path";
inline constexpr const char ARG_NOT_A_READABLE_DIR[] = "{0} is not a readable dir";
inline constexpr const char ARG_INVALID_LOG_LEVEL[] = "Invalid log level: %s";
inline constexpr const char ARG_INVALID_PALETTE[] = "invalid choice: '{}' (choose from 'dark', 'light')";
// How a rejected command line is reported below the usage: program name, option, reason.
inline constexpr const char ARG_ERROR_LINE[] = "{}: error: {}";
inline constexpr const char ARG_ERROR_OPTION[] = "argument {}: {}";
inline constexpr const char ARG_UNEXPECTED_ARGUMENTS[] = "unrecognized arguments: {}";

// First lines of every session log.
inline constexpr const char LOG_SESSION_STARTED[] = "session log, started at {}";
inline constexpr const char LOG_COMMAND[] = "command: {}";
inline constexpr const char LOG_ARGUMENT[] = "argument: {}";
inline constexpr const char LOG_QT_VERSION[] = "Qt run-time version {}";

// Unhandled-error handler: the notice, the report and where both are kept.
inline constexpr const char EXC_LOG_FILE_NAME[] = "{}-exception.log";
inline constexpr const char EXC_NOTICE_OCCURRED[] = "An unhandled exception occurred.";
inline constexpr const char EXC_NOTICE_REPORT[] = "Please report the problem to your supplier";
inline constexpr const char EXC_NOTICE_WRITTEN[] = "This information has been written to file:";
// Shown in its place when the file could not be written, so the notice never claims a file that is not there.
inline constexpr const char EXC_NOTICE_NOT_WRITTEN[] = "This information could not be written to file:";
inline constexpr const char EXC_NOTICE_PATH[] = "  \"{}\".";
inline constexpr const char EXC_NOTICE_INFORMATION[] = "Error information:";
inline constexpr int EXC_SEPARATOR_WIDTH = 80;
inline constexpr const char EXC_TIME_FORMAT[] = "yyyy-MM-dd, HH:mm:ss";
inline constexpr const char EXC_TYPE_AND_MESSAGE[] = "{}: \n{}";
inline constexpr const char EXC_NO_CALL_STACK[] = "  (no call stack was recorded for this kind of error)";
inline constexpr const char EXC_VERSION_AND_HASH[] = "version {} hash {}";
inline constexpr const char EXC_UNKNOWN_ERROR_TYPE[] = "unknown error";
inline constexpr const char EXC_TERMINATE_WITHOUT_ERROR[] = "the program was ended without an active error";

// Configuration pages: the box of a converting entry that holds no number ("{}": its decimal places).
inline constexpr const char PAGE_INPUT_ERROR_TITLE[] = "Error";
inline constexpr const char PAGE_INPUT_NOT_A_NUMBER[] = "Input must be a number ({} decimal places)";

// Build identifier.
inline constexpr const char GIT_HASH_FILE_NAME[] = "git-hash";
inline constexpr const char GIT_HASH_UNCONTROLLED[] = "Uncontrolled version";

// Time stamps in file names and log lines.
inline constexpr const char TIMESTAMP_FORMAT[] = "yyyyMMddHHmmss";

// At-home check (DEBUG lines).
inline constexpr const char AT_HOME_NOT_CONFIGURED[] = "at-home check: no host configured, no look-up";
inline constexpr const char AT_HOME_LOOKUP_STARTS[] = "at-home check: looking up {}";
inline constexpr const char AT_HOME_TIMED_OUT[] = "at-home check: look-up of {} timed out";
inline constexpr const char AT_HOME_FAILED[] = "at-home check: look-up of {} failed: {}";
inline constexpr const char AT_HOME_RESULT[] = "at-home check: {}";
inline constexpr int AT_HOME_TIMEOUT_MSECS = 200;

} // namespace mirelo
