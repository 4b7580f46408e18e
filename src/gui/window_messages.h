// The texts of the windows: labels, tool tips, menu entries, status-bar and help texts, and the log texts
// of the main window, named by family and written exactly as the user and the log show them. Patterns hold
// "{}" fields filled with mirelo::format.
#pragma once

namespace mirelo {

// Setup dialog.
inline constexpr const char SETUP_TITLE[] = "{0}: Settings";
inline constexpr int SETUP_WIDTH = 240;
inline constexpr int SETUP_HEIGHT = 120;
inline constexpr const char SETUP_NAME_LABEL[] = "Device name:";
inline constexpr const char SETUP_RESET_BEFORE_READ_LABEL[] = "Reset device before reading:";
inline constexpr const char SETUP_RESET_AFTER_WRITE_LABEL[] = "Reset device after writing:";
inline constexpr const char SETUP_CHECK_SN_LABEL[] = "Check serial number before writing:";
inline constexpr const char SETUP_INTERFACE_LABEL[] = "Interface:";
inline constexpr const char SETUP_HOST_LABEL[] = "Remote Hostname or IP address, and port:";
inline constexpr const char SETUP_HOST_TIP[] =
    "Port number is also needed if remote device is set up as a client.\nOtherwise we (as a server) have no "
    "port to connect to.";
inline constexpr const char SETUP_LOCAL_LABEL[] = "Local Hostname or IP address, and port:";
inline constexpr const char SETUP_LOCAL_TIP[] =
    "Only needed if remote device is set up as a client.\nSet port number to zero if remote device is set up "
    "as a server.";
inline constexpr const char SETUP_MODE_LABEL[] = "Remote Mode:";
inline constexpr const char SETUP_MODE_TIP[] = "IP mode the remote device is using.";
inline constexpr const char SETUP_PORT_LABEL[] = "Serial port:";
inline constexpr const char SETUP_PORT_NONE_FOUND[] = "<b>Did not find any serial ports</b>";
inline constexpr const char SETUP_PORT_LIST_FAILED[] = "<b>Could not list serial ports</b>";
inline constexpr const char SETUP_PORT_LIST_FAILED_LOG[] = "could not list serial ports: {}";
inline constexpr const char SETUP_VIRTUAL_PORTS_TEXT[] = "Show additional virtual serial ports";
inline constexpr const char SETUP_VIRTUAL_PORTS_TIP[] = "Experimental feature\nUse 115200 baud for 44-63";
inline constexpr const char SETUP_BAUD_LABEL[] = "Baud settings:";
// Validators of the text rows: host, port, and the four baud fields.
inline constexpr const char SETUP_HOST_PATTERN[] = "[0-9a-z.-]{4,64}";
inline constexpr const char SETUP_PORT_PATTERN[] = "[0-9]{1,5}";
inline constexpr const char SETUP_BAUD_RATE_PATTERN[] = "[0-9]{4,6}";
inline constexpr const char SETUP_BAUD_BITS_PATTERN[] = "[78]";
inline constexpr const char SETUP_BAUD_PARITY_PATTERN[] = "[EONeon]";
inline constexpr const char SETUP_BAUD_STOP_PATTERN[] = "[12]";
// Qt numbers the first button added to an empty button group -2 when no id is given.
inline constexpr int BUTTONGROUP_FIRST_AUTO_ID = -2;

// Device menu: title, and per action its text, icon name and tip.
inline constexpr const char MENU_DEVICE_TITLE[] = "&Device";
inline constexpr const char MENU_DEVICE_READ_TEXT[] = "&Read device";
inline constexpr const char MENU_DEVICE_READ_ICON[] = "device_read";
inline constexpr const char MENU_DEVICE_READ_TIP[] = "Read from the selected device";
inline constexpr const char MENU_DEVICE_WRITE_CHANGES_TEXT[] = "&Write changes to device";
inline constexpr const char MENU_DEVICE_WRITE_CHANGES_ICON[] = "device_write_changes";
inline constexpr const char MENU_DEVICE_WRITE_CHANGES_TIP[] = "Write changes to the selected device";
inline constexpr const char MENU_DEVICE_WRITE_ALL_TEXT[] = "&Write all to device";
inline constexpr const char MENU_DEVICE_WRITE_ALL_ICON[] = "device_write_all";
inline constexpr const char MENU_DEVICE_WRITE_ALL_TIP[] = "Write all to the selected device";
inline constexpr const char MENU_DEVICE_FIND_TEXT[] = "&Find devices";
inline constexpr const char MENU_DEVICE_FIND_ICON[] = "device_find";
inline constexpr const char MENU_DEVICE_FIND_TIP[] = "Find Ethernet enabled devices";
inline constexpr const char MENU_DEVICE_SETUP_TEXT[] = "&Set up device";
inline constexpr const char MENU_DEVICE_SETUP_ICON[] = "settings_edit";
inline constexpr const char MENU_DEVICE_SETUP_TIP[] = "Edit device settings (click to refresh serial ports)";
inline constexpr const char MENU_FILE_READ_TEXT[] = "&Read from file";
inline constexpr const char MENU_FILE_READ_ICON[] = "file_read";
inline constexpr const char MENU_FILE_READ_TIP[] = "Read data from a file";
inline constexpr const char MENU_FILE_WRITE_TEXT[] = "&Write to file";
inline constexpr const char MENU_FILE_WRITE_ICON[] = "file_write";
inline constexpr const char MENU_FILE_WRITE_TIP[] = "Write data to a file";
inline constexpr const char MENU_FILE_READ_OLD_TEXT[] = "&Read from old file format";
inline constexpr const char MENU_FILE_READ_OLD_ICON[] = "file_read_old";
inline constexpr const char MENU_FILE_READ_OLD_TIP[] = "Read data from file version 1.0.1 or earlier";
inline constexpr const char MENU_QUIT_TEXT[] = "&Quit";
inline constexpr const char MENU_QUIT_TIP[] = "Close the window";

// The keys of the Device and Help menus, shown beside their entries and on the first-start hint. The three
// "&Read..." and the three "&Write..." entries share their mnemonic letters, so each has a key of its own;
// Ctrl+Z and Ctrl+Shift+Z are left to undo and redo.
inline constexpr const char KEY_DEVICE_READ[] = "Ctrl+R";
inline constexpr const char KEY_DEVICE_WRITE_CHANGES[] = "Ctrl+Shift+W";
inline constexpr const char KEY_DEVICE_WRITE_ALL[] = "Ctrl+Shift+A";
inline constexpr const char KEY_DEVICE_FIND[] = "Ctrl+F";
inline constexpr const char KEY_DEVICE_SETUP[] = "Ctrl+E";
inline constexpr const char KEY_FILE_READ[] = "Ctrl+O";
inline constexpr const char KEY_FILE_WRITE[] = "Ctrl+S";
inline constexpr const char KEY_FILE_READ_OLD[] = "Ctrl+Shift+O";
inline constexpr const char KEY_QUIT[] = "Ctrl+Q";
inline constexpr const char KEY_COMPARE[] = "Ctrl+D";
inline constexpr const char KEY_BACKUP_RESTORE[] = "Ctrl+B";
inline constexpr const char KEY_SAFETY_PREFERENCES[] = "Ctrl+Shift+B";
// The in-house tool-bar buttons.
inline constexpr const char KEY_SHOW_MODULE_DATA[] = "Ctrl+Shift+M";
inline constexpr const char KEY_SHOW_COMMUNICATION[] = "Ctrl+Shift+L";
inline constexpr const char KEY_HELP[] = "F1";
// Next and previous tab, nested tabs included: two pairs, as browsers and editors offer them. (Shift+Tab,
// which most platforms report as Backtab, finds the Tab form when nothing is bound to the Backtab one.)
inline constexpr const char KEY_NEXT_TAB[] = "Ctrl+Tab";
inline constexpr const char KEY_NEXT_TAB_2[] = "Ctrl+PgDown";
inline constexpr const char KEY_PREVIOUS_TAB[] = "Ctrl+Shift+Tab";
inline constexpr const char KEY_PREVIOUS_TAB_2[] = "Ctrl+PgUp";

// Status bar.
inline constexpr const char STATUS_ITEM_TEXT[] = "{}: {}";
inline constexpr const char STATUS_NO_VALUE[] = "None";
inline constexpr const char STATUS_READY[] = "Ready";
inline constexpr int STATUS_READY_MSECS = 20000;
inline constexpr int STATUS_FILLER_STRETCH = 1000;
// What a screen reader adds to each item's text: what the setting is for.
inline constexpr const char STATUS_NAME_DESCRIPTION[] =
    "Device type of the next read or write; set in Device > Set up device";
inline constexpr const char STATUS_INTERFACE_DESCRIPTION[] = "How the device is reached: Serial or Ethernet";
inline constexpr const char STATUS_HOST_DESCRIPTION[] = "Remote host and port of an Ethernet link";
inline constexpr const char STATUS_PORT_DESCRIPTION[] = "Serial port of a serial link";
inline constexpr const char STATUS_BAUD_DESCRIPTION[] =
    "Baud settings of a serial link: rate, data bits, parity, stop bits";
// Between the ending of a request and the note that follows it.
inline constexpr const char STATUS_NOTE_JOIN[] = "; ";

// The requests whose ending the status bar tells.
enum class StatusRequest { Read, Write, WriteFile, ReadFile, Tool, Restore };

// What the status bar says once a request has ended, kept until the next one: per kind of request, its text
// for each ending. An ending that a kind of request never has repeats its completed text.
struct StatusOutcomeTexts {
    StatusRequest request;
    const char* completed;
    const char* completed_with_failures;
    const char* nothing_to_write;
    const char* cancelled;
    const char* failed;
};

// One row per request, in the order of StatusRequest.
inline constexpr StatusOutcomeTexts STATUS_OUTCOME_TEXTS[] = {
    {StatusRequest::Read, "Read completed", "Read completed with failures", "Read completed",
     "Read cancelled", "Read failed"},
    {StatusRequest::Write, "Write completed", "Write completed with failures", "Nothing to write",
     "Write cancelled", "Write failed"},
    {StatusRequest::WriteFile, "Write to file completed", "Write to file completed",
     "Nothing to write to file", "Write to file cancelled", "Write to file failed"},
    {StatusRequest::ReadFile, "Read from file completed", "Read from file completed",
     "Read from file completed", "Read from file cancelled", "Read from file failed"},
    {StatusRequest::Tool, "Tool command completed", "Tool command completed with failures",
     "Tool command completed", "Tool command cancelled", "Tool command failed"},
    {StatusRequest::Restore, "Restore from back-up completed", "Restore from back-up completed",
     "Restore from back-up completed", "Restore from back-up cancelled", "Restore from back-up failed"},
};

// Help menu, About box and help browser.
inline constexpr const char HELP_MENU_TITLE[] = "&Help";
inline constexpr const char HELP_ABOUT_TEXT[] = "&About mirelo";
inline constexpr const char HELP_ABOUT_ICON[] = "help_about";
inline constexpr const char HELP_HELP_TEXT[] = "&Help";
inline constexpr const char HELP_HELP_ICON[] = "help_help";
inline constexpr const char HELP_ABOUT_TITLE[] = "About mirelo";
// Application name, version, rights notice, build identifier, web address, maker's name, tag line.
inline constexpr const char HELP_ABOUT_BODY[] =
    "<b>{}</b> version {}<p>{}</p><p>This tool is intended to read, edit and program<br>the configuration of "
    "selected devices.</p><hr>hash {}<hr><p><a href=\"{}\">{}</a> {}</p>";
inline constexpr const char HELP_RIGHTS_NOTICE[] = "Copyright &copy; 2018-2026 Quarlen Ltd. All rights reserved.";
inline constexpr const char HELP_WEB_ADDRESS[] = "https://quarlen.example/";
inline constexpr const char HELP_MAKER_NAME[] = "Quarlen Ltd";
inline constexpr const char HELP_TAG_LINE[] = "&ndash; paging that gets through.";
inline constexpr const char HELP_FORM_TITLE[] = "{0}: Help";
inline constexpr const char HELP_BACK_TEXT[] = "&Back";
inline constexpr const char HELP_BACK_ICON[] = "back";
inline constexpr const char HELP_HOME_TEXT[] = "&Home";
inline constexpr const char HELP_HOME_ICON[] = "home";
inline constexpr const char HELP_HOME_KEY[] = "Home";
inline constexpr const char HELP_SEARCH_PATH[] = ":/help";
inline constexpr const char HELP_INDEX_PAGE[] = "index.html";
// The pages F1 opens, by the window in front: the main window has the start page.
inline constexpr const char HELP_MAIN_PAGE[] = "index.html";
inline constexpr const char HELP_SETUP_PAGE[] = "devicemenu.html#setup";
inline constexpr const char HELP_DISCOVER_PAGE[] = "discover.html";
inline constexpr int HELP_FORM_WIDTH = 440;
inline constexpr int HELP_FORM_HEIGHT = 600;

// Log window.
inline constexpr const char LOG_WINDOW_TITLE[] = "{0}: Communication";
inline constexpr const char LOG_WINDOW_STYLE_SHEET[] = "QPlainTextEdit { font-family: Lucida Console; font-size: 10pt; }";
// The font family the style sheet names.
inline constexpr const char LOG_WINDOW_FONT_FAMILY[] = "Lucida Console";
inline constexpr const char LOG_WINDOW_CLEAR[] = "Clear";
inline constexpr int LOG_WINDOW_WIDTH = 800;
inline constexpr int LOG_WINDOW_HEIGHT = 400;
// The oldest lines go once the window holds this many, so a long session neither slows it nor eats memory.
inline constexpr int LOG_WINDOW_MAX_LINES = 20000;

// Main window.
inline constexpr const char MAIN_NO_MODULE_DIR[] = "Error: No module directory specified; can't continue";
inline constexpr int MAIN_NO_MODULE_DIR_CLOSE_MSECS = 2500;
// The size of a first start: the tool bar, and the widest page of the shipped devices without scrolling.
inline constexpr int MAIN_FIRST_WIDTH = 1200;
inline constexpr int MAIN_FIRST_HEIGHT = 700;
// What a window opened at a size of its own leaves of the screen's free area for its frame and title bar.
inline constexpr int WINDOW_FRAME_ALLOWANCE = 60;
inline constexpr const char MAIN_TOOL_BAR_TITLE[] = "Device";
inline constexpr const char MAIN_TOOL_BAR_NAME[] = "DeviceToolBar";
inline constexpr const char MAIN_DEV_LABEL[] = "  Engineering Sample  -  For Evaluation Only  ";
inline constexpr const char MAIN_DEV_LABEL_STYLE_SHEET[] =
    "QLabel { background-color: red; color: black; font-weight: bold; }";
inline constexpr const char MAIN_SHOW_MODULE_DATA[] = "Show Module Data";
inline constexpr const char MAIN_SHOW_COMMUNICATION[] = "Show Communication";
inline constexpr const char MAIN_TOOLS_MENU_TITLE[] = "&Tools";
inline constexpr const char MAIN_TOOL_ICON[] = "run_tool";
inline constexpr const char MAIN_ENTER[] = "Enter {}";
inline constexpr const char MAIN_EXIT[] = "Exit {}";
inline constexpr const char MAIN_BUSY[] = "{}: another device or file operation is running; request ignored";
inline constexpr const char MAIN_STARTED_MENUS[] = "Started adding menus";
inline constexpr const char MAIN_ADDING_MENU[] = "adding menu:{}";
inline constexpr const char MAIN_ADDED_MENU_ENTRY[] = "added menu entry:{} at index:{}";
inline constexpr const char MAIN_SKIPPED_MENU_ENTRY[] = "skipped menu entry:{}";
inline constexpr const char MAIN_FINISHED_MENUS[] = "Finished adding menus";
inline constexpr const char MAIN_RUN_MENU_ITEM[] = "run_dynamic_menu_item checked:{} index:{}";
inline constexpr const char MAIN_INCORRECT_MENU_INDEX[] = "incorrect menu item index:{}";
inline constexpr const char MAIN_MENU_ITEM[] = "menu item, widget:{} cmd:{}";
// A tool entry whose question was answered No: nothing was sent.
inline constexpr const char MAIN_MENU_ITEM_DECLINED[] = "menu item {} not run: the question was answered No";
inline constexpr const char MAIN_METHOD_FAILED[] = "method command {} failed: {}";
inline constexpr const char MAIN_COMMIT_FAILED[] = "commit_changes failed: {}";
inline constexpr const char MAIN_NOTHING_TO_WRITE[] = "No data; nothing to write...";
inline constexpr double MAIN_NOTHING_TO_WRITE_TIME = 1.0;
// Asked before edits that were not written are thrown away by closing the window, a read or a restore.
inline constexpr const char MAIN_DISCARD_UNWRITTEN[] = "Discard the changes that were not written?";
inline constexpr const char MAIN_DISCARD_DECLINED[] = "{}: kept the changes that were not written";
inline constexpr const char MAIN_SN_DIFFERENT[] = "Serial number of device is different\nDo you want to continue?";
inline constexpr const char MAIN_SETTINGS_UPDATED[] = "Updated value of settings key {}";
inline constexpr const char MAIN_PORTS_LOST_ALERT[] = "Lost serial port(s): {}";
inline constexpr const char MAIN_PORTS_LOST_LOG[] = "lost serial port(s): {}";
inline constexpr const char MAIN_PORTS_GAINED_ALERT[] = "Found new serial port(s): {}";
inline constexpr const char MAIN_PORTS_GAINED_LOG[] = "gained serial port(s): {}";
inline constexpr const char MAIN_MODULE_DATA_HEADER[] = "---- Module Data ----";

// The first-start hint in the empty page area: the set-up entry, the read entry, the file entry (each
// menu > entry (key)) and the help key.
inline constexpr const char FIRST_START_NAME[] = "How to begin";
inline constexpr const char FIRST_START_ENTRY[] = "<b>{} &gt; {}</b> ({})";
inline constexpr const char FIRST_START_TEXT[] =
    "<h3>To see a device's configuration:</h3>"
    "<p>1. Set up the device: {}. Choose the device name and how the device is connected.</p>"
    "<p>2. Read it: {}. The configuration then shows here on tabs.</p>"
    "<p>A configuration saved before can be read instead: {}.</p>"
    "<p>{} opens the help.</p>";

} // namespace mirelo
