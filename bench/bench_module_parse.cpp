// Speed and memory of reading a large module definition: 5,000 items of three widgets each in a base file,
// a conf file and variant sections, through the basic and the full stage of Module.
#include "big_definition.h"
#include "definitions/module.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <ctime>

using namespace mirelo;

namespace {

constexpr int RUNS = 3;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !bench::write_big_definition(dir.path())) {
        std::fprintf(stderr, "cannot write the definition\n");
        return 1;
    }

    // The best of a few runs, because the machines the benchmarks run on are shared and noisy.
    qint64 best_basic = -1;
    qint64 best_full = -1;
    qint64 best_total = -1;
    // Processor time as well: on a shared, busy machine it varies far less than the elapsed time.
    double best_basic_cpu = -1;
    double best_full_cpu = -1;
    std::size_t items = 0;
    std::size_t widgets = 0;
    for (int run = 0; run < RUNS; ++run) {
        QElapsedTimer timer;
        timer.start();
        const std::clock_t cpu_start = std::clock();
        Module module(dir.path(), QStringLiteral("bench"), QStringLiteral("bench"));
        module.get_module_basic(QString::fromLatin1(bench::BIG_DEVICE_NAME));
        const qint64 basic_ms = timer.elapsed();
        const std::clock_t cpu_basic = std::clock();
        module.device_variant = QString::fromLatin1(bench::BIG_VARIANT);
        module.device_dfvn = QString::fromLatin1(bench::BIG_DFVN);
        module.get_module_full();
        const qint64 total_ms = timer.elapsed();
        const std::clock_t cpu_full = std::clock();
        auto better = [](auto best, auto value) {
            return best < 0 || value < best ? value : best;
        };
        best_basic = better(best_basic, basic_ms);
        best_full = better(best_full, total_ms - basic_ms);
        best_total = better(best_total, total_ms);
        const auto cpu_ms = [](std::clock_t from, std::clock_t to) {
            return 1000.0 * double(to - from) / CLOCKS_PER_SEC;
        };
        best_basic_cpu = better(best_basic_cpu, cpu_ms(cpu_start, cpu_basic));
        best_full_cpu = better(best_full_cpu, cpu_ms(cpu_basic, cpu_full));
        items = 0;
        widgets = 0;
        for (const auto& group : module.groups) {
            items += group->config_items.size();
            for (const auto& config_item : group->config_items) {
                widgets += config_item->widgets.size();
            }
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("items: %zu count\n", items);
    std::printf("widgets: %zu count\n", widgets);
    std::printf("basic_stage: %lld ms\n", static_cast<long long>(best_basic));
    std::printf("full_stage: %lld ms\n", static_cast<long long>(best_full));
    std::printf("basic_full_stage: %lld ms\n", static_cast<long long>(best_total));
    std::printf("basic_stage_cpu: %.1f ms\n", best_basic_cpu);
    std::printf("full_stage_cpu: %.1f ms\n", best_full_cpu);
    std::printf("peak_memory: %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
