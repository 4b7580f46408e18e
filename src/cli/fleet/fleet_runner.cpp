#include "fleet_runner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <memory>

namespace mirelo::cli::fleet {

namespace {

// How often the calling thread looks at its events while the sessions run: an interrupt is taken within this.
constexpr int EVENT_POLL_MS = 20;

} // namespace

FleetRunner::FleetRunner(const std::vector<FleetRow>& rows, const FleetOptions& options, int jobs)
    : rows_(rows), options_(options), workers_(std::max(1, std::min(jobs, int(rows.size())))),
      board_(rows.size()) {}

void FleetRunner::work() {
    while (!board_.cancelled()) {
        const std::size_t index = next_.fetch_add(1);
        if (index >= rows_.size()) {
            return;
        }
        run_fleet_row(rows_[index], index, options_, board_);
    }
}

std::vector<RowView> FleetRunner::run(const std::function<void(const FleetBoard&)>& tick, int tick_ms) {
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < workers_; ++i) {
        // Everything of a session is made and destroyed on its worker, which has an event dispatcher of
        // its own: the sessions' waits process its events, and a cancel arrives as one of them.
        threads.emplace_back(QThread::create([this] { work(); }));
        threads.back()->setObjectName(QStringLiteral("fleet-%1").arg(i + 1));
        threads.back()->start();
    }
    QDeadlineTimer next_tick(0);
    const auto running = [&threads] {
        return std::any_of(threads.begin(), threads.end(),
                           [](const auto& thread) { return !thread->isFinished(); });
    };
    while (running()) {
        QCoreApplication::processEvents();
        if (next_tick.hasExpired()) {
            tick(board_);
            next_tick.setRemainingTime(tick_ms);
        }
        QThread::msleep(EVENT_POLL_MS);
    }
    for (const auto& thread : threads) {
        thread->wait();
    }
    QCoreApplication::processEvents();
    tick(board_);
    std::vector<RowView> views = board_.views();
    for (RowView& view : views) {
        if (view.state == RowState::Waiting) {
            view.state = RowState::Skipped;
            view.result.state = RowState::Skipped;
            view.result.message = QStringLiteral("cancelled before it started");
        }
    }
    return views;
}

} // namespace mirelo::cli::fleet
