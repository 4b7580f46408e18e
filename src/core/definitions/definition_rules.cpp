/*
 * Checks parsed definitions against the program's rules: the flag keywords each kind of owner
 * accepts, widget types, the form of widget flag values, widget attribute keys, method command
 * names and the parent of each group. Callers pass the parser so that each break can be placed at
 * its option through option_place, and the message is filled from the DEF_RULE or DEF_WIDGET
 * template. add drops a break when the same place and message are already recorded, so the same
 * fault reached twice is reported once, in the order it was first found. check_parent needs the
 * groups defined before the one checked, so callers must keep file order.
 */
#include "definitions/definition_rules.h"

#include "app/text_format.h"
#include "definitions/module_configparser.h"
#include "model/module_messages.h"

#include <QRegularExpression>

#include <cmath>
#include <utility>

namespace mirelo {

namespace {

// Turns a char constant into a QString, read as UTF-8.
QString text(const char* s) {
    return QString::fromUtf8(s);
}

// The match is exact and case-sensitive, against each keyword in turn.
bool listed(std::initializer_list<const char*> keywords, const QString& entry) {
    for (const char* keyword : keywords) {
        if (entry == QLatin1String(keyword)) {
            return true;
        }
    }
    return false;
}

// The six command flags are shared. A read item also accepts read-only and calibration, a write
// item and a command accept only the six, and a tool adds the serial and method command flags.
// Groups and menus have lists of their own with no command flags, so a command flag on a group is
// reported as unknown.
bool is_keyword_of(FlagKind kind, const QString& entry) {
    const bool command = listed({CI_FLAG_MAYFAIL, CI_FLAG_IGNOREONFAIL, CI_FLAG_NOTONSERIAL,
                                 CI_FLAG_ONLYONSERIAL, CI_FLAG_NOTONTCPIP, CI_FLAG_ONLYONTCPIP},
                                entry);
    switch (kind) {
    case FlagKind::Group:
        return listed({CG_FLAG_NOTONSERIAL, CG_FLAG_ONLYONSERIAL, CG_FLAG_NOTONTCPIP, CG_FLAG_ONLYONTCPIP,
                       CG_FLAG_ONLYATHOME, CG_FLAG_SETUPTCPIP, CG_FLAG_GRID, CG_FLAG_ISCALIBRATIONGROUP},
                      entry);
    case FlagKind::Menu:
        return listed({CM_FLAG_ONLYATHOME}, entry);
    case FlagKind::ItemRead:
        return command || listed({CI_FLAG_READONLY, CI_FLAG_ISCALIBRATIONITEM}, entry);
    case FlagKind::ItemWrite:
    case FlagKind::Command:
        return command;
    case FlagKind::Tool:
        return command || listed({MI_FLAG_ISSERIALCOMMAND, MI_FLAG_ISMETHODCOMMAND}, entry);
    }
    // Reached only by a value outside the enumerators; kind_text below falls back the same way.
    return false;
}

const char* kind_text(FlagKind kind) {
    switch (kind) {
    case FlagKind::Group:
        return DEF_RULE_KIND_GROUP;
    case FlagKind::Menu:
        return DEF_RULE_KIND_MENU;
    case FlagKind::ItemRead:
        return DEF_RULE_KIND_ITEM_READ;
    case FlagKind::ItemWrite:
        return DEF_RULE_KIND_ITEM_WRITE;
    case FlagKind::Tool:
        return DEF_RULE_KIND_TOOL;
    case FlagKind::Command:
        return DEF_RULE_KIND_COMMAND;
    }
    return DEF_RULE_KIND_COMMAND;
}

// What the value of a widget keyword written KEY=value must be, as the pages take it.
enum class ValueKind { Integer, Count, Real, Text };

struct ValuedKeyword {
    const char* keyword;
    ValueKind kind;
};

// Integer takes any signed int, Count takes an int of zero or more, Real takes a finite decimal
// number, and Text takes anything after the "=".
constexpr ValuedKeyword VALUED_WIDGET_KEYWORDS[] = {
    {WG_FLAG_INDEX, ValueKind::Integer},         {WG_FLAG_DECIMALGUI, ValueKind::Count},
    {WG_FLAG_DECIMALCFG, ValueKind::Count},      {WG_FLAG_DIVIDE, ValueKind::Real},
    {WG_FLAG_MULTIPLY, ValueKind::Real},         {WG_FLAG_OFFSET, ValueKind::Real},
    {WG_FLAG_INPUTMASK, ValueKind::Text},        {WG_FLAG_INPUTLENMAX, ValueKind::Count},
    {WG_FLAG_POCSAGBAUDMAX, ValueKind::Integer}, {WG_FLAG_BITCOUNT, ValueKind::Count},
    {WG_FLAG_BITOFFSET, ValueKind::Count},
};

// These keywords take no value, so an entry that joins one of them to "=1" is not matched here, is
// not found by valued_keyword, and is reported as unknown.
bool is_bare_widget_keyword(const QString& entry) {
    return listed({WG_FLAG_READONLY, WG_FLAG_NEXTCOLUMN, WG_FLAG_SAMEROW, WG_FLAG_SCROLL, WG_FLAG_BOLDLABEL,
                   WG_FLAG_ISIPADDRESS, WG_FLAG_TOGGLE_IS_CHECKBOX, WG_FLAG_TOGGLE_IS_BUTTON,
                   WG_FLAG_TOGGLE_IS_SWITCH, WG_FLAG_ALLOWFREEFORM, WG_FLAG_ALLOWNORMAL, WG_FLAG_BITVERTICAL,
                   WG_FLAG_BITHORIZONTAL, WG_FLAG_ARRAYINLINED},
                  entry);
}

const ValuedKeyword* valued_keyword(const QString& name) {
    for (const ValuedKeyword& k : VALUED_WIDGET_KEYWORDS) {
        if (name == QLatin1String(k.keyword)) {
            return &k;
        }
    }
    return nullptr;
}

// What a value of the kind must be, or null when `value` is one.
const char* value_fault(ValueKind kind, const QString& value) {
    // The pattern checks the form, with a sign and surrounding spaces allowed, and toInt then
    // checks the range. So "99999999999" matches the pattern but fails the conversion, and the
    // integer fault is returned.
    static const QRegularExpression integer(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    static const QRegularExpression real(
        QStringLiteral("^\\s*[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?\\s*$"));
    bool ok = false;
    switch (kind) {
    case ValueKind::Integer:
        if (integer.match(value).hasMatch()) {
            value.trimmed().toInt(&ok);
        }
        return ok ? nullptr : DEF_WIDGET_FLAG_TAKES_INTEGER;
    case ValueKind::Count:
        if (integer.match(value).hasMatch()) {
            // For a count, "-3" converts but fails the sign test, while "-0" gives 0 and is
            // accepted.
            const int number = value.trimmed().toInt(&ok);
            ok = ok && number >= 0;
        }
        return ok ? nullptr : DEF_WIDGET_FLAG_TAKES_COUNT;
    case ValueKind::Real: {
        QString plain = value.trimmed();
        if (plain.startsWith(QLatin1Char('+'))) {
            plain.remove(0, 1);
        }
        // The pattern accepts forms such as ".5", "1." and "2e3" but not "1e". ok stays false when
        // it does not match, and a match that does not convert to a finite number, such as one
        // beyond the double range, is still refused.
        const double number = real.match(value).hasMatch() ? plain.toDouble(&ok) : 0.0;
        return ok && std::isfinite(number) ? nullptr : DEF_WIDGET_FLAG_TAKES_REAL;
    }
    case ValueKind::Text:
        return nullptr;
    }
    return nullptr;
}

// The widget types a group may use. The tool menu entry type is handled apart, in check_widget.
bool is_group_widget_type(const QString& type) {
    return listed({WIDGET_TYPE_LINEEDIT, WIDGET_TYPE_CHECKBOX, WIDGET_TYPE_SELECT, WIDGET_TYPE_COMBOBOX,
                   WIDGET_TYPE_CAPMSG, WIDGET_TYPE_CAPONLY, WIDGET_TYPE_DECBITS, WIDGET_TYPE_HEXBITS,
                   WIDGET_TYPE_TABBAR, WIDGET_TYPE_NONE},
                  type);
}

// Looks through every widget of every item of the group.
bool has_widget_of_type(const Group& group, const char* type) {
    for (const auto& item : group.config_items) {
        for (const auto& widget : item->widgets) {
            if (widget->widget == QLatin1String(type)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// method_commands_ lists the method command names the program knows; check_method_command tests
// against it and names it in its message.
DefinitionRules::DefinitionRules(QStringList method_commands)
    : method_commands_(std::move(method_commands)) {}

// The duplicate test is a linear scan, and the first finding keeps its place in the order.
void DefinitionRules::add(const QString& place, const QString& message) {
    RuleBreak found{place, message};
    for (const RuleBreak& known : breaks_) {
        if (known == found) {
            return;
        }
    }
    breaks_.push_back(std::move(found));
}

void DefinitionRules::check_flags(const ModuleConfigParser& config, const QString& section,
                                  const QString& option, FlagKind kind, const QStringList& flags) {
    for (const QString& entry : flags) {
        if (!is_keyword_of(kind, entry)) {
            add(config.option_place(section, option),
                format(text(DEF_RULE_UNKNOWN_KEYWORD), quoted(entry), text(kind_text(kind))));
        }
    }
}

// `w` is the option prefix of the widget, and every place reported here is one of its options.
// Tool menu entries are allowed only in menus. Any other type must be a group type, and menus
// accept those too.
void DefinitionRules::check_widget(const ModuleConfigParser& config, const QString& section, const QString& w,
                                   const WidgetOptions& widget, bool in_menu) {
    const QString label = quoted(widget.label);
    const QString type_place = config.option_place(section, w + QLatin1String(SUFFIX_WIDGET));
    if (widget.widget == QLatin1String(WIDGET_TYPE_TOOLMENUENTRY)) {
        if (!in_menu) {
            add(type_place, format(text(DEF_RULE_MENU_ENTRY_IN_GROUP), label));
        }
    } else if (!is_group_widget_type(widget.widget)) {
        add(type_place, format(text(DEF_RULE_WIDGET_TYPE), label, quoted(widget.widget)));
    }

    const QString flags_place = config.option_place(section, w + QLatin1String(SUFFIX_FLAGS));
    for (const QString& entry : widget.flags.value_or(QStringList())) {
        if (is_bare_widget_keyword(entry)) {
            continue;
        }
        // The keyword is the text before the first "=", or the whole entry when there is none.
        const int equals = entry.indexOf(QLatin1Char('='));
        const ValuedKeyword* valued = valued_keyword(equals < 0 ? entry : entry.left(equals));
        if (valued == nullptr) {
            add(flags_place,
                format(text(DEF_RULE_UNKNOWN_KEYWORD), quoted(entry), text(DEF_RULE_KIND_WIDGET)));
            continue;
        }
        // The value is what follows the first "=", up to the next one.
        const int next = equals < 0 ? -1 : entry.indexOf(QLatin1Char('='), equals + 1);
        // A valued keyword written without any "=" gets the takes-text fault, whatever its kind.
        const char* fault =
            equals < 0 ? DEF_WIDGET_FLAG_TAKES_TEXT
                       : value_fault(valued->kind, entry.mid(equals + 1, next < 0 ? -1 : next - equals - 1));
        if (fault != nullptr) {
            add(flags_place, format(text(DEF_WIDGET_FLAG_MALFORMED), label, quoted(entry),
                                    text(valued->keyword), text(fault)));
        }
    }

    // Bit widgets must give both the count and the offset as "KEY=" entries; a malformed value was
    // already reported above. The fault is placed at the flags option, or at the type option when
    // the flags option has no place.
    if (widget.widget == QLatin1String(WIDGET_TYPE_DECBITS) ||
        widget.widget == QLatin1String(WIDGET_TYPE_HEXBITS)) {
        for (const char* keyword : {WG_FLAG_BITCOUNT, WG_FLAG_BITOFFSET}) {
            bool given = false;
            for (const QString& entry : widget.flags.value_or(QStringList())) {
                given = given || entry.startsWith(text(keyword) + QLatin1Char('='));
            }
            if (!given) {
                add(flags_place.isEmpty() ? type_place : flags_place,
                    format(text(DEF_WIDGET_FLAG_MISSING), label, keyword));
            }
        }
    }

    // Attribute options are numbered from 0, and the scan stops at the first that is missing or
    // empty. So with attr0, attr1 and attr3 given, attr3 is never checked.
    for (int i = 0;; ++i) {
        const QString option = w + QLatin1String(SUFFIX_ATTR) + QString::number(i);
        const std::optional<QString> value = config.get_config(section, option, std::nullopt, false);
        if (!value || value->isEmpty()) {
            break;
        }
        // The key is the text before the first comma, and it must be the mask key or the map key.
        const QString key = value->section(QLatin1Char(','), 0, 0);
        if (key != QLatin1String(WIDGET_ATTR_MASK) && key != QLatin1String(WIDGET_ATTR_MAP)) {
            add(config.option_place(section, option),
                format(text(DEF_RULE_ATTRIBUTE_KEY), label, quoted(key), quoted(text(WIDGET_ATTR_MASK)),
                       quoted(text(WIDGET_ATTR_MAP))));
        }
    }
}

void DefinitionRules::check_method_command(const ModuleConfigParser& config, const QString& section,
                                           const QString& prefix, const SimpleCommand& command) {
    // Only method commands are checked, by the name that method_command_name takes from the
    // command text. The message lists the known names, or "none" when there are none.
    if (!command.is_method_command || method_commands_.contains(method_command_name(command.cmd))) {
        return;
    }
    add(config.option_place(section, prefix + QLatin1String(SUFFIX_CMD)),
        format(text(DEF_RULE_UNKNOWN_METHOD), quoted(command.cmd),
               method_commands_.isEmpty() ? QStringLiteral("none")
                                          : method_commands_.join(QStringLiteral(", "))));
}

void DefinitionRules::check_parent(const ModuleConfigParser& config, const QString& parent_option,
                                   const Group& group, const std::vector<const Group*>& groups_before) {
    if (!group.parent) {
        return;
    }
    const QString place = config.option_place(text(SECTION_CONFIGURATION_GROUPS), parent_option);
    // The parent is matched against the labels of groups defined earlier, not their names, and the
    // first match decides. That group must hold a tab bar widget; with no match the parent is
    // reported as missing, at the groups section.
    for (const Group* before : groups_before) {
        if (before->label == group.parent) {
            if (!has_widget_of_type(*before, WIDGET_TYPE_TABBAR)) {
                add(place,
                    format(text(DEF_RULE_PARENT_WITHOUT_TABBAR), quoted(group.name), quoted(*group.parent)));
            }
            return;
        }
    }
    add(place, format(text(DEF_RULE_PARENT_MISSING), quoted(group.name), quoted(*group.parent)));
}

} // namespace mirelo
