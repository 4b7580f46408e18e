// Runs the sessions of a fleet on worker threads, at most a given number at once, while the calling thread
// shows their progress and stays free to take an interrupt. Each worker takes the next row not yet taken,
// so a slow device holds up only its own worker.
#pragma once

#include "fleet_list.h"
#include "fleet_session.h"

#include <atomic>
#include <functional>
#include <vector>

namespace mirelo::cli::fleet {

class FleetRunner {
public:
    FleetRunner(const std::vector<FleetRow>& rows, const FleetOptions& options, int jobs);

    // The number of sessions that run at once: the jobs asked for, never more than the rows.
    int workers() const { return workers_; }
    // Runs every row and returns when all sessions have ended; `tick` runs on the calling thread at least
    // every `tick_ms` while they run, after the calling thread's events were processed. Rows that a cancel
    // kept from starting end as skipped.
    std::vector<RowView> run(const std::function<void(const FleetBoard&)>& tick, int tick_ms = 100);
    // Stops every running session after its current step and starts no more; callable from `tick` or from
    // an event of the calling thread.
    void cancel() { board_.cancel(); }
    const FleetBoard& board() const { return board_; }

private:
    void work();

    const std::vector<FleetRow>& rows_;
    const FleetOptions& options_;
    int workers_;
    FleetBoard board_;
    std::atomic<std::size_t> next_{0};
};

} // namespace mirelo::cli::fleet
