// The headless front end: the device operations of the windowed program for scripts and batch work, with
// the same settings store (or a settings file), messages on standard error and an exit status.
#include "cli_arguments.h"
#include "cli_context.h"
#include "console_interaction.h"
#include "definition_commands.h"
#include "device_commands.h"
#include "discovery_commands.h"
#include "fleet/fleet_command.h"
#include "interrupt_watch.h"
#include "safety_commands.h"

#include "app/build_config.h"
#include "app/command_line.h"
#include "app/errors.h"
#include "app/logging.h"
#include "app/messages.h"
#include "app/timer_resolution.h"
#include "app/utils.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <map>

using namespace mirelo;
using namespace mirelo::cli;

namespace {

// Each write is flushed at once, so standard output and standard error keep their order when they
// are interleaved on one terminal.
void print(FILE* stream, const QString& text) {
    if (!text.isEmpty()) {
        std::fputs(text.toLocal8Bit().constData(), stream);
        std::fflush(stream);
    }
}

int usage_error(const QString& text) {
    print(stderr, QStringLiteral("mirelo-cli: error: ") + text + QLatin1Char('\n'));
    return EXIT_USAGE;
}

int dispatch(CliContext& context) {
    static const std::map<QString, int (*)(CliContext&)> commands = {
        {"devices", run_devices}, {"check", run_check},       {"inspect", run_inspect},
        {"read", run_read},       {"show", run_show},         {"write", run_write},
        {"tool", run_tool},       {"discover", run_discover}, {"gateway", run_gateway},
        {"backups", run_backups}, {"diff", run_diff},         {"fleet", run_fleet},
    };
    // Looks up the function by the parsed command name and returns its exit status unchanged.
    return commands.at(context.args.command)(context);
}

} // namespace

int main(int argc, char* argv[]) {
    LogFacility::instance().register_standard_levels();
    QCoreApplication app(argc, argv);
    // With the organization and application names, QSettings finds the same default store as the
    // windowed program.
    QCoreApplication::setOrganizationName(QString::fromLatin1(APP_ORGANIZATION_NAME));
    QCoreApplication::setOrganizationDomain(QString::fromUtf8(build::ORGANIZATION_DOMAIN));
    QCoreApplication::setApplicationName(QString::fromLatin1(APP_NAME));
    const QString version = QString::fromUtf8(build::VERSION_TEXT);
    QCoreApplication::setApplicationVersion(version);

    const QStringList all = QCoreApplication::arguments();
    const CliParseResult parsed = parse_cli_arguments(all.value(0), all.mid(1), version);
    // A parse that ends the program (help, version or a bad argument) carries both streams' texts
    // and the status to return.
    if (const auto* end = std::get_if<CliExit>(&parsed)) {
        print(stdout, end->out);
        print(stderr, end->err);
        return end->status;
    }
    const CliArguments& args = std::get<CliArguments>(parsed);

    QString module_dir;
    try {
        // Without a module folder argument, the folder next to the installed executable is used. A
        // folder that cannot be read, or logging that cannot be set up, throws MireloError and
        // ends with the usage status.
        module_dir =
            readable_dir(args.module_dir.value_or(installed_module_dir(QCoreApplication::applicationDirPath())));
        Arguments log_args;
        log_args.logfile = args.logfile;
        log_args.loglevel = args.loglevel;
        setup_logging(log_args);
    } catch (const MireloError& error) {
        return usage_error(error.message());
    }
    // Written after logging is set up, so the start lines reach the configured log.
    write_start_lines(all.value(0), all.mid(1));

    ConsoleOptions console_options;
    console_options.quiet = args.quiet;
    console_options.yes = args.yes;
    // Terminal detection looks at standard error, because that is where the console's messages go.
    console_options.terminal = is_terminal(stderr);
    ConsoleInteraction console(console_options);
    // The serial link's 4 ms read time-out and the engine's 8 ms polling need a fine system timer.
    const FineTimerResolution fine_timer;
    // Ctrl+C cancels a running session as its Cancel button does; with none running there is nothing to
    // clean up and the program ends at once.
    InterruptWatch interrupts([&console] {
        // True only when a session was running and has been asked to stop; the command then ends
        // through its normal cleanup.
        if (console.cancel_running()) {
            console.message(QStringLiteral("Cancelled; cleaning up..."));
        } else {
            console.message(QStringLiteral("Interrupted"));
            // `_Exit` ends the process at once, without destructors or exit handlers.
            std::_Exit(EXIT_FAILED);
        }
    });

    CliContext context(args, module_dir, ToolIdentity{version, get_git_hash()}, console);
    try {
        const int status = dispatch(context);
        // A cancelled run ends with the failed status even when the command itself returned
        // success.
        if (console.cancelled()) {
            return EXIT_FAILED;
        }
        return status;
    } catch (const CommandExit& exit) {
        if (!exit.message.isEmpty()) {
            console.message(exit.message);
        }
        return exit.status;
    } catch (const MireloError& error) {
        console.message(error.message());
        return EXIT_FAILED;
    }
}
