/*
 * Builds a support bundle from the module functions and the last session trace, and, when an
 * operand is given, replaces its configuration with the raw bytes of that saved file. It then
 * writes the bundle to the output path and reports the saved path unless quiet. Failures leave
 * through CommandExit: the usage status for an unreadable saved file, and the failure status when
 * writing is refused.
 */
#include "bundle_command.h"

#include "app/text_format.h"
#include "bundle/support_bundle.h"
#include "operations/module_functions.h"

#include <QFile>

namespace mirelo::cli {

int run_bundle(CliContext& context) {
    ModuleFunctions& functions = context.functions();
    SupportBundle bundle = collect_support_bundle(functions, last_session_trace(), nullptr);
    if (!context.args.operands.isEmpty()) {
        const QString saved = context.args.operands.at(0);
        QFile file(saved);
        if (!file.open(QIODevice::ReadOnly)) {
            throw CommandExit{
                EXIT_USAGE, format(QStringLiteral("cannot read {}: {}"), quoted(saved), file.errorString())};
        }
        bundle.configuration = file.readAll();
    }
    // Requires args.output to hold a value, because the optional is dereferenced without a check.
    const QString path = *context.args.output;
    // write_support_bundle returns a reason when it refuses, and an empty optional when the bundle
    // was saved.
    if (const std::optional<QString> refused = write_support_bundle(path, bundle)) {
        throw CommandExit{EXIT_FAILED, format(QString::fromLatin1(BUNDLE_NOT_SAVED), path, *refused)};
    }
    if (!context.args.quiet) {
        context.console.message(format(QString::fromLatin1(BUNDLE_SAVED), path));
    }
    return EXIT_DONE;
}

} // namespace mirelo::cli
