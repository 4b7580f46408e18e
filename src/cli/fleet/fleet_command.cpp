/*
 * Runs the fleet command from start to finish. It parses the words after "fleet" and builds the
 * list rules from the module's device names and the parsed options. It takes the rows from a list
 * file or from a discovery, checks the output folder, and asks before a discovered fleet is
 * written to. It then gives the rows and a settings snapshot to FleetRunner, redraws a
 * StatusDisplay as the board changes while a console progress box carries Ctrl+C as a cancel, and
 * prints a table or JSON. Usage faults leave as CommandExit with EXIT_USAGE, and failed
 * discoveries or runs leave with EXIT_FAILED.
 */
#include "fleet_command.h"

#include "cli_output.h"
#include "fleet_arguments.h"
#include "fleet_discovery.h"
#include "fleet_report.h"
#include "fleet_runner.h"
#include "widget_edits.h"

#include "app/errors.h"
#include "app/text_format.h"
#include "definitions/module.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mirelo::cli {

using namespace fleet;

namespace {

// The settings file named by the global options when one was given, otherwise the platform's
// native store.
SettingsStore store_of(const CliArguments& args) {
    return args.settings_file ? SettingsStore::file(*args.settings_file) : SettingsStore::native();
}

// Device names come from the module definitions, and a definitions error is reported as a usage
// error. Files and edits matter only for write. Relative paths in the list resolve against the
// list file's folder, or against the current folder for a discovered fleet.
FleetListRules list_rules(const CliContext& context, const FleetArguments& args) {
    FleetListRules rules;
    Module index(context.module_dir, context.identity.version, context.identity.hash);
    try {
        rules.device_names = index.get_available_devices();
    } catch (const MireloError& error) {
        throw CommandExit{EXIT_USAGE, error.message()};
    }
    rules.needs_configuration = args.action == FleetAction::Write;
    rules.default_file = args.file;
    rules.default_edits = args.edits;
    rules.base_dir = args.list ? QFileInfo(*args.list).absolutePath() : QDir::currentPath();
    // Parses the edit only to learn whether it is valid: it returns the ValueError's message, or
    // none when the edit parses.
    rules.edit_fault = [](const QString& edit) -> std::optional<QString> {
        try {
            parse_edit(edit);
        } catch (const ValueError& error) {
            return error.message();
        }
        return std::nullopt;
    };
    return rules;
}

// A path that is not a regular file or cannot be opened is a usage error. List faults get the
// list's path put in front of the row and column text.
std::vector<FleetRow> listed_rows(const FleetArguments& args, const FleetListRules& rules) {
    QFile file(*args.list);
    if (!QFileInfo(*args.list).isFile() || !file.open(QIODevice::ReadOnly)) {
        throw CommandExit{EXIT_USAGE, format(QStringLiteral("cannot read the list {}"), quoted(*args.list))};
    }
    try {
        return read_fleet_list(file.readAll(), rules);
    } catch (const FleetListError& error) {
        throw CommandExit{EXIT_USAGE, *args.list + QStringLiteral(": ") + error.text()};
    }
}

// Discovered rows go through the same checks as a listed fleet (device name, one row per link,
// write configuration). A failing link or a discovery that finds nothing exits with EXIT_FAILED. A
// row the checks refuse is a usage error.
std::vector<FleetRow> discovered_rows(CliContext& context, const FleetArguments& args,
                                      const FleetListRules& rules) {
    DiscoveryRequest request;
    request.local = args.discovery_local;
    request.port = args.discovery_port;
    request.seconds = args.discovery_timeout;
    request.device = args.device;
    request.device_port = args.device_port;
    std::vector<FleetRow> rows;
    try {
        rows = discover_fleet(request, link_console_of(context.args));
    } catch (const MireloError& error) {
        throw CommandExit{EXIT_FAILED, error.message()};
    }
    if (rows.empty()) {
        throw CommandExit{EXIT_FAILED, QStringLiteral("No gateway answered")};
    }
    try {
        check_fleet_rows(rows, rules);
    } catch (const FleetListError& error) {
        throw CommandExit{EXIT_USAGE, error.text()};
    }
    // The list first, so that whoever runs it sees what the action will reach.
    const QString list = fleet_list_text(rows);
    // With --json the list goes to the console as a message rather than through print_out, so it
    // is not mixed into the JSON result printed at the end.
    if (args.json) {
        context.console.message(list.trimmed());
    } else {
        print_out(list);
    }
    return rows;
}

// read creates its folder, with any missing parents; diff needs an existing folder to compare
// with; the other actions check nothing here. This runs after the rows are read, so list faults
// are reported before folder faults.
void check_folder(const FleetArguments& args) {
    if (args.action == FleetAction::Read && !QDir().mkpath(args.folder)) {
        throw CommandExit{EXIT_USAGE,
                          format(QStringLiteral("cannot create the folder {}"), quoted(args.folder))};
    }
    if (args.action == FleetAction::Diff && !QFileInfo(args.folder).isDir()) {
        throw CommandExit{EXIT_USAGE, format(QStringLiteral("no such folder {}"), quoted(args.folder))};
    }
}

FleetOptions options_of(CliContext& context, const FleetArguments& args) {
    FleetOptions options;
    options.action = args.action;
    options.module_dir = context.module_dir;
    options.identity = context.identity;
    // An empty folder stays empty for actions that take none; any other folder is made absolute
    // before the sessions start.
    options.folder = args.folder.isEmpty() ? QString() : QDir(args.folder).absolutePath();
    options.tool_label = args.tool_label;
    options.write_all = args.write_all;
    options.dry_run = args.dry_run;
    options.yes = context.args.yes;
    // Read once, here; the sessions only ever see this snapshot.
    options.snapshot = SettingsSnapshot::read(store_of(context.args));
    options.overrides = args.overrides;
    options.link_console = link_console_of(context.args);
    return options;
}

// Gives true only when every row ended Completed. The rows are never empty here, because an empty
// list and a silent discovery both exit earlier.
bool all_completed(const std::vector<RowView>& views) {
    return std::all_of(views.begin(), views.end(),
                       [](const RowView& view) { return view.state == RowState::Completed; });
}

} // namespace

