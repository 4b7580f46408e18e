// A whole module loaded from a fuzzed set of definition files: the input is cut at lines "=====" into
// modules.ini and up to three definition files (a.ini, b.ini, c.ini) in a folder of their own; every
// device it names goes through the basic stage and, for its first variant, the full stage, as a device
// read does. A broken definition must end in one of the definition errors.
#include "definitions/module.h"
#include "fuzz_support.h"

#include <QDir>
#include <QFile>

using namespace mirelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    const QList<QByteArray> files = fuzz::parts(fuzz::input(data, size));
    const QString dir = QDir(fuzz::scratch_dir()).filePath(QStringLiteral("modules"));
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const char* const names[] = {"modules.ini", "a.ini", "b.ini", "c.ini"};
    for (int i = 0; i < files.size() && i < 4; ++i) {
        QFile f(QDir(dir).filePath(QString::fromLatin1(names[i])));
        if (!f.open(QIODevice::WriteOnly) || f.write(files[i]) != files[i].size()) {
            __builtin_trap();
        }
    }
    try {
        Module index(dir, QStringLiteral("1.0"), QStringLiteral("fuzz"));
        const QStringList devices = index.get_available_devices();
        for (int i = 0; i < devices.size() && i < 4; ++i) {
            Module module(dir, QStringLiteral("1.0"), QStringLiteral("fuzz"));
            try {
                module.get_module_basic(devices[i]);
                if (!module.device_variant_cmds.empty()) {
                    module.device_variant = module.device_variant_cmds.front().variant_name;
                    module.device_dfvn = module.device_variant_cmds.front().variant_dfvn;
                }
                module.get_module_full();
            } catch (const ModuleConfigError&) {
            } catch (const ModuleFileError&) {
            } catch (const InvalidPatternError&) {
            }
        }
    } catch (const ModuleConfigError&) {
    } catch (const ModuleFileError&) {
    }
    return 0;
}
