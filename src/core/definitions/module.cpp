/*
 * Reads a device's definition files into the model held by ModuleData, in two stages. The basic
 * stage finds the device in the modules file, opens its definition and base files, and reads the
 * parameters and the reset, set-up and device-determining commands. The full stage needs the
 * parser kept by the basic stage and releases it at its end. It reads the groups and menus with
 * their items, widgets and attributes, keeping only items whose dfvns list holds the device's
 * dfvn. Errors raised while an option is read are placed at that option's line, patterns and
 * templates are checked once per distinct value, and rule breaks go to a DefinitionRules only when
 * one is set.
 */
#include "definitions/module.h"

#include "app/errors.h"
#include "app/logging.h"
#include "app/text_format.h"
#include "definitions/escape_decode.h"
#include "model/module_messages.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <unordered_map>

namespace mirelo {

namespace {

QString text(const char* s) {
    return QString::fromUtf8(s);
}

// Built once and shared by every split.
const QString& comma() {
    static const QString c = text(LIST_SEPARATOR);
    return c;
}

// Lists of a definition are split at every comma, nothing trimmed; an empty value counts as absent.
std::optional<QStringList> split_list(const std::optional<QString>& value) {
    // Example: "a,,b" gives three entries with an empty middle one, and "" gives nullopt, the same
    // as an absent option.
    if (!value || value->isEmpty()) {
        return std::nullopt;
    }
    return value->split(comma());
}

QStringList split_flags(const std::optional<QString>& value) {
    return split_list(value).value_or(QStringList());
}

// A whole number option as the model takes it: absent stays absent, decimal text becomes the number.
QVariant number_option(const std::optional<QString>& value) {
    // An empty QVariant marks an option that was not written.
    return value ? QVariant(whole_number(*value)) : QVariant();
}

// Runs a step that works on one option; an error it lets out without a place of its own is placed at the
// option's line.
template <typename Step>
auto placed(const ModuleConfigParser& config, const QString& section, const QString& option, Step&& step) {
    // The exception is caught by reference and rethrown with throw;, so the place set here travels
    // with the original object.
    try {
        return step();
    } catch (MireloError& error) {
        // An inner placed or checked has already set a place, so the innermost one wins.
        if (error.place().isEmpty()) {
            error.set_place(config.option_place(section, option));
        }
        throw;
    }
}

// Runs the check or conversion of an option's value (read before); an error it raises is placed at the
// option's line and names the option, since the check itself only sees the value.
template <typename Check>
auto checked(const ModuleConfigParser& config, const QString& section, const QString& option, Check&& check) {
    try {
        return check();
    } catch (MireloError& error) {
        if (error.place().isEmpty()) {
            error.set_place(config.option_place(section, option));
            // Prepended only together with the place, so nested checks name the option once.
            error.prepend_message(format(text(DEF_OPTION_CONTEXT), option, section));
        }
        throw;
    }
}

// A definition error found by the reader itself, at a place of the definition files.
[[noreturn]] void definition_error(const QString& message, const QString& place) {
    ModuleConfigError error(message);
    error.set_place(place);
    throw error;
}

// Checks an array option as the model will take it: every array of a plain command is an index range; an
// item's read array is an index range when INDEXED and an inlined place when INLINED, its write array an
// index range when INDEXED; other arrays of items are not used.
void check_array(const std::optional<QStringList>& array, ArrayUse use) {
    if (!array) {
        return;
    }
    // An absent or empty option gives nullopt from split_list, so a list that gets here always has
    // a first entry.
    const QString& keyword = array->front();
    // The parse results are dropped; only their exceptions matter. Example: an item's read array
    // starting with INLINED is parsed as inlined, a write array starting with INLINED is not
    // checked, and a command array is parsed as an index range whatever its first word.
    if (use == ArrayUse::ItemRead && keyword == text(ARRAY_INLINED)) {
        ConfigItem::parse_array_inlined(*array);
    } else if (use == ArrayUse::Command || keyword == text(ARRAY_INDEXED)) {
        SimpleCommand::parse_array_indexed(array);
    }
}

QStringList unique_in_order(const QStringList& names) {
    QStringList out;
    QSet<QString> seen;
    // The first occurrence decides the position: ["b", "a", "b"] gives ["b", "a"].
    for (const QString& n : names) {
        if (!seen.contains(n)) {
            seen.insert(n);
            out << n;
        }
    }
    return out;
}

QStringList sorted(QStringList names) {
    // std::sort compares the UTF-16 code units of the names, so numbers inside them are ordered by
    // character, not by value.
    std::sort(names.begin(), names.end());
    return names;
}

// The name with every occurrence of one suffix word replaced, as the enumerating options are formed.
QString replaced(QString name, const char* from, const char* to) {
    return name.replace(text(from), text(to));
}

QString chopped(const QString& name, const char* suffix) {
    const QString s = text(suffix);
    // A name without the suffix comes back unchanged.
    return name.endsWith(s) ? name.left(name.size() - s.size()) : name;
}

QString pairs_to_string(const std::vector<std::pair<QString, QString>>& pairs) {
    QStringList parts;
    for (const auto& [a, b] : pairs) {
        parts << format(QStringLiteral("({}, {})"), quoted(a), quoted(b));
    }
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}

} // namespace

QRegularExpression compile_definition_pattern(const QString& pattern) {
    try {
        return compile_pattern(pattern);
    } catch (const InvalidPatternError& error) {
        // Logged here, and the caller then gets the same exception.
        logging::error(QStringLiteral("{}"), error.message());
        throw;
    }
}

// The option names of one section, listed once (variant section first), with the widget and attribute
// options of every item prefix found by suffix, so that a large section is walked once and not per item.
class Module::SectionOptions {
public:
    // Works in three passes: it collects the names that end in the dfvns suffix and match
    // `item_option_re`, turns them into sorted item prefixes, and then files every widget and
    // attribute option under the prefixes it ends with.
    SectionOptions(const ModuleConfigParser& config, const QString& section, const char* item_option_re)
        : section(section), names(unique_in_order(config.options(section))) {
        const QRegularExpression item_re(text(item_option_re));
        // The patterns end in these words, so only names that end in them are matched.
        const QLatin1String dfvns(SUFFIX_DFVNS);
        QStringList item_options;
        for (const QString& n : names) {
            if (n.endsWith(dfvns) && item_re.match(n).hasMatch()) {
                item_options << n;
            }
        }
        // Sorted by the whole option names, so config10_dfvns comes before config1_dfvns; sorting the
        // prefixes would put config1 first.
        for (const QString& n : sorted(item_options)) {
            prefixes << chopped(n, SUFFIX_DFVNS);
        }
        // Views into `prefixes`, which stays as it is from here on.
        KnownPrefixes known;
        known.reserve(std::size_t(prefixes.size()));
        for (int i = 0; i < prefixes.size(); ++i) {
            // Each prefix maps to its index in `prefixes`, so index() can turn a found view back
            // into the owned string.
            known.emplace(QStringView(prefixes.at(i)), i);
        }
        index(known, QLatin1String(SUFFIX_WIDGET), widgets);
        index(known, QLatin1String(SUFFIX_ATTRIBUTE), attributes);
    }

