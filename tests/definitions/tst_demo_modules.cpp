// The shipped demo definitions (modules/), read with the definition-file reader the way the basic and the
// full stage read them, for every device and every variant/dfvn they name. Every command is then played
// against the simulator of that variant: the answers must match the expected-answer patterns and the
// value patterns must find values the widgets accept, so definitions and simulator cannot drift apart.
// The demo must also keep using every construct of the format.
#include "app/text_format.h"
#include "definitions/escape_decode.h"
#include "definitions/module.h"
#include "definitions/module_configparser.h"
#include "device_state.h"
#include "protocol_engine.h"
#include "support/test_support.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <optional>

using namespace mirelo;
using namespace mirelo::devsim;

namespace {

// One command read from a definition section by Walk::common: the template text with escapes
// decoded, its flag keywords, its array keyword list, and the expected-answer pattern.
struct Command {
    QString cmd;
    QStringList flags;
    QStringList array;
    QString response;
};

// One widget as Walk::widget reads it. range and map are comma lists, and map takes the range when
// the definition has no _map option, so both stay the same length.
struct Widget {
    QString label;
    QString type;
    std::optional<QString> value_re;
    QStringList range;
    QStringList map;
    QStringList flags;
    QStringList attributes; // "mask,name" / "map,name"
};

// An absent option and an empty one both give an empty list, not a list holding one empty string.
// For example, "a,b" gives ["a","b"] and "" gives [].
QStringList split_list(const std::optional<QString>& value) {
    return value && !value->isEmpty() ? value->split(QLatin1Char(',')) : QStringList();
}

// Only the syntax is checked. An empty pattern is valid, and play treats it as "the answer must be
// empty".
bool compiles(const QString& pattern) {
    return QRegularExpression(pattern).isValid();
}

// Every definition file, and modules.ini, is resolved against this directory in the source tree.
QString modules_dir() {
    return mirelo::test::source_path(QStringLiteral("modules"));
}

// The accepted types for a group item's widget. A menu widget is checked only against
// TOOLMENUENTRY. The coverage test also requires every type in this set to appear somewhere in the
// demo.
const QSet<QString> WIDGET_TYPES = {"LINEEDIT", "CHECKBOX", "SELECT",  "COMBOBOX", "CAPMSG",
                                    "CAPONLY",  "DECBITS",  "HEXBITS", "TABBAR",   "NONE"};
// The keywords a group's _flags list may hold. groups() reports any other keyword as a problem.
const QSet<QString> GROUP_FLAGS = {"NOTONSERIAL", "ONLYONSERIAL", "NOTONTCPIP", "ONLYONTCPIP",
                                   "ONLYATHOME",  "SETUPTCPIP",   "GRID",       "ISCALIBRATIONGROUP"};
// The keywords allowed in a command's _flags list. common() checks every read, write, setup and
// tool command against this set.
const QSet<QString> COMMAND_FLAGS = {"READONLY",        "MAYFAIL",        "IGNOREONFAIL", "NOTONSERIAL",
                                     "ONLYONSERIAL",    "NOTONTCPIP",     "ONLYONTCPIP",  "ISCALIBRATIONITEM",
                                     "ISSERIALCOMMAND", "ISMETHODCOMMAND"};
// Widget keywords written without "=". A flag that contains "=" is checked against
// WIDGET_VALUE_FLAGS instead.
const QSet<QString> WIDGET_BARE_FLAGS = {
    "READONLY",         "NEXTCOLUMN",       "SAMEROW",       "SCROLL",      "BOLDLABEL",
    "BITVERTICAL",      "BITHORIZONTAL",    "ARRAYINLINED",  "ISIPADDRESS", "TOGGLE_IS_CHECKBOX",
    "TOGGLE_IS_BUTTON", "TOGGLE_IS_SWITCH", "ALLOWFREEFORM", "ALLOWNORMAL"};
// Widget keywords written as KEY=value. Every one except INPUTMASK needs a value that parses as a
// number, for example "DIVIDE=10".
const QSet<QString> WIDGET_VALUE_FLAGS = {"INDEX",         "DECIMALGUI", "DECIMALCFG", "DIVIDE",
                                          "MULTIPLY",      "OFFSET",     "INPUTMASK",  "INPUTLENMAX",
                                          "POCSAGBAUDMAX", "BITCOUNT",   "BITOFFSET"};
// The only names that method_command_name may return for a tool command flagged ISMETHODCOMMAND.
// Both menus() and basic_and_full_stage check against this list.
const QStringList METHOD_COMMANDS = {"4471.reset_user_configuration", "4471.write_window_calibration_data"};

// Walks one device's definition for one variant and plays it against the simulator. Failures are
// collected as texts so one run reports all of them.
class Walk {
public:
    // The simulator state is built from the family's profile, the simulated variant and a fixed
    // serial number. engine_ is constructed from state_, which works because state_ is declared
    // before engine_.
    Walk(const QString& device, const QString& family, const QString& sim_variant)
        : device_(device), state_(DeviceProfile::by_name(family), sim_variant, QStringLiteral("00123456")),
          engine_(state_) {}

    // Each text starts with the device name and the dfvn in brackets, so one joined report can be
    // read after a run over several variants.
    QStringList problems;
    // Keys take the form "kind:name", for example "widget:LINEEDIT", "command:MAYFAIL" or
    // "array:INDEXED". The coverage test merges these sets across all variants.
    QSet<QString> used; // constructs of the format met on the way, for the coverage check

    // Runs the basic stage, then the full stage for whichever variant answered the identification.
    // It stops early when the device is missing from the index, its files cannot be read, or no
    // variant matches.
    void run(const QString& dfvn);

private:
    // Adds one problem text, prefixed with the device and the dfvn currently being walked.
    void problem(const QString& text) {
        problems.append(device_ + QStringLiteral(" [") + dfvn_ + QStringLiteral("] ") + text);
    }
    // Reads one option. A parser exception, such as a missing required option, becomes a problem
    // and gives nullopt, so the walk goes on and later problems are still collected.
    std::optional<QString> get(const QString& section, const QString& option, bool required = true);
    // The option names of a section that match the filter, in alphabetical order. A parser
    // exception becomes a problem and gives an empty list.
    QStringList sorted_options(const QString& section, const QString& filter);
    // Reads the _cmd, _array, _response, wait, and _flags options under one prefix of a section.
    Command common(const QString& section, const QString& prefix);
    // Expands an array keyword list into the indices a command is played with.
    QList<int> indices(const QStringList& array);
    // Puts index and data into the command template.
    QString fill(const Command& c, int index, const QString& data);
    // Sends and checks the answer against the expected pattern; returns the answer, or nothing on failure.
    std::optional<QString> play(const Command& c, int index, const QString& data, bool may_fail = false);
    // Plays every command in a section whose option name matches the pattern, in sorted order.
    void play_list(const QString& section, const QString& pattern);
    // Reads and checks one widget's options. menu selects the tool-menu rules.
    Widget widget(const QString& section, const QString& prefix, bool menu);
    // Checks that one extracted value is something the widget could show.
    void check_value(const Widget& w, const QString& value, bool inlined);
    // Walks every configuration group and its items.
    void groups();
    // Plays one group's items: each read, the value checks, and the write-back.
    void group_items(const QString& name, const QString& section, const QStringList& flags);
    // Walks the tool menus. A definition without a configuration_menus section has no menus to
    // walk.
    void menus();

