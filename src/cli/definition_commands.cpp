/*
 * Carries out the devices, check and inspect commands over the definition files in the module
 * folder. Each command builds fresh Module objects. A basic read of a device yields its variants,
 * the distinct name and dfvn pairs of its variant commands. A full read for one variant then loads
 * its menus and their widgets. check prints reader errors and format rule breaks as "FILE:
 * message" lines and fails if it printed any. inspect prints one variant's encoded module as JSON.
 * Messages without a place of their own fall back to the device's definition file named in
 * modules.ini, or to modules.ini itself.
 */
#include "definition_commands.h"
#include "cli_output.h"

#include "app/errors.h"
#include "app/text_format.h"
#include "definitions/module.h"
#include "file/module_codec.h"
#include "operations/module_functions_registry.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <utility>
#include <vector>

namespace mirelo::cli {

namespace {

std::unique_ptr<Module> new_module(const CliContext& context) {
    return std::make_unique<Module>(context.module_dir, context.identity.version, context.identity.hash);
}

// A variant as determine_device names it: its name and its firmware version number.
struct VariantKey {
    QString name;
    QString dfvn;
    // Both fields must match. This is what std::find in variants_of relies on.
    bool operator==(const VariantKey& other) const { return name == other.name && dfvn == other.dfvn; }
};

std::vector<VariantKey> variants_of(const Module& module) {
    std::vector<VariantKey> keys;
    // Duplicates are dropped while first-seen order is kept. For example, commands A/1, A/1 and
    // B/2 give two keys, A/1 and B/2. A missing name or dfvn becomes a null QString.
    for (const SimpleCommand& command : module.device_variant_cmds) {
        const VariantKey key{command.variant_name.value_or(QString()),
                             command.variant_dfvn.value_or(QString())};
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(key);
        }
    }
    return keys;
}

// The message of an error as "FILE[:LINE]: message", FILE being the definition file that holds the
// offending option or section. The reader places what it can; an error it could not place (a fixed
// section that is missing, say) is put at `fallback`, the device's definition file. Messages of the INI
// reader already begin with their place.
QString located(const MireloError& error, const QString& fallback) {
    // For example, an empty place with fallback "dir/x.ini" and message "bad" gives "dir/x.ini:
    // bad". A message that already starts with "dir/x.ini: " is returned unchanged.
    const QString place = error.place().isEmpty() ? fallback : error.place();
    if (error.message().startsWith(place + QLatin1String(": "))) {
        return error.message();
    }
    return format(QStringLiteral("{}: {}"), place, error.message());
}

QString index_path(const CliContext& context) {
    return QDir(context.module_dir).filePath(QString::fromLatin1(MODULES_FILE_NAME));
}

// The definition file that modules.ini names for a device, for messages that carry no place of their own.
QString conf_file_of(const CliContext& context, const QString& name) {
    // Any error while reading the index is swallowed here, and the path of modules.ini is returned
    // instead.
    try {
        ModuleConfigParser index;
        index.read({index_path(context)});
        const QString section = QString::fromLatin1(MODULE_NAME_SECTION);
        // Finds the option whose value is the device name among the options matching
        // MODULE_NAME_OPTION_RE. It then swaps SUFFIX_NAME for SUFFIX_CONF in that option's name
        // to reach the option that holds the definition file.
        const std::optional<QString> option =
            index.reverse_option_lookup(section, name, QString::fromLatin1(MODULE_NAME_OPTION_RE));
        if (option) {
            QString conf_option = *option;
            conf_option.replace(QString::fromLatin1(SUFFIX_NAME), QString::fromLatin1(SUFFIX_CONF));
            if (const std::optional<QString> conf = index.get_config(section, conf_option)) {
                return QDir(context.module_dir).filePath(*conf);
            }
        }
    } catch (const MireloError&) {
    }
    return index_path(context);
}

// Reads the full stage of one device for one variant.
void load_full(Module& module, const QString& name, const VariantKey& variant) {
    // The variant is set after the basic read and before the full read, so the full read is made
    // for that variant.
    module.get_module_basic(name);
    module.device_variant = variant.name;
    module.device_dfvn = variant.dfvn;
    module.get_module_full();
    // The widgets of every menu are read as well, so errors in them are caught like any other read
    // error.
    for (const auto& menu : module.get_menus()) {
        menu->get_widgets();
    }
}

// Checks one device, reading it for every variant it has, and reports what breaks the rules of the format
// too (each break once); returns how many errors it printed.
int check_device(CliContext& context, const QString& name) {
    const QString place = conf_file_of(context, name);
    // One rules object is shared by the basic read and every variant read. Its breaks pile up and
    // are printed only once, by report_rules.
    DefinitionRules rules(method_command_names());
    const auto report_rules = [&]() {
        for (const RuleBreak& broken : rules.breaks()) {
            context.console.message(
                format(QStringLiteral("{}: {}"), broken.place.isEmpty() ? place : broken.place, broken.message));
        }
        return int(rules.breaks().size());
    };
    std::vector<VariantKey> variants;
    try {
        const std::unique_ptr<Module> basic = new_module(context);
        basic->rules = &rules;
        basic->get_module_basic(name);
        variants = variants_of(*basic);
    } catch (const MireloError& error) {
        context.console.message(located(error, place));
        // If the basic read fails, no variant is read. The count is one error plus the rule breaks
        // found so far.
        return 1 + report_rules();
    }
    // A device with no variant counts as a single error.
    if (variants.empty()) {
        context.console.message(
            format(QStringLiteral("{}: device {} names no variant"), place, quoted(name)));
        return 1;
    }
    int errors = 0;
    for (const VariantKey& variant : variants) {
        try {
            const std::unique_ptr<Module> full = new_module(context);
            full->rules = &rules;
            load_full(*full, name, variant);
        } catch (const MireloError& error) {
            context.console.message(located(error, place) +
                                    format(QStringLiteral(" (device {}, variant {}, dfvn {})"), quoted(name),
                                           quoted(variant.name), quoted(variant.dfvn)));
            ++errors;
        }
    }
    return errors + report_rules();
}

QStringList available_devices(CliContext& context) {
    return new_module(context)->get_available_devices();
}

} // namespace