    QString section;
    QStringList names;
    // Item prefixes, in the order of their sorted dfvns option names.
    QStringList prefixes;
    // Item prefix to the names of its widget options, in the order of `names`; attributes below
    // are filed the same way.
    QHash<QString, QStringList> widgets;
    QHash<QString, QStringList> attributes;

private:
    struct ViewHash {
        // Lets std::unordered_map key on QStringView with Qt's own hash.
        std::size_t operator()(QStringView view) const noexcept { return qHash(view); }
    };
    using KnownPrefixes = std::unordered_map<QStringView, int, ViewHash>;

    // Where the suffix `word` followed by 1 to 3 digits ends the name (WIDGET_OPTION_SUFFIX_RE and
    // ATTRIBUTE_OPTION_SUFFIX_RE), the position of the word; otherwise -1.
    static int suffix_at(const QString& name, QLatin1String word) {
        int digits = 0;
        while (digits < name.size()) {
            // Counts trailing decimal digits from the end; a name made only of digits stops at its
            // size.
            const ushort u = name.at(name.size() - 1 - digits).unicode();
            if (u < '0' || u > '9') {
                break;
            }
            ++digits;
        }
        // Example: a name ending in the word and "12" has 2 digits and is tested further; one
        // ending in "1234", or in no digit at all, gives -1 at once.
        if (digits < 1 || digits > 3) {
            return -1;
        }
        const int at = name.size() - digits - word.size();
        // at >= 0 guards names shorter than the word plus its digits.
        return at >= 0 && QStringView(name).mid(at, word.size()) == word ? at : -1;
    }

