// The words of the module definition files and the texts of the module model: keywords of flag lists,
// widget types, section and option names, the defaults a definition may leave out, and the failure texts
// of the model and the definition reader. Patterns hold "{}" fields filled with mirelo::format.
#pragma once

namespace mirelo {

// Index file and its section.
inline constexpr const char MODULES_FILE_NAME[] = "modules.ini";
// Each option here whose name matches MODULE_NAME_OPTION_RE names one module: module1_name and
// module042_name match, while module1000_name does not, because the pattern takes one to three
// digits right before "_name".
inline constexpr const char MODULE_NAME_SECTION[] = "modules";
inline constexpr const char MODULE_NAME_OPTION_RE[] = "module[0-9]{1,3}_name";

// Sections of a definition.
inline constexpr const char SECTION_CONFIGURATION_PARAMETERS[] = "configuration_parameters";
inline constexpr const char SECTION_SPECIAL_COMMANDS[] = "special_commands";
inline constexpr const char SECTION_SETUP_READ_ON[] = "setup_read_on";
inline constexpr const char SECTION_SETUP_READ_OFF[] = "setup_read_off";
// Together with setup_write_off this pair brackets the writes. When nothing was written after the
// set-up for write, the engine logs ENGINE_CLEANUP_NOTHING_WRITTEN and runs the clean-up after
// read in place of the write clean-up.
inline constexpr const char SECTION_SETUP_WRITE_ON[] = "setup_write_on";
inline constexpr const char SECTION_SETUP_WRITE_OFF[] = "setup_write_off";
inline constexpr const char SECTION_SETUP_TCPIP_ON[] = "setup_tcpip_on";
inline constexpr const char SECTION_SETUP_TCPIP_OFF[] = "setup_tcpip_off";
inline constexpr const char SECTION_DETERMINE_DEVICE[] = "determine_device";
inline constexpr const char SECTION_CONFIGURATION_GROUPS[] = "configuration_groups";
inline constexpr const char SECTION_CONFIGURATION_MENUS[] = "configuration_menus";

// Options of configuration_parameters.
inline constexpr const char OPTION_CMD_WAIT_MS_DEFAULT[] = "cmd_wait_ms_default";
inline constexpr const char OPTION_RESPONSE_WAIT_MS_DEFAULT[] = "response_wait_ms_default";
// Replaces READ_CMD_VALUE_RE_DEFAULT as the value pattern of the module's widgets
// (WidgetOwner::widget_value_re_default). Item attributes keep ATTRIBUTE_VALUE_RE_DEFAULT either
// way.
inline constexpr const char OPTION_READ_CMD_VALUE_RE_DEFAULT[] = "read_cmd_value_re_default";

// Name patterns of enumerating options (searched in lower-case option names).
inline constexpr const char RESET_CMD_OPTION_RE[] = "reset[0-9]{1,3}_cmd$";
// The closing "$" keeps an enumerating option apart from the options built on it. setup1_cmd
// matches, but setup1_cmd_wait_ms and setup1_cmd_response do not, since the name must end right
// after "_cmd".
inline constexpr const char SETUP_CMD_OPTION_RE[] = "setup[0-9]{1,3}_cmd$";
inline constexpr const char DEVICE_CMD_OPTION_RE[] = "device[0-9]{1,3}_cmd$";
inline constexpr const char GROUP_NAME_OPTION_RE[] = "group[0-9]{1,3}_name";
inline constexpr const char MENU_NAME_OPTION_RE[] = "menu[0-9]{1,3}_name";
// config1_dfvns matches, but config1_dfvn (SUFFIX_DFVN) does not, because the "s" must end the
// name.
inline constexpr const char CONFIG_DFVNS_OPTION_RE[] = "config[0-9]{1,3}_dfvns$";
inline constexpr const char TOOL_DFVNS_OPTION_RE[] = "tool[0-9]{1,3}_dfvns$";
// Matches the end of a widget option such as config1_widget2. The "$" keeps that widget's own
// options, such as config1_widget2_map or config1_widget2_label, from being taken for further
// widgets.
inline constexpr const char WIDGET_OPTION_SUFFIX_RE[] = "_widget[0-9]{1,3}$";
// An item attribute (an AttributeItem that takes a named fact out of the answer) is not the same
// as a widget's "_attr" option. The latter is a key,name pair that goes into the widget's
// AttrDict.
inline constexpr const char ATTRIBUTE_OPTION_SUFFIX_RE[] = "_attribute[0-9]{1,3}$";

// Suffixes that form the option names of a command, item, widget, attribute, group or menu.
inline constexpr const char SUFFIX_CMD[] = "_cmd";
// Its value starts with ARRAY_INDEXED or ARRAY_INLINED. Without the option, an item falls back to
// ARRAY_INDEXED_DEFAULT.
inline constexpr const char SUFFIX_ARRAY[] = "_array";
inline constexpr const char SUFFIX_RESPONSE[] = "_response";
inline constexpr const char SUFFIX_CMD_WAIT_MS[] = "_cmd_wait_ms";
inline constexpr const char SUFFIX_RESPONSE_WAIT_MS[] = "_response_wait_ms";
inline constexpr const char SUFFIX_FLAGS[] = "_flags";
inline constexpr const char SUFFIX_VARIANT[] = "_variant";
inline constexpr const char SUFFIX_DFVN[] = "_dfvn";
inline constexpr const char SUFFIX_SN_RE[] = "_sn_re";
inline constexpr const char SUFFIX_DFVNS[] = "_dfvns";
inline constexpr const char SUFFIX_READ[] = "_read";
inline constexpr const char SUFFIX_WRITE[] = "_write";
// Becomes ConfigItem::value_join. That text then counts among the item's element_separators, so an
// edited value that holds it is refused.
inline constexpr const char SUFFIX_JOIN[] = "_join";
inline constexpr const char SUFFIX_NAME[] = "_name";
inline constexpr const char SUFFIX_CONF[] = "_conf";
inline constexpr const char SUFFIX_BASE[] = "_base";
inline constexpr const char SUFFIX_LABEL[] = "_label";
inline constexpr const char SUFFIX_SECTION[] = "_section";
// Names the label of a group defined earlier. Its page must hold a TABBAR widget to take this
// group (DEF_RULE_PARENT_MISSING, DEF_RULE_PARENT_WITHOUT_TABBAR).
inline constexpr const char SUFFIX_PARENT[] = "_parent";
inline constexpr const char SUFFIX_FILE[] = "_file";
inline constexpr const char SUFFIX_HELP[] = "_help";
inline constexpr const char SUFFIX_WIDGET[] = "_widget";
inline constexpr const char SUFFIX_VALUE[] = "_value";
inline constexpr const char SUFFIX_RANGE[] = "_range";
inline constexpr const char SUFFIX_MAP[] = "_map";
// The value holds a key, a comma and a name (DEF_ATTR_WITHOUT_COMMA). The key must be
// WIDGET_ATTR_MASK or WIDGET_ATTR_MAP.
inline constexpr const char SUFFIX_ATTR[] = "_attr";
inline constexpr const char SUFFIX_ATTRIBUTE[] = "_attribute";
// Fills WidgetOptions::order, given as a whole number or its decimal text. "7" and 7 give the same
// order.
inline constexpr const char SUFFIX_ORDER[] = "_order";
// A tool command's question before it runs.
inline constexpr const char SUFFIX_CONFIRM[] = "_confirm";

// Defaults of the module data when the definition sets none.
inline constexpr int CMD_WAIT_MS_DEFAULT = 0;
// The wait used by every command whose definition sets no _response_wait_ms and whose section sets
// no response_wait_ms_default.
inline constexpr int RESPONSE_WAIT_MS_DEFAULT = 200;
// Everything up to a carriage return (a pattern, so the backslash is the pattern's own escape).
inline constexpr const char READ_CMD_VALUE_RE_DEFAULT[] = "(.*)\\r";
// Attributes always default to this pattern, whatever the module's default value pattern is.
inline constexpr const char ATTRIBUTE_VALUE_RE_DEFAULT[] = "(.*)\\r";

// Array options and the defaults a definition may leave out.
inline constexpr const char ARRAY_INDEXED[] = "INDEXED";
inline constexpr const char ARRAY_INLINED[] = "INLINED";
// The first index, the last index and the step, taken when an item sets no array. Starting at 0
// and ending at 0 with step 1 gives the single index 0, so the item reads once.
inline constexpr const char* const ARRAY_INDEXED_DEFAULT[] = {"0", "0", "1"};
// The order of every widget whose WidgetOptions::order is an invalid QVariant. Widgets left
// without an order therefore all share 100.
inline constexpr int WIDGET_ORDER_DEFAULT = 100;
// The default of ConfigItem::value_join. With it, an edit such as "1,2" to an element is refused
// with MODEL_EDIT_HOLDS_SEPARATOR.
inline constexpr const char JOIN_CHARACTER_DEFAULT[] = ",";
// Holds the same text as JOIN_CHARACTER_DEFAULT, but the two are separate constants, so changing
// one leaves the other as it is.
inline constexpr const char LIST_SEPARATOR[] = ",";

// Command and item keywords (read flags, write flags, flags of every other command).
inline constexpr const char CI_FLAG_READONLY[] = "READONLY";
// Like IGNOREONFAIL, this lets a failed command pass. The engine logs ENGINE_PASS_MAY_FAIL or
// ENGINE_PASS_IGNORE_ON_FAIL to tell which flag let it through.
inline constexpr const char CI_FLAG_MAYFAIL[] = "MAYFAIL";
inline constexpr const char CI_FLAG_IGNOREONFAIL[] = "IGNOREONFAIL";
inline constexpr const char CI_FLAG_NOTONSERIAL[] = "NOTONSERIAL";
inline constexpr const char CI_FLAG_ONLYONSERIAL[] = "ONLYONSERIAL";
inline constexpr const char CI_FLAG_NOTONTCPIP[] = "NOTONTCPIP";
inline constexpr const char CI_FLAG_ONLYONTCPIP[] = "ONLYONTCPIP";
// The same text as FILTER_ISCALIBRATIONITEM, the item filter that Group::get_read_cmds and
// get_write_cmds can be given.
inline constexpr const char CI_FLAG_ISCALIBRATIONITEM[] = "ISCALIBRATIONITEM";

// Menu-item keywords (tool command flags).
inline constexpr const char MI_FLAG_ISSERIALCOMMAND[] = "ISSERIALCOMMAND";
// A tool command with this flag must name one of the module's method commands. Otherwise the check
// reports DEF_RULE_UNKNOWN_METHOD along with the names there are.
inline constexpr const char MI_FLAG_ISMETHODCOMMAND[] = "ISMETHODCOMMAND";

// Group keywords.
inline constexpr const char CG_FLAG_NOTONSERIAL[] = "NOTONSERIAL";
inline constexpr const char CG_FLAG_ONLYONSERIAL[] = "ONLYONSERIAL";
inline constexpr const char CG_FLAG_NOTONTCPIP[] = "NOTONTCPIP";
inline constexpr const char CG_FLAG_ONLYONTCPIP[] = "ONLYONTCPIP";
inline constexpr const char CG_FLAG_ONLYATHOME[] = "ONLYATHOME";
inline constexpr const char CG_FLAG_SETUPTCPIP[] = "SETUPTCPIP";
inline constexpr const char CG_FLAG_GRID[] = "GRID";
// The same text as FILTER_ISCALIBRATIONGROUP, the keyword of the group filter.
inline constexpr const char CG_FLAG_ISCALIBRATIONGROUP[] = "ISCALIBRATIONGROUP";

// Menu keywords.
inline constexpr const char CM_FLAG_ONLYATHOME[] = "ONLYATHOME";

// Widget keywords; the ones with a value are written KEY=value.
inline constexpr const char WG_FLAG_READONLY[] = "READONLY";
inline constexpr const char WG_FLAG_NEXTCOLUMN[] = "NEXTCOLUMN";
inline constexpr const char WG_FLAG_SAMEROW[] = "SAMEROW";
inline constexpr const char WG_FLAG_SCROLL[] = "SCROLL";
inline constexpr const char WG_FLAG_BOLDLABEL[] = "BOLDLABEL";
inline constexpr const char WG_FLAG_INDEX[] = "INDEX";
inline constexpr const char WG_FLAG_DECIMALGUI[] = "DECIMALGUI";
inline constexpr const char WG_FLAG_DECIMALCFG[] = "DECIMALCFG";
// A widget flag that carries a value and is written without one, or with one of the wrong kind,
// fails with DEF_WIDGET_FLAG_MALFORMED.
inline constexpr const char WG_FLAG_DIVIDE[] = "DIVIDE";
inline constexpr const char WG_FLAG_MULTIPLY[] = "MULTIPLY";
inline constexpr const char WG_FLAG_OFFSET[] = "OFFSET";
inline constexpr const char WG_FLAG_INPUTMASK[] = "INPUTMASK";
inline constexpr const char WG_FLAG_INPUTLENMAX[] = "INPUTLENMAX";
inline constexpr const char WG_FLAG_ISIPADDRESS[] = "ISIPADDRESS";
inline constexpr const char WG_FLAG_TOGGLE_IS_CHECKBOX[] = "TOGGLE_IS_CHECKBOX";
inline constexpr const char WG_FLAG_TOGGLE_IS_BUTTON[] = "TOGGLE_IS_BUTTON";
inline constexpr const char WG_FLAG_TOGGLE_IS_SWITCH[] = "TOGGLE_IS_SWITCH";
inline constexpr const char WG_FLAG_POCSAGBAUDMAX[] = "POCSAGBAUDMAX";
inline constexpr const char WG_FLAG_ALLOWFREEFORM[] = "ALLOWFREEFORM";
inline constexpr const char WG_FLAG_ALLOWNORMAL[] = "ALLOWNORMAL";
inline constexpr const char WG_FLAG_BITCOUNT[] = "BITCOUNT";
inline constexpr const char WG_FLAG_BITOFFSET[] = "BITOFFSET";
inline constexpr const char WG_FLAG_BITVERTICAL[] = "BITVERTICAL";
inline constexpr const char WG_FLAG_BITHORIZONTAL[] = "BITHORIZONTAL";
// Goes with the item's INLINED array, whose place inside the single answer is an InlinedArray of
// offset and length.
inline constexpr const char WG_FLAG_ARRAYINLINED[] = "ARRAYINLINED";

// Widget type keywords.
inline constexpr const char WIDGET_TYPE_LINEEDIT[] = "LINEEDIT";
// A check box picks its value from its list (picks_from_list) and needs exactly two display texts,
// the unchecked and the checked one (DEF_CHECK_WIDGET_NEEDS_TWO_TEXTS).
inline constexpr const char WIDGET_TYPE_CHECKBOX[] = "CHECKBOX";
inline constexpr const char WIDGET_TYPE_SELECT[] = "SELECT";
inline constexpr const char WIDGET_TYPE_COMBOBOX[] = "COMBOBOX";
inline constexpr const char WIDGET_TYPE_CAPMSG[] = "CAPMSG";
inline constexpr const char WIDGET_TYPE_CAPONLY[] = "CAPONLY";
inline constexpr const char WIDGET_TYPE_DECBITS[] = "DECBITS";
inline constexpr const char WIDGET_TYPE_HEXBITS[] = "HEXBITS";
// A group that names a parent is shown inside the parent page's widget of this type, held at run
// time in Group::tabbar.
inline constexpr const char WIDGET_TYPE_TABBAR[] = "TABBAR";
inline constexpr const char WIDGET_TYPE_NONE[] = "NONE";
// Only a menu section may hold a widget of this type. In a group, the check reports
// DEF_RULE_MENU_ENTRY_IN_GROUP.
inline constexpr const char WIDGET_TYPE_TOOLMENUENTRY[] = "TOOLMENUENTRY";

// Widget attribute keys (W_attrN = key,name).
inline constexpr const char WIDGET_ATTR_MASK[] = "mask";
// The store entry named by this key replaces the widget's map. A "mask" entry instead narrows both
// range and map (WidgetItem::set_value_attr_dict).
inline constexpr const char WIDGET_ATTR_MAP[] = "map";

// Item-filter and group-filter keywords.
inline constexpr const char FILTER_ISCALIBRATIONITEM[] = "ISCALIBRATIONITEM";
// The item filter changes groups in two ways. A read filter drops from the group every item it
// does not keep, while a write filter writes the kept items whole and leaves the group's items in
// place.
inline constexpr const char FILTER_ISCALIBRATIONGROUP[] = "ISCALIBRATIONGROUP";

// Failure texts of the model.
inline constexpr const char MODEL_VALUE_NOT_FOUND[] = "Could not find value based on regex {} in response {}";
// Filled with nothing. It is thrown as it stands.
inline constexpr const char MODEL_EXPECTING_INT_OR_STR[] = "expecting int or str value";
inline constexpr const char MODEL_NOT_A_WHOLE_NUMBER[] = "expected a decimal whole number, got {}";
// ['INDEXED', '3'] has no last index and fails with this text. A third number, the step, may be
// left out.
inline constexpr const char MODEL_ARRAY_NEEDS_FIRST_AND_LAST[] =
    "array {} needs a first index, a last index and an optional step";
// With a step of zero the index would never move from the first index toward the last.
inline constexpr const char MODEL_ARRAY_STEP_ZERO[] = "array {} has a step of zero";
// Filled with the array as written. The list needs both numbers after the INLINED keyword.
inline constexpr const char MODEL_INLINED_NEEDS_OFFSET_AND_LENGTH[] = "array {} needs an offset and a length";
// "array ['INDEXED', '0', '99999'] has more than 65536 indices": the fault follows "has".
inline constexpr const char MODEL_ARRAY_FAULT[] = "array {} has {}";
inline constexpr const char MODEL_ARRAY_BEYOND_LAST_INDEX[] = "array {} ends beyond the last index {}";
inline constexpr const char MODEL_TEMPLATE_CANNOT_BE_FILLED[] = "command template {} cannot be filled: {}";
// Raised when a name in a widget's AttrDict has no entry in the AttributeStore at the time the
// attribute dict is applied.
inline constexpr const char MODEL_MISSING_ATTRIBUTE[] = "no attribute {} in the attribute store";
// A mask must be written in decimal digits for the narrowing of range and map to read it.
inline constexpr const char MODEL_MASK_NOT_DECIMAL[] = "mask {} is not a decimal number";
// Filled with the edited value and then the separator. With the default join, "1,2 holds ,, which
// separates ..." shows the user why the edit was refused.
inline constexpr const char MODEL_EDIT_HOLDS_SEPARATOR[] =
    "{} holds {}, which separates the values of this list: each value must be entered without it";
// Filled with the answer's element count and MAX_ARRAY_INDICES. WidgetItem::answer_fault returns
// this text, and the engine logs it in ENGINE_INVALID_ANSWER.
inline constexpr const char MODEL_ANSWER_OVER_LIMIT[] = "the answer holds {} values, more than the {} an array may have";
// Thrown as ModuleConfigError by Menu::get_widgets, filled with the tool command and then the
// menu.
inline constexpr const char MODEL_TOOL_WITHOUT_WIDGET[] = "tool command {} of menu {} has no widget";
// Filled with the stored class version and the current one, in that order.
inline constexpr const char MODEL_CLASS_VERSIONS_DIFFER[] = "Class versions differ: {} != {}";
inline constexpr const char MODEL_CLASS_VERSION_MISSING[] = "stored object has no class version";

// Failure texts of the definition reader.
inline constexpr const char DEF_NO_SECTION[] = "No section: '{}'";
// Put in front of the error of an option's value, which names only the value.
inline constexpr const char DEF_OPTION_CONTEXT[] = "option {} in section [{}]: ";
// Filled with the file that an option ending in "_conf" names.
inline constexpr const char DEF_CONF_FILE_NOT_FOUND[] = "Could not find conf file {}";
inline constexpr const char DEF_BASE_FILE_NOT_FOUND[] = "Could not find base file {}";
inline constexpr const char DEF_DEVICE_NOT_FOUND[] =
    "Could not find configuration files for device with name {}";
inline constexpr const char DEF_NO_RESET_CMDS[] = "no reset commands found in section {}";
inline constexpr const char DEF_NO_DEVICE_CMDS[] = "no determine device commands found in section {}";
inline constexpr const char DEF_NO_ITEM_CMDS[] = "no configuration item commands found in section {}";
inline constexpr const char DEF_NO_MENU_CMDS[] = "no configuration menu commands found in section {}";
// Filled with the pattern as written in the definition, inside single quotes.
inline constexpr const char DEF_INVALID_REGEX[] = "Invalid regex '{}'";
// Each entry of a widget's map is a display text whose device-side value stands at the same
// position in its range. Lists of different lengths would leave texts without a value.
inline constexpr const char DEF_MAP_RANGE_LENGTH[] = "item {}: map and range must have the same length";
inline constexpr const char DEF_ATTR_WITHOUT_COMMA[] =
    "option {} in section [{}] must hold a key, a comma and a name";
// A widget flag that carries a value (KEY=value) written without one or with a value of the wrong kind;
// filled with the widget's label, the flag entry as written, the keyword and what it takes.
inline constexpr const char DEF_WIDGET_FLAG_MALFORMED[] = "widget {} has a malformed flag {}: {} takes {}";
// Each of these four texts fills the last field of DEF_WIDGET_FLAG_MALFORMED, after the keyword.
inline constexpr const char DEF_WIDGET_FLAG_TAKES_INTEGER[] = "a whole number";
inline constexpr const char DEF_WIDGET_FLAG_TAKES_COUNT[] = "a whole number of 0 or more";
inline constexpr const char DEF_WIDGET_FLAG_TAKES_REAL[] = "a number";
inline constexpr const char DEF_WIDGET_FLAG_TAKES_TEXT[] = "a value after \"=\"";
// A check widget needs its unchecked and its checked display text.
inline constexpr const char DEF_CHECK_WIDGET_NEEDS_TWO_TEXTS[] =
    "widget {} needs two display texts, the unchecked and the checked one, got {}";
// A bit-field widget without the flag that gives its width or its position.
inline constexpr const char DEF_WIDGET_FLAG_MISSING[] = "widget {} needs the flag {}=<whole number>";

// Rules of the definition format that a definition can break and still load (mirelo-cli check).
inline constexpr const char DEF_RULE_UNKNOWN_KEYWORD[] = "{} is not a keyword of {}";
// These kinds fill the last field of DEF_RULE_UNKNOWN_KEYWORD. A menu has only ONLYATHOME, so
// NOTONSERIAL in a menu's flags gives "NOTONSERIAL is not a keyword of a menu".
inline constexpr const char DEF_RULE_KIND_GROUP[] = "a group";
inline constexpr const char DEF_RULE_KIND_MENU[] = "a menu";
inline constexpr const char DEF_RULE_KIND_ITEM_READ[] = "an item's read command";
inline constexpr const char DEF_RULE_KIND_ITEM_WRITE[] = "an item's write command";
inline constexpr const char DEF_RULE_KIND_TOOL[] = "a tool command";
inline constexpr const char DEF_RULE_KIND_COMMAND[] = "a command";
inline constexpr const char DEF_RULE_KIND_WIDGET[] = "a widget";
inline constexpr const char DEF_RULE_WIDGET_TYPE[] = "widget {} has the type {}, which is no widget type";
inline constexpr const char DEF_RULE_MENU_ENTRY_IN_GROUP[] =
    "widget {} is a tool menu entry, which only a menu section may hold";
// Filled with the widget label, the key as written, and then WIDGET_ATTR_MASK and WIDGET_ATTR_MAP.
inline constexpr const char DEF_RULE_ATTRIBUTE_KEY[] = "widget {} has the attribute key {}; the keys are {} and {}";
inline constexpr const char DEF_RULE_PARENT_MISSING[] =
    "group {} names the parent {}, which is the label of no group before it";
inline constexpr const char DEF_RULE_PARENT_WITHOUT_TABBAR[] =
    "group {} names the parent {}, whose page has no TABBAR widget to hold it";
inline constexpr const char DEF_RULE_UNKNOWN_METHOD[] = "tool command {} names no method command; there are {}";

// Texts of the command engine (log lines and failures); "{}" fields filled with mirelo::format.
inline constexpr const char ENGINE_PORT_TIMED_OUT[] = "Communication port timed out";
inline constexpr const char ENGINE_SKIPPING_COMMAND[] = "skipping command {}";
inline constexpr const char ENGINE_RUN_CMDS_RESULTS[] = "run_cmds results {}";
inline constexpr const char ENGINE_PASS_MAY_FAIL[] = "passing failed command based on may_fail flag";
inline constexpr const char ENGINE_PASS_IGNORE_ON_FAIL[] = "passing failed command based on ignore_on_fail flag";
inline constexpr const char ENGINE_RESPONSE_WHEN_NONE[] = "got a response ({}) when expecting none";
inline constexpr const char ENGINE_MATCHING_RESPONSE[] = "got matching response";
inline constexpr const char ENGINE_SLEEP_FOUND[] = "sleep {} found {}";
inline constexpr const char ENGINE_NO_MATCHING_RESPONSE[] = "no matching response ({}) for regex {}";
inline constexpr const char ENGINE_RUNNING_RESET[] = "running reset commands";
inline constexpr const char ENGINE_RUNNING_SETUP_READ[] = "running commands to set up for read";
inline constexpr const char ENGINE_SKIPPING_SETUP_READ[] = "skipping commands to set up for read";
inline constexpr const char ENGINE_RUNNING_CLEANUP_READ[] = "running commands to clean up after read";
inline constexpr const char ENGINE_SKIPPING_CLEANUP_READ[] = "skipping commands to clean up after read";
inline constexpr const char ENGINE_RUNNING_SETUP_WRITE[] = "running commands to set up for write";
inline constexpr const char ENGINE_SKIPPING_SETUP_WRITE[] = "skipping commands to set up for write";
inline constexpr const char ENGINE_RUNNING_CLEANUP_WRITE[] = "running commands to clean up after write";
inline constexpr const char ENGINE_SKIPPING_CLEANUP_WRITE[] = "skipping commands to clean up after write";
inline constexpr const char ENGINE_CLEANUP_NOTHING_WRITTEN[] =
    "nothing written since the set-up for write: running commands to clean up after read instead";
inline constexpr const char ENGINE_RUNNING_TCPIP_ON[] = "running commands to set up for tcpip_on";
inline constexpr const char ENGINE_SKIPPING_TCPIP_ON[] = "skipping commands to set up for tcpip_on";
inline constexpr const char ENGINE_RUNNING_TCPIP_OFF[] = "running commands to set up for tcpip_off";
inline constexpr const char ENGINE_SKIPPING_TCPIP_OFF[] = "skipping commands to set up for tcpip_off";
inline constexpr const char ENGINE_FINDING_VARIANT[] = "finding device variant";
inline constexpr const char ENGINE_RESET_FAILED[] = "reset commands failed";
inline constexpr const char ENGINE_SETUP_READ_ON_FAILED[] = "setup read on commands failed";
inline constexpr const char ENGINE_SETUP_READ_OFF_FAILED[] = "setup read off commands failed";
inline constexpr const char ENGINE_RUNNING_VARIANT[] = "running commands to determine device variant";
inline constexpr const char ENGINE_NO_VARIANT[] = "no device variant found";
inline constexpr const char ENGINE_FOUND_VARIANT[] = "found device variant {} with dfvn {} and sn {}";
inline constexpr const char ENGINE_READING_GROUP[] = "running commands to read group {}";
inline constexpr const char ENGINE_CREATING_ATTRIBUTE[] = "ModuleData: creating attribute:{} with value:{}";
// Filled with the command, the widget and the fault. When the engine logs this, it takes no value
// from that answer.
inline constexpr const char ENGINE_INVALID_ANSWER[] = "invalid answer to {} for widget {}: {}; nothing is taken from it";
inline constexpr const char ENGINE_WRITING_GROUP[] = "running commands to write group {}";
inline constexpr const char ENGINE_WRITE_COMMANDS[] = "write commands:";
inline constexpr const char ENGINE_NO_COMMANDS[] = "no commands to run";
// The bracketed numbers tell apart skips whose trailing text is the same. A read skip is logged as
// [00] for a serial link and as [01] for TCP/IP.
inline constexpr const char ENGINE_SKIP_READ_SERIAL[] = "[00] skipping group {}";
inline constexpr const char ENGINE_SKIP_READ_TCPIP[] = "[01] skipping group {}";
inline constexpr const char ENGINE_SKIP_WRITE_GROUP[] = "[00] skip writing group {}";
inline constexpr const char ENGINE_SKIP_SHOW_UNREAD[] = "[00] skip showing group {}";
inline constexpr const char ENGINE_SKIP_SHOW_AT_HOME[] = "[01] skip showing group {}";
inline constexpr const char ENGINE_SKIP_SHOW_MENU[] = "[01] skip showing menu {}";
// Filled with the write position, the command and the index range that the position falls outside.
inline constexpr const char ENGINE_POSITION_OUTSIDE_RANGE[] =
    "write position {} of command {} lies outside its index range {}";

} // namespace mirelo