int run_devices(CliContext& context) {
    try {
        for (const QString& name : available_devices(context)) {
            print_out(name);
        }
    } catch (const MireloError& error) {
        context.console.message(located(error, index_path(context)));
        return EXIT_FAILED;
    }
    return EXIT_DONE;
}

int run_check(CliContext& context) {
    QStringList names;
    try {
        names = available_devices(context);
    } catch (const MireloError& error) {
        context.console.message(located(error, index_path(context)));
        return EXIT_FAILED;
    }
    int errors = 0;
    // Unknown names are counted as errors, but the known ones given are still checked.
    for (const QString& wanted : context.args.operands) {
        if (!names.contains(wanted)) {
            context.console.message(
                format(QStringLiteral("{}: no device {}"), index_path(context), quoted(wanted)));
            ++errors;
        }
    }
    for (const QString& name : names) {
        // With no operands every device is checked. Devices are checked in the order of the device
        // list, not the order the operands were given.
        if (context.args.operands.isEmpty() || context.args.operands.contains(name)) {
            errors += check_device(context, name);
        }
    }
    // Any printed error, whether from reading or from the rules, fails the command with
    // EXIT_FAILED.
    return errors == 0 ? EXIT_DONE : EXIT_FAILED;
}

int run_inspect(CliContext& context) {
    // Two operands are required here, device and variant. The parser has to guarantee them before
    // this runs.
    const QString name = context.args.operands.at(0);
    const QString wanted = context.args.operands.at(1);
    const std::unique_ptr<Module> basic = new_module(context);
    try {
        // An unknown device is a usage error (EXIT_USAGE). This CommandExit passes through the
        // catch below, which only catches read errors and turns them into EXIT_FAILED.
        if (!basic->get_available_devices().contains(name)) {
            throw CommandExit{EXIT_USAGE,
                              format(QStringLiteral("{}: no device {}"), index_path(context), quoted(name))};
        }
        basic->get_module_basic(name);
    } catch (const MireloError& error) {
        throw CommandExit{EXIT_FAILED, error.message()};
    }
    // VARIANT alone takes the first dfvn determine_device gives that variant; VARIANT:DFVN picks one.
    const int colon = wanted.lastIndexOf(QLatin1Char(':'));
    const QString variant_name = colon >= 0 ? wanted.left(colon) : wanted;
    const std::optional<QString> dfvn =
        colon >= 0 ? std::optional<QString>(wanted.mid(colon + 1)) : std::nullopt;
    std::optional<VariantKey> chosen;
    QStringList known;
    for (const VariantKey& key : variants_of(*basic)) {
        // Every pair is collected, so a failed choice can list all the variants the device has.
        known << key.name + QLatin1Char(':') + key.dfvn;
        if (!chosen && key.name == variant_name && (!dfvn || key.dfvn == *dfvn)) {
            chosen = key;
        }
    }
    if (!chosen) {
        throw CommandExit{EXIT_USAGE, format(QStringLiteral("device {} has no variant {}; it has {}"),
                                             quoted(name), quoted(wanted), known.join(QStringLiteral(", ")))};
    }
    const std::unique_ptr<Module> full = new_module(context);
    try {
        load_full(*full, name, *chosen);
    } catch (const MireloError& error) {
        throw CommandExit{EXIT_FAILED, error.message()};
    }
    // The encoded module is parsed back, and only the value under its root key goes into "module",
    // next to the chosen device, variant and dfvn.
    const QJsonDocument saved = QJsonDocument::fromJson(encode_module_data(*full));
    QJsonObject result;
    result.insert(QStringLiteral("device"), name);
    result.insert(QStringLiteral("variant"), chosen->name);
    result.insert(QStringLiteral("dfvn"), chosen->dfvn);
    result.insert(QStringLiteral("module"), saved.object().value(QString::fromLatin1(MODULE_CODEC_ROOT_KEY)));
    print_json(QJsonDocument(result));
    return EXIT_DONE;
}

} // namespace mirelo::cli