    // An option belongs to every item prefix that ends right before its suffix. The pieces of the name
    // are looked up as views: a section of thousands of items has tens of thousands of such names.
    void index(const KnownPrefixes& known, QLatin1String word, QHash<QString, QStringList>& out) {
        for (const QString& n : names) {
            const int at = suffix_at(n, word);
            if (at < 0) {
                continue;
            }
            const QStringView base = QStringView(n).left(at);
            // Every tail of the text before the suffix is tried, longest first, so an option is
            // filed under each known prefix that ends there: with the prefixes "config1" and
            // "xconfig1", a base of "xconfig1" is filed under both.
            for (int k = 0; k < base.size(); ++k) {
                const auto found = known.find(base.mid(k));
                if (found != known.end()) {
                    // operator[] creates the list the first time a prefix gets an option.
                    out[prefixes.at(found->second)] << n;
                }
            }
        }
    }
};

void Module::check_pattern(const QString& pattern) {
    // Definitions repeat their patterns many times; each distinct one is compiled once.
    if (!checked_patterns_.contains(pattern)) {
        // compile_definition_pattern throws before the insert, so a broken pattern is never cached
        // and fails again wherever it repeats.
        compile_definition_pattern(pattern);
        checked_patterns_.insert(pattern);
    }
}

Module::Module(const QString& module_dir, const QString& tool_version, const QString& tool_hash)
    : ModuleData(tool_version, tool_hash), module_dir(module_dir) {}

Module::~Module() = default;

QString Module::decode_unicode_escape(const QString& value) {
    return mirelo::decode_unicode_escape(value);
}

QString Module::module_path(const QString& name) const {
    // Every definition file name is taken relative to the module directory.
    return QDir(module_dir).filePath(name);
}

std::unique_ptr<ModuleConfigParser> Module::open_modules_file() const {
    auto config = std::make_unique<ModuleConfigParser>();
    const QString path = module_path(text(MODULES_FILE_NAME));
    // read reports the paths it could read; a path missing from that list is treated as not found.
    if (!config->read({path}).contains(path)) {
        throw ModuleFileError(format(text(DEF_CONF_FILE_NOT_FOUND), path));
    }
    return config;
}

void Module::read_definition_file(ModuleConfigParser& config, const QString& name) const {
    const QString path = module_path(name);
    if (!config.read({path}).contains(path)) {
        throw ModuleFileError(format(text(DEF_CONF_FILE_NOT_FOUND), path));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Device list and definition files

QStringList Module::get_available_devices() {
    const auto config = open_modules_file();
    const QStringList devices = config->options(text(MODULE_NAME_SECTION), text(MODULE_NAME_OPTION_RE), true);
    logging::info(QStringLiteral("available devices {}"), devices);
    return devices;
}

std::unique_ptr<ModuleConfigParser> Module::find_module_config(const QString& name) {
    const auto modules = open_modules_file();
    const QString section = text(MODULE_NAME_SECTION);
    const std::optional<QString> option =
        modules->reverse_option_lookup(section, name, text(MODULE_NAME_OPTION_RE));
    logging::info(QStringLiteral("found option {} for value {}"), option, name);
    if (!option) {
        return nullptr;
    }
    // The device's file options share the found option's name with its NAME word swapped, so one
    // option name leads to its CONF and BASE options.
    const QString conf_option = replaced(*option, SUFFIX_NAME, SUFFIX_CONF);
    const QString base_option = replaced(*option, SUFFIX_NAME, SUFFIX_BASE);
    const QString conf = *modules->get_config(section, conf_option);
    const QString base =
        modules->get_config(section, base_option, QString(QLatin1String(""))).value_or(QString());
    logging::debug(QStringLiteral("found conf filename '{}' for {}"), conf, name);
    logging::debug(QStringLiteral("found base filename '{}' for {}"), base, name);
    try {
        return open_config_file(nullptr, conf, base.isEmpty() ? std::nullopt : std::optional<QString>(base));
    } catch (ModuleFileError& error) {
        // A file that cannot be read is the fault of the option that names it.
        const bool base_missing =
            !base.isEmpty() && error.message() == format(text(DEF_BASE_FILE_NOT_FOUND), module_path(base));
        error.set_place(modules->option_place(section, base_missing ? base_option : conf_option));
        throw;
    }
}

std::unique_ptr<ModuleConfigParser> Module::open_config_file(std::unique_ptr<ModuleConfigParser> config,
                                                             const QString& conf_name,
                                                             const std::optional<QString>& base_name) {
    const QString conf_path = module_path(conf_name);
    const std::optional<QString> base_path =
        base_name ? std::optional<QString>(module_path(*base_name)) : std::nullopt;
    if (!config) {
        config = std::make_unique<ModuleConfigParser>();
    }
    logging::info(QStringLiteral("Opening conf file {}"), conf_path);
    QStringList files;
    // The base file is listed, and so read, before the definition file.
    if (base_path) {
        logging::info(QStringLiteral("Opening base file {}"), *base_path);
        files << *base_path;
    }
    files << conf_path;
    const QStringList read = config->read(files);
    // Checked first, so when both files are missing the error names the definition file.
    if (!read.contains(conf_path)) {
        throw ModuleFileError(format(text(DEF_CONF_FILE_NOT_FOUND), conf_path));
    }
    if (base_path && !read.contains(*base_path)) {
        throw ModuleFileError(format(text(DEF_BASE_FILE_NOT_FOUND), *base_path));
    }
    return config;
}

// ---------------------------------------------------------------------------------------------------------
// Basic stage

void Module::get_module_basic(const QString& name) {
    // The parser stays in module_config for the full stage.
    module_config = find_module_config(name);
    if (!module_config) {
        throw ModuleConfigError(format(text(DEF_DEVICE_NOT_FOUND), name));
    }
    get_module_config_basic(*module_config);
}

void Module::get_module_config_basic(ModuleConfigParser& config) {
    get_module_config_parameters(config);
    // Reset and device-determining commands are required and throw when their section lists none;
    // the set-up sections below may be empty and only log.
    get_module_reset_cmds(config);
    get_module_setup_read_on_cmds(config);
    get_module_setup_read_off_cmds(config);
    get_module_setup_write_on_cmds(config);
    get_module_setup_write_off_cmds(config);
    // The TCP/IP set-up is optional: whatever is missing ends this step quietly, keeping what was added.
    try {
        // When the on commands fail, the off commands are not read either, and no error leaves
        // this step.
        get_module_setup_tcpip_on_cmds(config);
        get_module_setup_tcpip_off_cmds(config);
    } catch (const ModuleConfigError&) {
    }
    get_module_device_cmds(config);
}

void Module::get_module_config_parameters(ModuleConfigParser& config) {
    const QString section = text(SECTION_CONFIGURATION_PARAMETERS);
    const QString cmd_wait =
        config.get_config(section, text(OPTION_CMD_WAIT_MS_DEFAULT), QString::number(CMD_WAIT_MS_DEFAULT))
            .value_or(QString());
    const QString response_wait = config
                                      .get_config(section, text(OPTION_RESPONSE_WAIT_MS_DEFAULT),
                                                  QString::number(RESPONSE_WAIT_MS_DEFAULT))
                                      .value_or(QString());
    const QString value_re =
        config.get_config(section, text(OPTION_READ_CMD_VALUE_RE_DEFAULT), text(READ_CMD_VALUE_RE_DEFAULT))
            .value_or(QString());
    // All three options were read before any is converted or compiled; a bad number is reported at
    // its option, with the option named.
    checked(config, section, text(OPTION_CMD_WAIT_MS_DEFAULT), [&] { set_cmd_wait_ms_default(cmd_wait); });
    checked(config, section, text(OPTION_RESPONSE_WAIT_MS_DEFAULT),
            [&] { set_response_wait_ms_default(response_wait); });
    // Every widget without a pattern of its own uses it, so a broken one is refused here.
    placed(config, section, text(OPTION_READ_CMD_VALUE_RE_DEFAULT), [&] { check_pattern(value_re); });
    set_read_cmd_value_re_default(value_re);
}

QStringList Module::command_prefixes(ModuleConfigParser& config, const QString& section,
                                     const char* option_re) const {
    QStringList prefixes;
    // Sorted by the whole option names, as the item prefixes are, then stripped of the CMD suffix.
    for (const QString& name : sorted(unique_in_order(config.options(section, text(option_re))))) {
        prefixes << chopped(name, SUFFIX_CMD);
    }
    return prefixes;
}

CommandOptions Module::get_module_common_options(ModuleConfigParser& config, const QString& section,
                                                 const QString& prefix, ArrayUse array_use) {
    auto optional = [&](const QString& name) {
        return config.get_config(section, name, std::nullopt, false);
    };
    CommandOptions o;
    const QString cmd_option = prefix + QLatin1String(SUFFIX_CMD);
    const QString array_option = prefix + QLatin1String(SUFFIX_ARRAY);
    const QString response_option = prefix + QLatin1String(SUFFIX_RESPONSE);
    const QString cmd_wait_option = prefix + QLatin1String(SUFFIX_CMD_WAIT_MS);
    const QString response_wait_option = prefix + QLatin1String(SUFFIX_RESPONSE_WAIT_MS);
    // The command and response options are required; the array, wait times and flags may be
    // absent.
    const QString cmd = *config.get_config(section, cmd_option);
    o.array = split_list(optional(array_option));
    // The array is checked against its use before the command is built, so a bad range is reported
    // at the array option.
    checked(config, section, array_option, [&] { check_array(o.array, array_use); });
    // The command text is escape-decoded, while the response is a pattern and keeps its
    // backslashes.
    o.cmd = checked(config, section, cmd_option, [&] { return decode_unicode_escape(cmd); });
    o.response = *config.get_config(section, response_option);
    placed(config, section, response_option, [&] { check_pattern(*o.response); });
    const std::optional<QString> cmd_wait = optional(cmd_wait_option);
    o.cmd_wait_ms = checked(config, section, cmd_wait_option, [&] { return number_option(cmd_wait); });
    const std::optional<QString> response_wait = optional(response_wait_option);
    o.response_wait_ms =
        checked(config, section, response_wait_option, [&] { return number_option(response_wait); });
    // Flags are only split here; each caller checks them against its own keyword kind.
    o.flags = split_flags(optional(prefix + QLatin1String(SUFFIX_FLAGS)));
    return o;
}

void Module::check_flags(const ModuleConfigParser& config, const QString& section, const QString& prefix,
                         FlagKind kind, const QStringList& flags) {
    // Without rules, flag keywords are not checked at all.
    if (rules != nullptr) {
        rules->check_flags(config, section, prefix + QLatin1String(SUFFIX_FLAGS), kind, flags);
    }
}

void Module::check_template(const ModuleConfigParser& config, const QString& section, const QString& prefix,
                            const SimpleCommand& command) {
    // Thousands of templates share a few fields ("{data}", "{index}"), and a template without any always
    // fills: each distinct set of fields is filled once per range ends.
    const QString fields = ModuleData::template_fields(command.cmd);
    // A template without fields has nothing to fill and is never checked.
    if (fields.isEmpty()) {
        return;
    }
    const qint64 count = command.array.count();
    // Example: the fields "{data}" with an array whose first value is 0 and whose last entry is 2
    // give the key "{data}\n0,2"; an empty array uses its first value for both ends.
    const QString key = fields + QLatin1Char('\n') + QString::number(command.array.first) + QLatin1Char(',') +
                        QString::number(count > 0 ? command.array.at(count - 1) : command.array.first);
    if (checked_templates_.contains(key)) {
        return;
    }
    checked(config, section, prefix + QLatin1String(SUFFIX_CMD),
            [&] { ModuleData::check_cmd_template(command); });
    // Stored only after the check passes, so a failing template is checked again wherever it
    // repeats.
    checked_templates_.insert(key);
}

void Module::get_module_reset_cmds(ModuleConfigParser& config) {
    const QString section = text(SECTION_SPECIAL_COMMANDS);
    const QStringList prefixes = command_prefixes(config, section, RESET_CMD_OPTION_RE);
    // Each command is added to the model first, and its template is then checked on the command as
    // the model built it.
    for (const QString& prefix : prefixes) {
        const CommandOptions options = get_module_common_options(config, section, prefix);
        check_flags(config, section, prefix, FlagKind::Command, options.flags);
        check_template(config, section, prefix, add_reset_cmd(options));
    }
    if (prefixes.isEmpty()) {
        // Raised after the loop, at the section's line, when no option matches
        // RESET_CMD_OPTION_RE.
        definition_error(format(text(DEF_NO_RESET_CMDS), section), config.section_place(section));
    }
}

void Module::get_setup_cmds(ModuleConfigParser& config, const char* section_name,
                            SimpleCommand& (ModuleData::*add)(const CommandOptions&),
                            const char* empty_message) {
    const QString section = text(section_name);
    const QStringList prefixes = command_prefixes(config, section, SETUP_CMD_OPTION_RE);
    for (const QString& prefix : prefixes) {
        const CommandOptions options = get_module_common_options(config, section, prefix);
        check_flags(config, section, prefix, FlagKind::Command, options.flags);
        // `add` is the ModuleData adder for this section, called on this object through the member
        // pointer.
        check_template(config, section, prefix, (this->*add)(options));
    }
    if (prefixes.isEmpty()) {
        // An empty set-up section is allowed and only logged.
        logging::debug(text(empty_message), section);
    }
}

void Module::get_module_setup_read_on_cmds(ModuleConfigParser& config) {
    get_setup_cmds(config, SECTION_SETUP_READ_ON, &ModuleData::add_setup_read_on_cmd,
                   "no read set-up commands found in section {}");
}

void Module::get_module_setup_read_off_cmds(ModuleConfigParser& config) {
    get_setup_cmds(config, SECTION_SETUP_READ_OFF, &ModuleData::add_setup_read_off_cmd,
                   "no read set-up commands found in section {}");
}

void Module::get_module_setup_write_on_cmds(ModuleConfigParser& config) {
    get_setup_cmds(config, SECTION_SETUP_WRITE_ON, &ModuleData::add_setup_write_on_cmd,
                   "no write set-up commands found in section {}");
}

void Module::get_module_setup_write_off_cmds(ModuleConfigParser& config) {
    get_setup_cmds(config, SECTION_SETUP_WRITE_OFF, &ModuleData::add_setup_write_off_cmd,
                   "no write set-up commands found in section {}");
}

void Module::get_module_setup_tcpip_on_cmds(ModuleConfigParser& config) {
    get_setup_cmds(config, SECTION_SETUP_TCPIP_ON, &ModuleData::add_setup_tcpip_on_cmd,
                   "no tcpip_on set-up commands found in section {}");
}

void Module::get_module_setup_tcpip_off_cmds(ModuleConfigParser& config) {
    get_setup_cmds(config, SECTION_SETUP_TCPIP_OFF, &ModuleData::add_setup_tcpip_off_cmd,
                   "no tcpip_off set-up commands found in section {}");
}

void Module::get_module_device_cmds(ModuleConfigParser& config) {
    const QString section = text(SECTION_DETERMINE_DEVICE);
    const QStringList prefixes = command_prefixes(config, section, DEVICE_CMD_OPTION_RE);
    std::vector<std::pair<QString, QString>> variants;
    for (const QString& prefix : prefixes) {
        const CommandOptions options = get_module_common_options(config, section, prefix);
        check_flags(config, section, prefix, FlagKind::Command, options.flags);
        // Each device-determining command also needs its variant, dfvn and serial-number pattern
        // options.
        const QString variant = *config.get_config(section, prefix + QLatin1String(SUFFIX_VARIANT));
        const QString dfvn = *config.get_config(section, prefix + QLatin1String(SUFFIX_DFVN));
        const QString sn_re_option = prefix + QLatin1String(SUFFIX_SN_RE);
        const QString sn_re = *config.get_config(section, sn_re_option);
        placed(config, section, sn_re_option, [&] { check_pattern(sn_re); });
        check_template(config, section, prefix, add_device_variant_cmd(options, variant, dfvn, sn_re));
        // Collected only for the log line below.
        variants.emplace_back(variant, dfvn);
    }
    logging::info(QStringLiteral("device variants and dfvn {}"), pairs_to_string(variants));
    if (prefixes.isEmpty()) {
        definition_error(format(text(DEF_NO_DEVICE_CMDS), section), config.section_place(section));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Full stage

void Module::get_module_full() {
    if (!module_config) {
        // Also raised when the full stage runs a second time, since the parser is released at its
        // end.
        throw AttributeError(QStringLiteral("the full stage needs the definition that the basic stage read"));
    }
    get_module_config_full(*module_config);
    // Nothing asks the files again once the model holds what they define; on a large definition the
    // parsed files are a good part of the memory that the program holds while it shows the pages.
    module_config.reset();
}

void Module::get_module_config_full(ModuleConfigParser& config) {
    // The device's variant and dfvn go into the parser before the groups, since the item filters
    // read the dfvn from there.
    config.device_variant = device_variant;
    config.device_dfvn = device_dfvn;
    get_module_groups(config);
    get_module_menus(config);
}

std::vector<Module::GroupDefinition> Module::list_definitions(ModuleConfigParser& config,
                                                              const char* section_name, const char* option_re,
                                                              const char* listed_message,
                                                              const char* file_message) {
    const QString section = text(section_name);
    // The definitions come in the sorted order of their name options.
    const QStringList options = sorted(unique_in_order(config.options(section, text(option_re))));
    logging::info(text(listed_message), options);
    std::vector<GroupDefinition> definitions;
    for (const QString& option : options) {
        GroupDefinition d;
        d.option = option;
        // The name and section options are required; label, parent, flags and file may be absent.
        d.name = *config.get_config(section, option);
        d.label =
            config.get_config(section, replaced(option, SUFFIX_NAME, SUFFIX_LABEL), std::nullopt, false);
        d.section = *config.get_config(section, replaced(option, SUFFIX_NAME, SUFFIX_SECTION));
        d.parent =
            config.get_config(section, replaced(option, SUFFIX_NAME, SUFFIX_PARENT), std::nullopt, false);
        d.flags = split_flags(
            config.get_config(section, replaced(option, SUFFIX_NAME, SUFFIX_FLAGS), std::nullopt, false));
        const std::optional<QString> file =
            config.get_config(section, replaced(option, SUFFIX_NAME, SUFFIX_FILE), std::nullopt, false);
        // A definition file is read into the same parser, so its sections are there when the group
        // or menu is read; an empty file option reads nothing.
        if (file && !file->isEmpty()) {
            logging::debug(text(file_message), *file, d.name);
            placed(config, section, replaced(option, SUFFIX_NAME, SUFFIX_FILE),
                   [&] { read_definition_file(config, *file); });
        }
        definitions.push_back(std::move(d));
    }
    return definitions;
}

std::vector<Module::GroupDefinition> Module::get_available_groups(ModuleConfigParser& config) {
    return list_definitions(config, SECTION_CONFIGURATION_GROUPS, GROUP_NAME_OPTION_RE, "available groups {}",
                            "found group filename '{}' for group {}");
}

std::vector<Module::GroupDefinition> Module::get_available_menus(ModuleConfigParser& config) {
    return list_definitions(config, SECTION_CONFIGURATION_MENUS, MENU_NAME_OPTION_RE, "available menus {}",
                            "found menu filename '{}' for menu {}");
}

void Module::check_section_named(const ModuleConfigParser& config, const char* list_section,
                                 const GroupDefinition& definition) const {
    // The error points at the list entry that names the missing section, since the section itself
    // has no line.
    if (!config.has_section(definition.section)) {
        definition_error(format(text(DEF_NO_SECTION), definition.section),
                         config.option_place(text(list_section),
                                             replaced(definition.option, SUFFIX_NAME, SUFFIX_SECTION)));
    }
}

void Module::get_module_groups(ModuleConfigParser& config) {
    const QString list_section = text(SECTION_CONFIGURATION_GROUPS);
    std::vector<const Group*> groups_before;
    // Every group's file is read while the list is made, before the first group's items.
    for (const GroupDefinition& d : get_available_groups(config)) {
        check_section_named(config, SECTION_CONFIGURATION_GROUPS, d);
        Group& group = add_group(d.name, d.label, d.section, d.flags, d.parent);
        // Items are read before the rule checks, so the group is complete when its parent is
        // checked.
        get_module_group_items(config, group);
        if (rules != nullptr) {
            rules->check_flags(config, list_section, replaced(d.option, SUFFIX_NAME, SUFFIX_FLAGS),
                               FlagKind::Group, d.flags);
            rules->check_parent(config, replaced(d.option, SUFFIX_NAME, SUFFIX_PARENT), group, groups_before);
            // Only groups read before count as possible parents; the list is kept only when rules
            // are set.
            groups_before.push_back(&group);
        }
    }
}

void Module::get_module_menus(ModuleConfigParser& config) {
    // Menus are optional; without their list section none are read.
    if (!config.has_section(text(SECTION_CONFIGURATION_MENUS))) {
        return;
    }
    for (const GroupDefinition& d : get_available_menus(config)) {
        check_section_named(config, SECTION_CONFIGURATION_MENUS, d);
        if (rules != nullptr) {
            rules->check_flags(config, text(SECTION_CONFIGURATION_MENUS),
                               replaced(d.option, SUFFIX_NAME, SUFFIX_FLAGS), FlagKind::Menu, d.flags);
        }
        Menu& menu = add_menu(d.name, d.label, d.section, d.flags);
        get_module_menu_items(config, menu);
    }
}

void Module::get_module_group_items(ModuleConfigParser& config, Group& group) {
    logging::trace(QStringLiteral("looking for commands in section [{}]"), group.section);
    const SectionOptions options(config, group.section, CONFIG_DFVNS_OPTION_RE);
    logging::trace(QStringLiteral("found commands {}"), options.prefixes);
    // A group section without item options is an error even when every item would be skipped for
    // the device.
    if (options.prefixes.isEmpty()) {
        definition_error(format(text(DEF_NO_ITEM_CMDS), group.section), config.section_place(group.section));
    }
    for (const QString& prefix : options.prefixes) {
        const std::optional<QStringList> dfvns =
            split_list(config.get_config(group.section, prefix + QLatin1String(SUFFIX_DFVNS)));
        // Example: the dfvns "A,B" and the device dfvn "B" read the item; without a device dfvn,
        // or with an empty dfvns list, every item is skipped.
        if (config.device_dfvn && dfvns && dfvns->contains(*config.device_dfvn)) {
            get_config_cmd(config, group, options, prefix);
        } else {
            logging::debug(QStringLiteral("skipping command {} based on dfvn"), prefix);
        }
    }
}

namespace {

// The optional question of a tool command, escape-decoded like every text shown to the user.
std::optional<QString> tool_confirmation(ModuleConfigParser& config, const QString& section,
                                         const QString& prefix) {
    const QString option = prefix + QLatin1String(SUFFIX_CONFIRM);
    const std::optional<QString> value = config.get_config(section, option, std::nullopt, false);
    // An absent confirm option leaves the tool without a question; a present one is decoded, and
    // its errors are placed at that option.
    if (!value) {
        return std::nullopt;
    }
    return checked(config, section, option, [&] { return decode_unicode_escape(*value); });
}

} // namespace

void Module::get_module_menu_items(ModuleConfigParser& config, Menu& menu) {
    const SectionOptions options(config, menu.section, TOOL_DFVNS_OPTION_RE);
    if (options.prefixes.isEmpty()) {
        definition_error(format(text(DEF_NO_MENU_CMDS), menu.section), config.section_place(menu.section));
    }
    for (const QString& prefix : options.prefixes) {
        const std::optional<QStringList> dfvns =
            split_list(config.get_config(menu.section, prefix + QLatin1String(SUFFIX_DFVNS)));
        if (config.device_dfvn && dfvns && dfvns->contains(*config.device_dfvn)) {
            get_tool_cmd(config, menu, options, prefix);
            // back() is the item that get_tool_cmd has just added through add_tool_item.
            menu.tool_items.back()->confirm = tool_confirmation(config, options.section, prefix);
        } else {
            logging::debug(QStringLiteral("skipping command {} based on dfvn"), prefix);
        }
    }
}

void Module::get_config_cmd(ModuleConfigParser& config, Group& group, const SectionOptions& options,
                            const QString& prefix) {
    const QString& section = options.section;
    const QString read_prefix = prefix + QLatin1String(SUFFIX_READ);
    const QString write_prefix = prefix + QLatin1String(SUFFIX_WRITE);
    const CommandOptions read = get_module_common_options(config, section, read_prefix, ArrayUse::ItemRead);
    check_flags(config, section, read_prefix, FlagKind::ItemRead, read.flags);
    // A read-only item has no write command, and its write options are not read at all.
    const bool readonly = has_keyword(read.flags, CI_FLAG_READONLY);
    std::optional<CommandOptions> write;
    if (!readonly) {
        write = get_module_common_options(config, section, write_prefix, ArrayUse::ItemWrite);
        check_flags(config, section, write_prefix, FlagKind::ItemWrite, write->flags);
    }
    // The optional join option is passed on as written.
    const std::optional<QString> join =
        config.get_config(section, prefix + QLatin1String(SUFFIX_JOIN), std::nullopt, false);
    ConfigItem& item = group.add_config_item(read, write, join);
    // Templates are checked on the commands as the item built them.
    check_template(config, section, read_prefix, item.read_cmd);
    if (item._write_cmd) {
        check_template(config, section, write_prefix, *item._write_cmd);
    }
    // Widgets come before attributes; in_menu is false for group items.
    get_module_group_item_widgets(config, item, options, prefix, false);
    get_module_group_item_attributes(config, item, options, prefix);
}

void Module::get_tool_cmd(ModuleConfigParser& config, Menu& menu, const SectionOptions& options,
                          const QString& prefix) {
    const CommandOptions command = get_module_common_options(config, options.section, prefix);
    check_flags(config, options.section, prefix, FlagKind::Tool, command.flags);
    ToolItem& item = menu.add_tool_item(command);
    // A method command names an operation, not a text for the device.
    if (!item.cmd.is_method_command) {
        check_template(config, options.section, prefix, item.cmd);
    } else if (rules != nullptr) {
        rules->check_method_command(config, options.section, prefix, item.cmd);
    }
    get_module_group_item_widgets(config, item, options, prefix, true);
}

void Module::get_module_group_item_widgets(ModuleConfigParser& config, WidgetOwner& item,
                                           const SectionOptions& options, const QString& prefix, bool in_menu) {
    const QString& section = options.section;
    auto optional = [&](const QString& name) {
        return config.get_config(section, name, std::nullopt, false);
    };
    // An escape-decoded option: absent stays absent.
    auto decoded = [&](const QString& name) -> std::optional<QString> {
        const std::optional<QString> value = optional(name);
        if (!value) {
            return std::nullopt;
        }
        return checked(config, section, name, [&] { return decode_unicode_escape(*value); });
    };
    // The value of each widget option is the prefix of that widget's own options.
    for (const QString& option : options.widgets.value(prefix)) {
        const QString w = *config.get_config(section, option);
        const QString value_option = w + QLatin1String(SUFFIX_VALUE);
        const QString map_option = w + QLatin1String(SUFFIX_MAP);
        const QString order_option = w + QLatin1String(SUFFIX_ORDER);
        WidgetOptions o;
        // Label and widget type are required; the other widget options may be absent.
        o.label = *config.get_config(section, w + QLatin1String(SUFFIX_LABEL));
        o.help = decoded(w + QLatin1String(SUFFIX_HELP));
        o.widget = *config.get_config(section, w + QLatin1String(SUFFIX_WIDGET));
        o.value_re = optional(value_option);
        // An empty value pattern is treated as none and is not compiled.
        if (o.value_re && !o.value_re->isEmpty()) {
            placed(config, section, value_option, [&] { check_pattern(*o.value_re); });
        }
        // Decoding comes before splitting, so a comma written as an escape also separates entries.
        o.value_range = split_list(decoded(w + QLatin1String(SUFFIX_RANGE)));
        o.value_map = split_list(decoded(map_option));
        // Example: a range "0,1,2" with a map "off,on" has 3 entries against 2 and fails at the
        // map option.
        if (o.value_range && o.value_map && o.value_range->size() != o.value_map->size()) {
            definition_error(format(text(DEF_MAP_RANGE_LENGTH), o.label),
                             config.option_place(section, map_option));
        }
        // attr0, attr1 and so on are read until the first absent or empty one, so a gap in the
        // numbers ends the list.
        for (int i = 0;; ++i) {
            const QString attr_option = w + QLatin1String(SUFFIX_ATTR) + QString::number(i);
            const std::optional<QString> attr = optional(attr_option);
            if (!attr || attr->isEmpty()) {
                break;
            }
            const QStringList parts = attr->split(comma());
            // A value without a comma fails; anything after its second entry is not used.
            if (parts.size() < 2) {
                definition_error(format(text(DEF_ATTR_WITHOUT_COMMA), attr_option, section),
                                 config.option_place(section, attr_option));
            }
            o.attr_dict.insert(parts[0], parts[1]);
        }
        const std::optional<QString> flags = optional(w + QLatin1String(SUFFIX_FLAGS));
        o.flags = split_list(flags);
        // A widget of a read-only item is always read-only; otherwise its own READONLY flag
        // decides, and without a flags option it stays writable.
        o.readonly = item.readonly;
        if (!item.readonly && flags) {
            o.readonly = has_keyword(o.flags, WG_FLAG_READONLY);
        }
        const std::optional<QString> order = optional(order_option);
        o.order = checked(config, section, order_option, [&] { return number_option(order); });
        o.read_array_inlined = item.read_array_inlined;
        logging::debug(QStringLiteral("found widget: label:{} widget:{}"), o.label, o.widget);
        if (rules != nullptr) {
            // The rules see the widget as built, just before it is added.
            rules->check_widget(config, section, w, o, in_menu);
        }
        item.add_widget(o);
    }
}

void Module::get_module_group_item_attributes(ModuleConfigParser& config, ConfigItem& item,
                                              const SectionOptions& options, const QString& prefix) {
    const QString& section = options.section;
    for (const QString& option : options.attributes.value(prefix)) {
        // Each attribute option's value is the prefix of that attribute's name and value options.
        const QString a = *config.get_config(section, option);
        const QString name = *config.get_config(section, a + QLatin1String(SUFFIX_NAME));
        const QString value_option = a + QLatin1String(SUFFIX_VALUE);
        const std::optional<QString> value = config.get_config(section, value_option, std::nullopt, false);
        // As for widgets, an empty value pattern is not compiled and is passed on as read.
        if (value && !value->isEmpty()) {
            placed(config, section, value_option, [&] { check_pattern(*value); });
        }
        logging::debug(QStringLiteral("found attribute {}"), name);
        item.add_attribute(name, value);
    }
}

} // namespace mirelo