int run_fleet(CliContext& context) {
    FleetArguments args;
    try {
        args = parse_fleet_arguments(context.args.operands);
    } catch (const FleetUsageError& error) {
        throw CommandExit{EXIT_USAGE, error.reason};
    }
    // Built first because both the list reader and the discovery check rows against these rules.
    const FleetListRules rules = list_rules(context, args);
    std::vector<FleetRow> rows =
        args.discover ? discovered_rows(context, args, rules) : listed_rows(args, rules);
    check_folder(args);
    // Only real writes to a discovered fleet are confirmed. A listed fleet, a dry run or any other
    // action goes ahead without a question. Answering no returns EXIT_FAILED before any session is
    // opened.
    const bool sends_writes = args.action == FleetAction::Write && !args.dry_run;
    if (args.discover && sends_writes &&
        !context.console.ask_yes_no_question(
            format(QStringLiteral("Write to the {} device(s) listed above?"), int(rows.size())))) {
        return EXIT_FAILED;
    }

    const FleetOptions options = options_of(context, args);
    FleetRunner runner(rows, options, args.jobs);
    StatusDisplay display(rows, stderr, is_terminal(stderr), context.args.quiet);
    // Ctrl+C reaches the run as the Cancel of a progress box on the console, which then says so below
    // the status lines.
    ProgressOptions cancel;
    cancel.cancel = true;
    // Captures runner and display by reference. The box is reset below while both still exist, so
    // the callback can never run after they are gone.
    cancel.on_cancel = [&runner, &display] {
        runner.cancel();
        display.start_afresh();
    };
    std::unique_ptr<ProgressBox> box =
        context.console.open_progress(format(QStringLiteral("fleet {}: {} device(s), {} at a time"),
                                             action_name(args.action), int(rows.size()), runner.workers()),
                                      cancel);
    // The last board version drawn. Redrawing only on a change means that callbacks reporting
    // versions 3, 3 and 4 draw twice, at 3 and at 4.
    quint64 shown = 0;
    const std::vector<RowView> views = runner.run([&display, &shown](const FleetBoard& board) {
        if (board.version() != shown) {
            shown = board.version();
            display.update(board.views());
        }
    });
    // The final views returned by run() are drawn once more, so the status lines end on the
    // finished state.
    display.finish(views);
    // The progress box is stopped and destroyed before the results are printed, so it is finished
    // before the table or JSON appears.
    box->set_running(false);
    box.reset();

    if (args.json) {
        print_json(result_json(rows, views));
    } else {
        std::fputs(result_table(rows, views).toUtf8().constData(), stdout);
        std::fflush(stdout);
    }
    // EXIT_DONE only when every device completed; one failed or cancelled row makes the whole run
    // EXIT_FAILED.
    return all_completed(views) ? EXIT_DONE : EXIT_FAILED;
}

} // namespace mirelo::cli
