// One device of a fleet: the session that reads, writes, runs a tool on or compares one row's device, with
// operations, settings and a user of its own. It runs on the thread that calls it and creates and destroys
// everything it uses there; it shares nothing with the other sessions but the immutable options and the
// board, on which it reports its stage and result and through which it can be cancelled.
#pragma once

#include "cli_context.h"
#include "fleet_list.h"
#include "fleet_settings.h"

#include "ipconnect/ip_console.h"
#include "safety/config_diff.h"
#include "safety/write_review.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <vector>

namespace mirelo {
class ModuleFunctions;
} // namespace mirelo

namespace mirelo::cli::fleet {

enum class FleetAction { Read, Write, Tool, Diff };

// What every session of a run shares; not changed once the sessions start.
struct FleetOptions {
    FleetAction action = FleetAction::Read;
    QString module_dir;
    ToolIdentity identity;
    // read: where the files go; diff: where they are looked for.
    QString folder;
    // tool: the Tools menu entry.
    QString tool_label;
    bool write_all = false;
    bool dry_run = false;
    // The answer to every question a session asks (the serial-number check, a tool that asks first).
    bool yes = false;
    SettingsSnapshot snapshot;
    std::vector<LinkOverride> overrides;
    IpConsole link_console;
};

enum class RowState { Waiting, Running, Completed, CompletedWithFailures, Failed, Skipped };

// How one row ended.
struct RowResult {
    RowState state = RowState::Skipped;
    // Why it failed, or what failed; empty when it completed.
    QString message;
    // The serial number the device reported (none when it was not asked).
    std::optional<QString> serial;
    // The file written (read), compared (diff) or restored and written (write).
    std::optional<QString> file;
    // The last automatic back-up the session saved (a read's, then a write's), as for a single device.
    std::optional<QString> backup;
    qint64 msecs = 0;
    // The answer of a tool.
    QStringList details;
    // What a dry run would send, as `write --dry-run` lists it.
    std::vector<ReviewRow> review;
    // Where the device differs from its file (the device first, the file second).
    std::vector<DiffRow> differences;
};

// One row as the display shows it.
struct RowView {
    RowState state = RowState::Waiting;
    QString stage;
    int progress = 0;
    int progress_max = 0;
    RowResult result;
};

// The rows' states, written by the sessions' threads and read by the display; and the cancel of the whole
// run, which reaches every running session on its own thread.
class FleetBoard {
public:
    explicit FleetBoard(std::size_t rows);

    std::vector<RowView> views() const;
    // A counter that changes with every update, so that a display redraws only when something changed.
    quint64 version() const { return version_.load(); }

    void start(std::size_t row);
    void set_stage(std::size_t row, const QString& stage);
    void set_progress(std::size_t row, int value, int maximum);
    void finish(std::size_t row, const RowResult& result);

    // The operations of a running session, so that a cancel reaches them; detach before they are destroyed.
    // Attaching after the cancel cancels at once.
    void attach(std::size_t row, ModuleFunctions* functions);
    void detach(std::size_t row);

    // Asks every running session to stop after its current step, as its Cancel button would; rows not
    // started yet are skipped.
    void cancel();
    bool cancelled() const { return cancelled_.load(); }

private:
    void cancel_session(ModuleFunctions* functions);

    mutable QMutex mutex_;
    std::vector<RowView> rows_;
    std::vector<ModuleFunctions*> attached_;
    std::atomic<quint64> version_{0};
    std::atomic<bool> cancelled_{false};
};

// Runs the action for one row on the calling thread and reports on the board. Never throws.
RowResult run_fleet_row(const FleetRow& row, std::size_t index, const FleetOptions& options,
                        FleetBoard& board);

} // namespace mirelo::cli::fleet
