// The INI dialect reader of definition files on any text (the bytes as UTF-8; reading whole files, with
// their decoding, is the part of fuzz_module_load): every section's options listed, with and without
// values, and every option looked up with its "%" interpolation, by name and in reverse. Broken definitions must end in ModuleConfigError or
// InvalidPatternError, never in a crash, a hang or a read outside a buffer.
#include "app/errors.h"
#include "definitions/module_configparser.h"
#include "fuzz_support.h"

using namespace mirelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    ModuleConfigParser config;
    try {
        config.read_string(QString::fromUtf8(fuzz::input(data, size)), QStringLiteral("fuzz.ini"));
    } catch (const ModuleConfigError&) {
        return 0;
    }
    config.device_variant = QStringLiteral("V1");
    config.device_dfvn = QStringLiteral("2");
    for (const QString& section : config.sections()) {
        try {
            const QStringList names = config.options(section);
            const QStringList values = config.options(section, std::nullopt, true);
            if (names.size() != values.size()) {
                __builtin_trap();
            }
            for (const QString& name : names) {
                const std::optional<QString> value = config.get_config(section, name, std::nullopt, false);
                if (value) {
                    config.reverse_option_lookup(section, *value, QStringLiteral("cmd"));
                }
            }
            config.options(section, QStringLiteral("^item\\d+_"));
        } catch (const ModuleConfigError&) {
        } catch (const InvalidPatternError&) {
        }
    }
    return 0;
}