    QString device_;
    // Set at the start of run. It picks which configN_dfvns and toolN_dfvns entries apply, and it
    // tags every problem.
    QString dfvn_;
    // The definition's read_cmd_value_re_default. A widget without a _value option uses it to
    // extract its value from the answer.
    QString default_value_re_;
    // The device's base and conf files. Group and menu files read later are added to it, and
    // device_variant and device_dfvn are set on it before the full stage starts.
    ModuleConfigParser config_;
    DeviceState state_;
    ProtocolEngine engine_;
    QSet<QString> attributes_;             // attribute-store entries filled so far
    QMap<QString, bool> group_has_tabbar_; // by label
};

// With required true the parser may throw on a missing option. Catching the exception here keeps
// one bad option from ending the walk.
std::optional<QString> Walk::get(const QString& section, const QString& option, bool required) {
    try {
        const std::optional<QString> value = config_.get_config(section, option, std::nullopt, required);
        return value;
    } catch (const std::exception& e) {
        problem(QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

// The sort is a plain string sort, so "setup10_cmd" comes before "setup2_cmd".
QStringList Walk::sorted_options(const QString& section, const QString& filter) {
    try {
        QStringList names = config_.options(section, filter);
        names.sort();
        return names;
    } catch (const std::exception& e) {
        problem(QString::fromUtf8(e.what()));
        return {};
    }
}

// Reads the command fields one by one and records problems as it goes. A bad field never stops the
// rest from being read, so one command can report several faults.
Command Walk::common(const QString& section, const QString& prefix) {
    Command c;
    try {
        // Decoding runs in its own try block, so a bad escape costs only the template and the
        // other fields are still read.
        c.cmd = decode_unicode_escape(get(section, prefix + QStringLiteral("_cmd")).value_or(QString()));
    } catch (const std::exception& e) {
        problem(prefix + QStringLiteral("_cmd: ") + QString::fromUtf8(e.what()));
    }
    // The array is optional. The other optional options here are also read with an empty default.
    c.array = split_list(config_.get_config(section, prefix + QStringLiteral("_array"), QString()));
    c.response = get(section, prefix + QStringLiteral("_response")).value_or(QString());
    // The response option is required. An empty pattern compiles and means that no answer is
    // expected at all.
    if (!compiles(c.response)) {
        problem(QStringLiteral("[%1] %2_response does not compile").arg(section, prefix));
    }
    // Both wait options are optional. When present they must be whole numbers.
    for (const QString& wait : {QStringLiteral("_cmd_wait_ms"), QStringLiteral("_response_wait_ms")}) {
        const QString text = config_.get_config(section, prefix + wait, QString()).value_or(QString());
        // ok stays true when the text is empty, so a missing wait option passes, while "12ms"
        // fails.
        bool ok = true;
        if (!text.isEmpty()) {
            text.toInt(&ok);
        }
        if (!ok) {
            problem(QStringLiteral("[%1] %2%3 is not a whole number").arg(section, prefix, wait));
        }
    }
    c.flags = split_list(config_.get_config(section, prefix + QStringLiteral("_flags"), QString()));
    for (const QString& flag : c.flags) {
        if (!COMMAND_FLAGS.contains(flag)) {
            problem(QStringLiteral("[%1] %2: unknown command keyword '%3'").arg(section, prefix, flag));
        }
        // Every flag is recorded, even an unknown one, so the coverage set shows what the
        // definition uses.
        used.insert(QStringLiteral("command:") + flag);
    }
    // Only the first keyword is recorded. For example, "INDEXED,0,3" records "array:INDEXED".
    if (!c.array.isEmpty()) {
        used.insert(QStringLiteral("array:") + c.array.first());
    }
    return c;
}

// "INDEXED,first,last[,step]" gives first through last inclusive. For example, "INDEXED,1,7,2"
// gives 1,3,5,7. Any other array, including none, gives the single index 0.
QList<int> Walk::indices(const QStringList& array) {
    if (array.isEmpty() || array.first() != QLatin1String("INDEXED")) {
        return {0};
    }
    // A missing field reads as an empty string, and toInt turns that into 0.
    const int first = array.value(1).toInt();
    const int last = array.value(2).toInt();
    const int step = array.size() > 3 ? array.at(3).toInt() : 1;
    QList<int> list;
    // A step of zero or less stops the loop at once and gives an empty list, so the command is
    // never played.
    for (int i = first; step > 0 && i <= last; i += step) {
        list.append(i);
    }
    return list;
}

// Replaces {index} and {data}. For example, "CH{index}={data}\r" with 2 and "5" gives "CH2=5\r". A
// brace left after replacing is reported, and this includes a brace that came in with the data.
QString Walk::fill(const Command& c, int index, const QString& data) {
    QString text = c.cmd;
    text.replace(QStringLiteral("{index}"), QString::number(index)).replace(QStringLiteral("{data}"), data);
    if (text.contains(QLatin1Char('{')) || text.contains(QLatin1Char('}'))) {
        problem(QStringLiteral("template with an unknown field: ") + c.cmd);
    }
    return text;
}

// Fills the template, splits it into commands with the framer, and joins the engine's answers into
// one string. That string is then checked against the response pattern.
std::optional<QString> Walk::play(const Command& c, int index, const QString& data, bool may_fail) {
    const QString text = fill(c, index, data);
    // A command without a trailing carriage return is reported and not sent.
    if (!text.endsWith(QLatin1Char('\r'))) {
        problem(QStringLiteral("command without a carriage return: ") + text);
        return std::nullopt;
    }
    // A new framer is made for each call, so no partial bytes carry over from the previous
    // command.
    CommandFramer framer;
    const QList<QByteArray> commands = framer.feed(text.toLatin1());
    QString answer;
    for (const QByteArray& command : commands) {
        answer += QString::fromLatin1(engine_.answer(command));
    }
    // An empty pattern requires an empty answer. Otherwise the pattern is searched anywhere in the
    // joined answer, not anchored at its start.
    const bool passed =
        c.response.isEmpty() ? answer.isEmpty() : QRegularExpression(c.response).match(answer).hasMatch();
    if (!passed) {
        // may_fail only keeps the failure out of the report. The caller still gets nullopt and
        // skips whatever depends on the answer.
        if (!may_fail) {
            // Carriage returns are shown as the two characters \r, so the problem text stays on
            // one line.
            problem(QStringLiteral("command %1 got %2, not %3")
                        .arg(QString(text).replace(QLatin1Char('\r'), QStringLiteral("\\r")),
                             QString(answer).replace(QLatin1Char('\r'), QStringLiteral("\\r")), c.response));
        }
        return std::nullopt;
    }
    return answer;
}

// The four characters of "_cmd" are dropped to get the prefix. For example, "reset1_cmd" gives
// "reset1". A command flagged MAYFAIL may fail without a problem being reported.
void Walk::play_list(const QString& section, const QString& pattern) {
    for (const QString& option : sorted_options(section, pattern)) {
        const Command c = common(section, option.left(option.size() - 4));
        play(c, 0, QString(), c.flags.contains(QStringLiteral("MAYFAIL")));
    }
}

// Reads the label, type, help, range, map, value pattern, attrN entries, flags, and order for the
// widget prefix w. The checks here cover only how the options are written; the values themselves
// are checked in check_value.
Widget Walk::widget(const QString& section, const QString& w, bool menu) {
    Widget widget;
    widget.label = get(section, w + QStringLiteral("_label")).value_or(QString());
    widget.type = get(section, w + QStringLiteral("_widget")).value_or(QString());
    used.insert(QStringLiteral("widget:") + widget.type);
    // A menu widget must be TOOLMENUENTRY, and a group item's widget must be one of WIDGET_TYPES.
    // The type is recorded in used even when it is wrong.
    if (menu ? widget.type != QLatin1String("TOOLMENUENTRY") : !WIDGET_TYPES.contains(widget.type)) {
        problem(QStringLiteral("[%1] %2: widget type '%3'").arg(section, w, widget.type));
    }
    try {
        // The help text is decoded only to catch bad escapes. Its value is not used.
        decode_unicode_escape(
            config_.get_config(section, w + QStringLiteral("_help"), QString()).value_or(QString()));
        widget.range = split_list(decode_unicode_escape(
            config_.get_config(section, w + QStringLiteral("_range"), QString()).value_or(QString())));
        const std::optional<QString> map =
            config_.get_config(section, w + QStringLiteral("_map"), std::nullopt, false);
        widget.map = map ? split_list(decode_unicode_escape(*map)) : widget.range;
    } catch (const std::exception& e) {
        problem(w + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    // An empty range skips this check, so a map with no range is accepted.
    if (!widget.range.isEmpty() && widget.range.size() != widget.map.size()) {
        problem(QStringLiteral("item %1: map and range must have the same length").arg(widget.label));
    }
    // nullopt here means "use the definition's default pattern", and an empty string means "take
    // the whole answer". group_items tells the two cases apart.
    widget.value_re = config_.get_config(section, w + QStringLiteral("_value"), std::nullopt, false);
    if (widget.value_re && !widget.value_re->isEmpty() && !compiles(*widget.value_re)) {
        problem(w + QStringLiteral("_value does not compile"));
    }
    // Reads _attr0, _attr1 and so on, and stops at the first missing or empty one. A gap therefore
    // ends the list.
    for (int i = 0;; ++i) {
        const QString attr =
            config_.get_config(section, w + QStringLiteral("_attr%1").arg(i), QString()).value_or(QString());
        if (attr.isEmpty()) {
            break;
        }
        const QStringList parts = attr.split(QLatin1Char(','));
        if (parts.size() < 2 ||
            (parts.at(0) != QLatin1String("mask") && parts.at(0) != QLatin1String("map"))) {
            // The entry must read "mask,name" or "map,name". The name must already be in
            // attributes_, which group_items fills only after an item's reads. So an attribute
            // from an earlier item, in walk order, is the only one that can be named.
            problem(QStringLiteral("%1_attr%2 is not mask,name or map,name").arg(w).arg(i));
        } else if (!attributes_.contains(parts.at(1))) {
            problem(QStringLiteral("%1_attr%2 names '%3', which no earlier item fills")
                        .arg(w)
                        .arg(i)
                        .arg(parts.at(1)));
        }
        // value(0) gives an empty string for an entry that is too short, so a malformed entry is
        // still recorded without going out of range.
        used.insert(QStringLiteral("attr:") + parts.value(0));
        widget.attributes.append(attr);
    }
    widget.flags = split_list(config_.get_config(section, w + QStringLiteral("_flags"), QString()));
    for (const QString& flag : widget.flags) {
        // "DIVIDE=10" gives the key DIVIDE as a valued flag, and "SCROLL" gives the key SCROLL as
        // a bare flag.
        const QString key = flag.section(QLatin1Char('='), 0, 0);
        const bool valued = flag.contains(QLatin1Char('='));
        if (valued ? !WIDGET_VALUE_FLAGS.contains(key) : !WIDGET_BARE_FLAGS.contains(key)) {
            problem(QStringLiteral("[%1] %2: widget keyword '%3'").arg(section, w, flag));
        }
        if (valued) {
            // INPUTMASK takes any text. Every other valued flag must parse as a double. For
            // example, "OFFSET=-3.5" passes and "DIVIDE=x" is reported.
            bool ok = key == QLatin1String("INPUTMASK");
            if (!ok) {
                flag.section(QLatin1Char('='), 1).toDouble(&ok);
            }
            if (!ok) {
                problem(QStringLiteral("[%1] %2: '%3' needs a number").arg(section, w, flag));
            }
        }
        used.insert(QStringLiteral("widgetflag:") + key);
    }
    const bool bits = widget.type == QLatin1String("DECBITS") || widget.type == QLatin1String("HEXBITS");
    // Matches by prefix, so has("BITCOUNT=") is true for "BITCOUNT=8" whatever the number is.
    const auto has = [&widget](const QString& key) {
        return std::any_of(widget.flags.begin(), widget.flags.end(),
                           [&key](const QString& f) { return f.startsWith(key); });
    };
    if (bits && !widget.range.isEmpty()) {
        // The model would look the register value up among the labels and find nothing.
        problem(w + QStringLiteral(": bit labels belong in _map, not _range"));
    }
    // A DECBITS or HEXBITS item needs both BITCOUNT= and BITOFFSET= among its flags.
    if (bits && (!has(QStringLiteral("BITCOUNT=")) || !has(QStringLiteral("BITOFFSET=")))) {
        problem(w + QStringLiteral(": bit items need BITCOUNT and BITOFFSET"));
    }
    // A map with one entry is reported. An empty map is allowed.
    if (widget.type == QLatin1String("CHECKBOX") && !widget.map.isEmpty() && widget.map.size() < 2) {
        problem(w + QStringLiteral(": a check item needs two display texts"));
    }
    // The order option is optional. When present it must be a whole number.
    const QString order =
        config_.get_config(section, w + QStringLiteral("_order"), QString()).value_or(QString());
    bool order_ok = true;
    if (!order.isEmpty()) {
        order.toInt(&order_ok);
    }
    if (!order_ok) {
        problem(w + QStringLiteral("_order is not a whole number"));
    }
    return widget;
}

// Checks the range first, then one form check picked from an else-if chain by type or flag. Only
// the first branch that fits applies, so a CAPMSG widget never gets the ISIPADDRESS check.
void Walk::check_value(const Widget& w, const QString& value, bool inlined) {
    // Two letters, a digit from 0 to 2, six more digits, a space, then a digit from 1 to 4. For
    // example, "CA0123456 2" matches.
    static const QRegularExpression cap(QStringLiteral("^[Cc][AaNn][0-2][0-9]{6} [1-4]"));
    const auto fail = [&](const QString& why) {
        problem(QStringLiteral("widget '%1' cannot show '%2': %3").arg(w.label, value, why));
    };
    const bool bits = w.type == QLatin1String("DECBITS") || w.type == QLatin1String("HEXBITS");
    // The range of a bit item labels its bits; it is no list of values.
    if (!inlined && !bits && !w.range.isEmpty() && !w.range.contains(value)) {
        fail(QStringLiteral("not in its range"));
    }
    bool ok = true;
    if (w.type == QLatin1String("DECBITS")) {
        // Only whether the text parses matters. For example, "255" passes as DECBITS, and "FF"
        // passes only as HEXBITS.
        value.toLongLong(&ok, 10);
    } else if (w.type == QLatin1String("HEXBITS")) {
        value.toLongLong(&ok, 16);
    } else if ((w.type == QLatin1String("CAPMSG") || w.type == QLatin1String("CAPONLY")) &&
               !cap.match(value).hasMatch()) {
        ok = false;
    } else if (w.flags.contains(QStringLiteral("ISIPADDRESS"))) {
        ok = QRegularExpression(QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"))
                 .match(value)
                 .hasMatch();
    } else if (std::any_of(w.flags.begin(), w.flags.end(),
                           [](const QString& f) { return f.startsWith(QLatin1String("DIVIDE=")); })) {
        // A widget with a DIVIDE= flag must show a number, for example "12.5".
        value.toDouble(&ok);
    }
    if (!ok) {
        fail(QStringLiteral("not of the widget's form"));
    }
}

// Runs the basic stage (index, files, default pattern, reset, setup, identification) and then the
// full stage (setup, groups, menus) in the order the sections are played.
void Walk::run(const QString& dfvn) {
    dfvn_ = dfvn;
    // Basic stage: the index, the device's files, timing, reset, set-up and identification commands.
    ModuleConfigParser index;
    // The index is read with its own parser, so modules.ini never mixes with the device's sections
    // in config_.
    index.read({QDir(modules_dir()).filePath(QStringLiteral("modules.ini"))});
    // Finds the moduleN_name option whose value is the device name. For example, "module1_name"
    // then gives "module1_base" and "module1_conf".
    const std::optional<QString> entry = index.reverse_option_lookup(QStringLiteral("modules"), device_,
                                                                     QStringLiteral("module[0-9]{1,3}_name"));
    if (!entry) {
        problem(QStringLiteral("not in modules.ini"));
        return;
    }
    QString base_option = *entry;
    base_option.replace(QStringLiteral("_name"), QStringLiteral("_base"));
    QString conf_option = *entry;
    conf_option.replace(QStringLiteral("_name"), QStringLiteral("_conf"));
    const QString base =
        index.get_config(QStringLiteral("modules"), base_option, QString()).value_or(QString());
    const QString conf = index.get_config(QStringLiteral("modules"), conf_option).value_or(QString());
    QStringList files;
    // The base file is optional and is listed before the conf file.
    if (!base.isEmpty()) {
        files.append(QDir(modules_dir()).filePath(base));
        used.insert(QStringLiteral("file:base"));
    }
    files.append(QDir(modules_dir()).filePath(conf));
    // read returns the files it could read, so a shorter list means at least one file failed. The
    // walk stops, because nothing further could be looked up.
    if (config_.read(files).size() != files.size()) {
        problem(QStringLiteral("could not read ") + files.join(QLatin1Char(' ')));
        return;
    }
    // When the definition has no default value pattern, "(.*)\r" is used, which captures
    // everything before the carriage return.
    const QString value_default =
        config_
            .get_config(QStringLiteral("configuration_parameters"),
                        QStringLiteral("read_cmd_value_re_default"), QStringLiteral("(.*)\r"))
            .value_or(QString());
    if (!compiles(value_default)) {
        problem(QStringLiteral("read_cmd_value_re_default does not compile"));
    }
    default_value_re_ = value_default;

    // Checked on its own, because play_list over an empty list would report nothing.
    if (sorted_options(QStringLiteral("special_commands"), QStringLiteral("reset[0-9]{1,3}_cmd$"))
            .isEmpty()) {
        problem(QStringLiteral("no reset commands"));
    }
    // The identification as the engine runs it: reset, read set-up, variant commands, read clean-up.
    play_list(QStringLiteral("special_commands"), QStringLiteral("reset[0-9]{1,3}_cmd$"));
    for (const QString& section : {QStringLiteral("setup_read_on"), QStringLiteral("setup_read_off"),
                                   QStringLiteral("setup_write_on"), QStringLiteral("setup_write_off")}) {
        // The result is thrown away. The call is made only so that a missing setup section turns
        // into a problem.
        sorted_options(section, QStringLiteral("setup[0-9]{1,3}_cmd$")); // required sections
    }
    play_list(QStringLiteral("setup_read_on"), QStringLiteral("setup[0-9]{1,3}_cmd$"));
    QString found_variant;
    // Every variant command is played, even after one has matched. Only the first that answers
    // decides. may_fail is set, because the commands for other variants are expected to fail.
    for (const QString& option :
         sorted_options(QStringLiteral("determine_device"), QStringLiteral("device[0-9]{1,3}_cmd$"))) {
        const QString prefix = option.left(option.size() - 4);
        const Command c = common(QStringLiteral("determine_device"), prefix);
        const QString variant =
            get(QStringLiteral("determine_device"), prefix + QStringLiteral("_variant")).value_or(QString());
        const QString variant_dfvn =
            get(QStringLiteral("determine_device"), prefix + QStringLiteral("_dfvn")).value_or(QString());
        const QString sn_re =
            get(QStringLiteral("determine_device"), prefix + QStringLiteral("_sn_re")).value_or(QString());
        const std::optional<QString> answer = play(c, 0, QString(), true);
        if (answer && found_variant.isEmpty()) {
            found_variant = variant;
            if (variant_dfvn != dfvn) {
                problem(QStringLiteral("identified as dfvn %1").arg(variant_dfvn));
            }
            // Capture group 1 of the serial number pattern must equal the simulator's serial,
            // "00123456".
            const QRegularExpressionMatch sn = QRegularExpression(sn_re).match(*answer);
            if (!sn.hasMatch() || sn.captured(1) != state_.serial()) {
                problem(QStringLiteral("serial number pattern misses the serial number"));
            }
        }
    }
    // Without a variant the full stage cannot choose its sections, so the walk ends here.
    if (found_variant.isEmpty()) {
        problem(QStringLiteral("no variant command matched the identification"));
        return;
    }
    play_list(QStringLiteral("setup_read_off"), QStringLiteral("setup[0-9]{1,3}_cmd$"));

    // Full stage for that variant.
    config_.device_variant = found_variant;
    config_.device_dfvn = dfvn;
    // Read setup is played again, because the full stage opens its own session after the basic
    // stage closed one.
    play_list(QStringLiteral("setup_read_on"), QStringLiteral("setup[0-9]{1,3}_cmd$"));
    // Each item is written back right after it was read, inside the same configuration session.
    play_list(QStringLiteral("setup_write_on"), QStringLiteral("setup[0-9]{1,3}_cmd$"));
    // Groups are walked before the closing read setup, and menus after it, the same way the full
    // stage runs them.
    groups();
    play_list(QStringLiteral("setup_read_off"), QStringLiteral("setup[0-9]{1,3}_cmd$"));
    menus();
}

// The first pass collects every group entry and reads each group's extra file. The second pass
// checks flags and parents and plays the items. A parent must be a group walked earlier, because
// group_has_tabbar_ fills up only while group_items runs.
void Walk::groups() {
    struct GroupEntry {
        QString name, label, section, parent;
        QStringList flags;
    };
    QList<GroupEntry> entries;
    for (const QString& option :
         sorted_options(QStringLiteral("configuration_groups"), QStringLiteral("group[0-9]{1,3}_name"))) {
        // The five characters of "_name" are dropped. For example, "group3_name" gives "group3".
        const QString stem = option.left(option.size() - 5);
        const QString s = QStringLiteral("configuration_groups");
        GroupEntry g;
        g.name = get(s, option).value_or(QString());
        g.label = config_.get_config(s, stem + QStringLiteral("_label"), QString()).value_or(QString());
        g.section = get(s, stem + QStringLiteral("_section")).value_or(QString());
        g.parent = config_.get_config(s, stem + QStringLiteral("_parent"), QString()).value_or(QString());
        g.flags = split_list(config_.get_config(s, stem + QStringLiteral("_flags"), QString()));
        const QString file =
            config_.get_config(s, stem + QStringLiteral("_file"), QString()).value_or(QString());
        if (!file.isEmpty()) {
            used.insert(QStringLiteral("file:group"));
            // The group file is read into config_, so its sections can be found by every later
            // lookup.
            if (config_.read({QDir(modules_dir()).filePath(file)}).isEmpty()) {
                problem(QStringLiteral("could not read the group file ") + file);
            }
        }
        // Records coverage when either "configuration_groups.<variant>" or "<section>.<variant>"
        // exists, for example "configuration_groups.TX2".
        if (config_.has_section(s + QLatin1Char('.') + *config_.device_variant) ||
            config_.has_section(g.section + QLatin1Char('.') + *config_.device_variant)) {
            used.insert(QStringLiteral("variant section"));
        }
        entries.append(g);
    }
    for (const GroupEntry& g : entries) {
        for (const QString& flag : g.flags) {
            if (!GROUP_FLAGS.contains(flag)) {
                problem(QStringLiteral("group %1: unknown keyword '%2'").arg(g.name, flag));
            }
            used.insert(QStringLiteral("group:") + flag);
        }
        if (!g.parent.isEmpty()) {
            used.insert(QStringLiteral("group:parent"));
            // value() gives false for a label never seen, so an unknown parent is reported in the
            // same way as a parent without a tab bar.
            if (!group_has_tabbar_.value(g.parent)) {
                problem(QStringLiteral("group %1: no earlier group labelled '%2' holds a nested tab bar")
                            .arg(g.name, g.parent));
            }
        }
        // The label is passed in so a TABBAR widget among this group's items can mark this group
        // as a possible parent.
        group_items(g.label, g.section, g.flags);
    }
}

// For each configN whose dfvn list holds the current dfvn, this reads the read command, the write
// command (unless the item is READONLY), and the widgets. Each read index is played, values are
// extracted and checked, and the joined values are written back. The item's attributes are
// recorded last.
void Walk::group_items(const QString& label, const QString& section, const QStringList& flags) {
    const bool tcpip = flags.contains(QStringLiteral("SETUPTCPIP"));
    // A SETUPTCPIP group wraps its items in the TCP/IP on and off commands.
    if (tcpip) {
        play_list(QStringLiteral("setup_tcpip_on"), QStringLiteral("setup[0-9]{1,3}_cmd$"));
    }
    const QStringList items = sorted_options(section, QStringLiteral("config[0-9]{1,3}_dfvns$"));
    if (items.isEmpty()) {
        problem(QStringLiteral("no configuration item commands found in section ") + section);
    }
    for (const QString& option : items) {
        // The six characters of "_dfvns" are dropped. For example, "config2_dfvns" gives
        // "config2".
        const QString c = option.left(option.size() - 6);
        const QStringList dfvns = split_list(get(section, option));
        // Recorded before the dfvn filter, so items for other variants also count toward coverage.
        used.insert(dfvns.size() > 1 ? QStringLiteral("dfvn:list") : QStringLiteral("dfvn:single"));
        if (!dfvns.contains(dfvn_)) {
            continue;
        }
        const Command read = common(section, c + QStringLiteral("_read"));
        const bool readonly = read.flags.contains(QStringLiteral("READONLY"));
        // With INLINED the read returns a single answer holding a comma list of elements, and each
        // element is checked on its own.
        const bool inlined = read.array.value(0) == QLatin1String("INLINED");
        std::optional<Command> write;
        if (!readonly) {
            write = common(section, c + QStringLiteral("_write"));
            if (inlined && write->array.value(0) == QLatin1String("INLINED")) {
                problem(c + QStringLiteral(": a write array is never inlined"));
            }
        }
        QList<Widget> widgets;
        // With true the parser returns the values of the configN_widgetM options, in file order,
        // as the device-list test shows for the index. Each value is the widget prefix passed to
        // widget().
        for (const QString& w : config_.options(section, c + QStringLiteral("_widget[0-9]{1,3}$"), true)) {
            widgets.append(widget(section, w, false));
            if (widgets.last().type == QLatin1String("TABBAR")) {
                group_has_tabbar_[label] = true;
            }
        }
        // A read flagged MAYFAIL or IGNOREONFAIL may fail without a problem. Its write-back is
        // then skipped.
        const bool lenient = read.flags.contains(QStringLiteral("MAYFAIL")) ||
                             read.flags.contains(QStringLiteral("IGNOREONFAIL"));
        // The separator used to join the widgets' values for the write-back. It defaults to a
        // comma, so two widgets reading "5" and "ON" write "5,ON".
        const QString join =
            config_.get_config(section, c + QStringLiteral("_join"), QStringLiteral(",")).value_or(QString());
        const QList<int> read_indices = indices(read.array);
        const QList<int> write_indices = write ? indices(write->array) : QList<int>();
        // Read index i is paired with write index i. A write array with fewer indices is reported.
        for (int i = 0; i < read_indices.size(); ++i) {
            const std::optional<QString> answer = play(read, read_indices.at(i), QString(), lenient);
            if (!answer) {
                continue;
            }
            QStringList values;
            for (const Widget& w : widgets) {
                // A missing _value falls back to the definition's default pattern. An explicitly
                // empty _value takes the whole answer unchecked.
                const QString pattern = w.value_re.value_or(default_value_re_);
                if (pattern.isEmpty()) {
                    values.append(*answer);
                    continue;
                }
                const QRegularExpressionMatch m = QRegularExpression(pattern).match(*answer);
                if (!m.hasMatch()) {
                    problem(QStringLiteral("Could not find value based on regex %1 in response %2")
                                .arg(pattern, *answer));
                    continue;
                }
                // Capture group 1 is the value. The same string goes into the write-back, whether
                // or not it passes check_value.
                values.append(m.captured(1));
                if (inlined) {
                    // For example, an inlined answer capturing "3,5,7" checks "3", "5" and "7"
                    // separately.
                    for (const QString& element : m.captured(1).split(QLatin1Char(','))) {
                        check_value(w, element, true);
                    }
                } else {
                    check_value(w, m.captured(1), false);
                }
            }
            // Writing back what was read must be accepted.
            if (write && !widgets.isEmpty()) {
                if (i < write_indices.size()) {
                    play(*write, write_indices.at(i), values.join(join));
                } else {
                    problem(c + QStringLiteral(": fewer write indices than read indices"));
                }
            }
        }
        // Attribute names are recorded only after this item's widgets were read, so only later
        // items' _attrN entries can refer to them.
        for (const QString& a : config_.options(section, c + QStringLiteral("_attribute[0-9]{1,3}$"), true)) {
            const QString name = get(section, a + QStringLiteral("_name")).value_or(QString());
            // Without a _value the attribute uses "(.*)\r". Only its syntax is checked here.
            const QString pattern =
                config_.get_config(section, a + QStringLiteral("_value"), QStringLiteral("(.*)\r"))
                    .value_or(QString());
            if (!compiles(pattern)) {
                problem(a + QStringLiteral("_value does not compile"));
            }
            attributes_.insert(name);
        }
    }
    // Closes the TCP/IP session opened above, after all of this group's items.
    if (tcpip) {
        play_list(QStringLiteral("setup_tcpip_off"), QStringLiteral("setup[0-9]{1,3}_cmd$"));
    }
}

// Menus are optional. For each menu, the only keyword allowed is ONLYATHOME; its file is read, and
// its tools for the current dfvn are checked. Tools flagged ISSERIALCOMMAND are played.
void Walk::menus() {
    if (!config_.has_section(QStringLiteral("configuration_menus"))) {
        return;
    }
    for (const QString& option :
         sorted_options(QStringLiteral("configuration_menus"), QStringLiteral("menu[0-9]{1,3}_name"))) {
        // "menu2_name" loses its "_name" and gives the stem "menu2".
        const QString stem = option.left(option.size() - 5);
        const QString s = QStringLiteral("configuration_menus");
        const QString section = get(s, stem + QStringLiteral("_section")).value_or(QString());
        for (const QString& flag :
             split_list(config_.get_config(s, stem + QStringLiteral("_flags"), QString()))) {
            if (flag != QLatin1String("ONLYATHOME")) {
                problem(QStringLiteral("menu keyword '%1'").arg(flag));
            }
            used.insert(QStringLiteral("menu:") + flag);
        }
        const QString file =
            config_.get_config(s, stem + QStringLiteral("_file"), QString()).value_or(QString());
        if (!file.isEmpty()) {
            used.insert(QStringLiteral("file:menu"));
            if (config_.read({QDir(modules_dir()).filePath(file)}).isEmpty()) {
                problem(QStringLiteral("could not read the menu file ") + file);
            }
        }
        // A menu section needs at least one toolN_dfvns entry, even if none of them applies to
        // this dfvn.
        const QStringList tools = sorted_options(section, QStringLiteral("tool[0-9]{1,3}_dfvns$"));
        if (tools.isEmpty()) {
            problem(QStringLiteral("no configuration menu commands found in section ") + section);
        }
        for (const QString& tool : tools) {
            if (!split_list(get(section, tool)).contains(dfvn_)) {
                continue;
            }
            // "tool1_dfvns" loses its "_dfvns" and gives "tool1".
            const QString t = tool.left(tool.size() - 6);
            const Command c = common(section, t);
            const QStringList widgets =
                config_.options(section, t + QStringLiteral("_widget[0-9]{1,3}$"), true);
            if (widgets.isEmpty()) {
                problem(t + QStringLiteral(": a tool command needs a widget"));
            } else {
                // Only the first widget of a tool is checked, and it must be a TOOLMENUENTRY.
                widget(section, widgets.first(), true);
            }
            // The name that method_command_name takes from the template must be one of
            // METHOD_COMMANDS.
            if (c.flags.contains(QStringLiteral("ISMETHODCOMMAND")) &&
                !METHOD_COMMANDS.contains(method_command_name(c.cmd))) {
                problem(QStringLiteral("unknown method command ") + c.cmd);
            }
            // A tool without ISSERIALCOMMAND is not played at all, even when it is not a method
            // command.
            if (c.flags.contains(QStringLiteral("ISSERIALCOMMAND"))) {
                // A menu command runs after the write set-up, like the program does.
                play_list(QStringLiteral("setup_write_on"), QStringLiteral("setup[0-9]{1,3}_cmd$"));
                play(c, 0, QString());
            }
        }
    }
}

} // namespace

// The simulator of one variant, answering the model's own commands the way the engine sends them.
class SimulatedDevice {
public:
    // Uses the same fixed serial as Walk, so the identification check can compare against
    // state.serial().
    SimulatedDevice(const QString& family, const QString& variant)
        : state(DeviceProfile::by_name(family), variant, QStringLiteral("00123456")), engine(state) {}

    // The answer when it matches the command's expected answer, else nothing.
    std::optional<QString> send(const SimpleCommand& command, int index, const QString& data = QString()) {
        // format_fields fills {index} and {data}. Any other field gets nullopt and is left to
        // format_fields to handle.
        const QString text =
            format_fields(command.cmd, [&](const QString& field) -> std::optional<FormatArg> {
                if (field == QLatin1String("index")) {
                    return FormatArg(index);
                }
                if (field == QLatin1String("data")) {
                    return FormatArg(data);
                }
                return std::nullopt;
            });
        // Every sent text is kept, so a failed assertion can print sim.sent.last().
        sent.append(text);
        CommandFramer framer;
        QString answer;
        for (const QByteArray& one : framer.feed(text.toLatin1())) {
            answer += QString::fromLatin1(engine.answer(one));
        }
        // A command without a response pattern accepts any answer, including an empty one.
        if (!command.response) {
            return answer;
        }
        // An empty pattern requires an empty answer. Otherwise the pattern is searched anywhere in
        // the joined answers.
        if (command.response->isEmpty()) {
            return answer.isEmpty() ? std::optional<QString>(answer) : std::nullopt;
        }
        return QRegularExpression(*command.response).match(answer).hasMatch() ? std::optional<QString>(answer)
                                                                              : std::nullopt;
    }

    DeviceState state;
    ProtocolEngine engine;
    QStringList sent;
};

// Returns the first widget with this label, in group, item and widget order, or nullptr when none
// has it. Labels are assumed unique enough for the lookups below.
const WidgetItem* find_widget(const Module& module, const QString& label) {
    for (const auto& group : module.get_groups()) {
        for (const auto& item : group->config_items) {
            for (const auto& widget : item->widgets) {
                if (widget->label == label) {
                    return widget.get();
                }
            }
        }
    }
    return nullptr;
}

// Two kinds of check. One drives the definition files directly through Walk. The other goes
// through Module's basic and full stages and compares the result with fixed expectations for each
// variant.
class TestDemoModules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void basic_and_full_stage_data();
    void basic_and_full_stage();
    void every_variant_reads_and_plays_data();
    void every_variant_reads_and_plays();
    void the_demo_uses_every_construct();
    void device_list_is_in_file_order();
};

namespace {

// One variant row. sim_variant picks the simulator's behaviour, and dfvn is the definition version
// the walk expects identification to report. For example, the PE-20 "TX1" row expects dfvn "12".
struct VariantCase {
    const char* device;
    const char* family;
    const char* sim_variant;
    const char* dfvn;
};

// Used by both the per-variant row test and the coverage test, so a new row is automatically part
// of both.
const VariantCase VARIANTS[] = {
    {"Quarlen PE-20 Pager Encoder", "pe20", "TX1", "12"},
    {"Quarlen PE-20 Pager Encoder", "pe20", "TX2", "14"},
    {"Quarlen 4471 Transmitter", "4471", "30", "30"},
    {"Quarlen 4471 Transmitter", "4471", "31", "31"},
};

} // namespace

void TestDemoModules::every_variant_reads_and_plays_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("sim_variant");
    QTest::addColumn<QString>("dfvn");
    for (const VariantCase& v : VARIANTS) {
        // The row name joins the device and the dfvn, for example "Quarlen 4471 Transmitter dfvn
        // 30".
        QTest::addRow("%s dfvn %s", v.device, v.dfvn) << v.device << v.family << v.sim_variant << v.dfvn;
    }
}

void TestDemoModules::every_variant_reads_and_plays() {
    QFETCH(QString, device);
    QFETCH(QString, family);
    QFETCH(QString, sim_variant);
    QFETCH(QString, dfvn);
    Walk walk(device, family, sim_variant);
    walk.run(dfvn);
    // Every problem of the walk appears in one failure message, one per line.
    QVERIFY2(walk.problems.isEmpty(), qPrintable(walk.problems.join(QLatin1Char('\n'))));
    QVERIFY(walk.used.contains(QStringLiteral("widget:LINEEDIT"))); // the walk did reach the items
}

// A construct has to appear in at least one variant's walk, not in all of them, because the sets
// are merged.
void TestDemoModules::the_demo_uses_every_construct() {
    QSet<QString> used;
    for (const VariantCase& v : VARIANTS) {
        Walk walk(QString::fromLatin1(v.device), QString::fromLatin1(v.family),
                  QString::fromLatin1(v.sim_variant));
        walk.run(QString::fromLatin1(v.dfvn));
        used += walk.used;
    }
    QStringList required;
    // Every widget type, NONE included, must be used by some group item.
    for (const QString& type : WIDGET_TYPES) {
        required << QStringLiteral("widget:") + type;
    }
    required << "widget:TOOLMENUENTRY";
    // Only these group keywords are required. The others in GROUP_FLAGS are allowed but not
    // demanded.
    for (const char* flag :
         {"NOTONSERIAL", "ONLYONTCPIP", "ONLYATHOME", "SETUPTCPIP", "GRID", "ISCALIBRATIONGROUP", "parent"}) {
        required << QStringLiteral("group:") + QLatin1String(flag);
    }
    for (const char* flag :
         {"READONLY", "MAYFAIL", "IGNOREONFAIL", "ISCALIBRATIONITEM", "ISSERIALCOMMAND", "ISMETHODCOMMAND"}) {
        required << QStringLiteral("command:") + QLatin1String(flag);
    }
    for (const char* flag :
         {"DIVIDE", "OFFSET", "ISIPADDRESS", "TOGGLE_IS_CHECKBOX", "TOGGLE_IS_BUTTON", "TOGGLE_IS_SWITCH",
          "ALLOWFREEFORM", "NEXTCOLUMN", "SAMEROW", "INDEX", "SCROLL", "BITCOUNT", "BITOFFSET"}) {
        required << QStringLiteral("widgetflag:") + QLatin1String(flag);
    }
    // The file: entries need a base file, a group file and a menu file to be read in at least one
    // walk.
    required << "array:INDEXED"
             << "array:INLINED"
             << "attr:mask"
             << "attr:map"
             << "menu:ONLYATHOME"
             << "file:base"
             << "file:group"
             << "file:menu"
             << "variant section"
             << "dfvn:list"
             << "dfvn:single";
    QStringList missing;
    for (const QString& construct : required) {
        if (!used.contains(construct)) {
            missing << construct;
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
}

// read must read exactly the one file. options with true returns the name values in the order they
// appear in the file, not in sorted order.
void TestDemoModules::device_list_is_in_file_order() {
    ModuleConfigParser index;
    QCOMPARE(index.read({QDir(modules_dir()).filePath(QStringLiteral("modules.ini"))}).size(), 1);
    QCOMPARE(index.options(QStringLiteral("modules"), QStringLiteral("module[0-9]{1,3}_name"), true),
             QStringList({QStringLiteral("Quarlen PE-20 Pager Encoder"),
                          QStringLiteral("Quarlen 4471 Transmitter")}));
}

// items gives the number of items for each entry in groups, in the same order. A baud_choices of
// -1 skips the baud and channel checks. A calibration_items of -1 is compared as 0.
void TestDemoModules::basic_and_full_stage_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("sim_variant");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("dfvn");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QList<int>>("items");
    QTest::addColumn<QStringList>("tools");
    QTest::addColumn<int>("baud_choices");
    QTest::addColumn<int>("calibration_items");
    // Names a technician reads: the tab titles.
    const QStringList pager_groups = {"Identity",        "Serial port", "Network",      "Network session",
                                      "Paging",          "Channels",    "Stored messages", "Tone calls",
                                      "Alarm inputs",    "Transmitter", "Factory"};
    const QStringList transmitter_groups = {"Identity", "Network", "Remote control", "Transmitter", "Calibration"};
    // Eleven groups and eleven counts, pairing "Identity" with 4 and so on through "Factory" with
    // 3.
    QTest::newRow("PE-20 TX1") << "Quarlen PE-20 Pager Encoder"
                               << "pe20"
                               << "TX1"
                               << "TX1"
                               << "12" << pager_groups << QList<int>{4, 4, 5, 2, 2, 4, 1, 2, 4, 5, 3}
                               << QStringList{"Send test page", "Clear page counter",
                                              "Restore factory defaults", "Run self test",
                                              "Key the transmitter for 10 s"}
                               << 2 << 0;
    // TX2 differs from TX1 in its transmitter item count (8 against 5), its extra tool for
    // transmitter 2, and three baud choices instead of two.
    QTest::newRow("PE-20 TX2") << "Quarlen PE-20 Pager Encoder"
                               << "pe20"
                               << "TX2"
                               << "TX2"
                               << "14" << pager_groups << QList<int>{4, 4, 5, 2, 2, 4, 1, 2, 4, 8, 3}
                               << QStringList{"Send test page",     "Send test page on transmitter 2",
                                              "Clear page counter", "Restore factory defaults",
                                              "Run self test",      "Key the transmitter for 10 s"}
                               << 3 << 0;
    const QStringList transmitter_tools = {"Key the transmitter for 5 s", "Restart transmitter",
                                           "Reset user configuration", "Write calibration data"};
    // Both 4471 rows identify as the variant "4471" and differ only in dfvn. Dfvn 31 has two items
    // in "Remote control" where dfvn 30 has one.
    QTest::newRow("4471 dfvn 30") << "Quarlen 4471 Transmitter"
                                  << "4471"
                                  << "30"
                                  << "4471"
                                  << "30" << transmitter_groups << QList<int>{3, 4, 1, 4, 4}
                                  << transmitter_tools << -1 << 3;
    QTest::newRow("4471 dfvn 31") << "Quarlen 4471 Transmitter"
                                  << "4471"
                                  << "31"
                                  << "4471"
                                  << "31" << transmitter_groups << QList<int>{3, 4, 2, 4, 4}
                                  << transmitter_tools << -1 << 3;
}

// The same demo goes through Module: basic stage, identification on the simulator, full stage, a
// read of every item into its widgets, a write of everything back, and finally the menus' tools.
void TestDemoModules::basic_and_full_stage() {
    QFETCH(QString, device);
    QFETCH(QString, family);
    QFETCH(QString, sim_variant);
    QFETCH(QString, variant);
    QFETCH(QString, dfvn);
    QFETCH(QStringList, groups);
    QFETCH(QList<int>, items);
    QFETCH(QStringList, tools);
    QFETCH(int, baud_choices);
    QFETCH(int, calibration_items);

    Module module(modules_dir(), QStringLiteral("1.0.7"), QStringLiteral("test"));
    QVERIFY(module.get_available_devices().contains(device));
    // The basic stage must run before the variant commands and setup lists checked below are
    // filled.
    module.get_module_basic(device);
    QCOMPARE(module.response_wait_ms_default, 300);
    QCOMPARE(module.read_cmd_value_re_default, QStringLiteral("=(.*)\\r"));
    QVERIFY(!module.setup_read_on_cmds.empty());
    QCOMPARE(module.setup_write_off_cmds.size(), size_t(2));
    QVERIFY(!module.setup_tcpip_on_cmds.empty());
    QVERIFY(!module.setup_tcpip_off_cmds.empty());
    QCOMPARE(module.device_variant_cmds.size(), size_t(2));

    // Identification as the engine runs it: reset, then the variant commands in order; the first whose
    // pattern matches decides.
    SimulatedDevice sim(family, sim_variant);
    // Every reset command must get its expected answer before identification.
    for (const SimpleCommand& reset : module.reset_cmds) {
        QVERIFY(sim.send(reset, 0));
    }
    const SimpleCommand* found = nullptr;
    std::optional<QString> first_answer;
    // As in Walk, every variant command is sent, and only the first that answers counts.
    for (const SimpleCommand& command : module.device_variant_cmds) {
        const std::optional<QString> answer = sim.send(command, 0);
        if (answer && found == nullptr) {
            found = &command;
            first_answer = answer;
        }
    }
    QVERIFY(found != nullptr);
    QCOMPARE(found->variant_name, std::optional<QString>(variant));
    QCOMPARE(found->variant_dfvn, std::optional<QString>(dfvn));
    // The variant's serial number pattern must capture the simulator's serial in group 1.
    QCOMPARE(QRegularExpression(*found->variant_sn_re).match(*first_answer).captured(1), sim.state.serial());

    // The full stage reads the sections for the variant and dfvn set here, so both must be set
    // before get_module_full.
    module.device_variant = variant;
    module.device_dfvn = dfvn;
    module.get_module_full();
    QStringList names;
    QList<int> counts;
    for (const auto& group : module.get_groups()) {
        names << group->name;
        counts << int(group->config_items.size());
    }
    QCOMPARE(names, groups);
    QCOMPARE(counts, items);

    // Every read fills its widgets through the model's own value patterns, ranges, maps and attributes.
    sim.state.config_mode = true;
    sim.state.network_unlocked = true;
    int calibration = 0;
    for (const auto& group : module.get_groups()) {
        for (const auto& item : group->config_items) {
            const bool in_calibration = group->flags.contains(QStringLiteral("ISCALIBRATIONGROUP"));
            // Counted only for items flagged as calibration items inside a group flagged
            // ISCALIBRATIONGROUP.
            calibration += in_calibration && item->read_cmd.is_calibration_item ? 1 : 0;
            ValueList answers;
            bool all_passed = true;
            // One answer for each index of the read array, in order. A failed index adds nullopt
            // and marks the whole item as failed.
            for (const int index : item->read_cmd.array.indices()) {
                const std::optional<QString> answer = sim.send(item->read_cmd, index);
                all_passed = all_passed && answer.has_value();
                answers.push_back(answer);
            }
            if (!all_passed) {
                // Only an item that may fail may leave the page; the engine then drops its widgets.
                QVERIFY2(item->read_cmd.ignore_on_fail, qPrintable(item->read_cmd.cmd));
                continue;
            }
            for (AttributeItem& attribute : item->attributes) {
                // Attributes are filled from the first answer and stored in the module before this
                // item's widgets read their values.
                attribute.set_value(*answers.front());
                QVERIFY(attribute.value_original && !attribute.value_original->isEmpty());
                module.set_attribute(attribute.name, *attribute.value_original);
            }
            for (const auto& widget : item->widgets) {
                // The widget receives every answer, and the module for its attribute lookups. Each
                // resulting value must be present.
                widget->set_value(answers, module);
                for (const std::optional<QString>& value : *widget->value_original) {
                    QVERIFY2(
                        value.has_value(),
                        qPrintable(widget->label + QStringLiteral(" has a value the widget cannot show")));
                }
            }
        }
    }
    // A row with -1 expects no calibration items at all.
    QCOMPARE(calibration, calibration_items < 0 ? 0 : calibration_items);
    if (baud_choices > 0) {
        const WidgetItem* bauds = find_widget(module, QStringLiteral("POCSAG baud rate"));
        QVERIFY(bauds != nullptr && bauds->map);
        QCOMPARE(bauds->map->size(), baud_choices); // narrowed by the fitted options
        const WidgetItem* channel = find_widget(module, QStringLiteral("Default channel"));
        QVERIFY(channel != nullptr);
        QCOMPARE(channel->map, std::optional<QStringList>(QStringList{"Main", "Backup", "Test", "Spare"}));
        QCOMPARE(*channel->value_original, ValueList{QStringLiteral("Main")});
    }

    // Writing everything back as read is accepted command by command.
    for (const auto& group : module.get_groups()) {
        for (const auto& item : group->config_items) {
            // Only items that have a write command and written data are sent. Each position must
            // fall inside the write array's indices.
            SimpleCommand* write = item->get_write_cmd(true);
            if (write == nullptr || !write->data) {
                continue;
            }
            const std::vector<int> indices = write->array.indices();
            for (const auto& [position, data] : *write->data) {
                QVERIFY(position < int(indices.size()));
                QVERIFY2(sim.send(*write, indices.at(size_t(position)), data), qPrintable(sim.sent.last()));
            }
        }
    }

    QStringList labels;
    for (const auto& menu : module.get_menus()) {
        for (const auto& tool : menu->tool_items) {
            labels << tool->widgets.front()->label;
            QCOMPARE(tool->widgets.front()->widget, QStringLiteral("TOOLMENUENTRY"));
            // Every tool is exactly one of the two kinds: a serial command or a method command.
            QVERIFY(tool->cmd.is_serial_command != tool->cmd.is_method_command);
            if (tool->cmd.is_method_command) {
                QVERIFY(METHOD_COMMANDS.contains(method_command_name(tool->cmd.cmd)));
                // Ended like every command, so that a flag for the device as well sends it whole.
                QVERIFY(tool->cmd.cmd.endsWith(QLatin1Char('\r')));
            } else {
                // A serial tool must get its expected answer. On failure the message shows the
                // text that was sent.
                QVERIFY2(sim.send(tool->cmd, 0), qPrintable(sim.sent.last()));
            }
        }
    }
    // Tool labels are compared in menu order and then tool order.
    QCOMPARE(labels, tools);
    // Only the PE-20's factory reset asks before it runs.
    QStringList asking;
    for (const auto& menu : module.get_menus()) {
        for (const auto& tool : menu->tool_items) {
            if (tool->confirm) {
                asking << tool->widgets.front()->label + QLatin1Char(':') + *tool->confirm;
            }
        }
    }
    QCOMPARE(asking,
             family == QLatin1String("pe20")
                 ? QStringList{"Restore factory defaults:This sets every setting of the device to its "
                               "factory value and stores it.\nDo you want to continue?"}
                 : QStringList());
}

// Runs the test object without creating a GUI application object.
QTEST_GUILESS_MAIN(TestDemoModules)
#include "tst_demo_modules.moc"
