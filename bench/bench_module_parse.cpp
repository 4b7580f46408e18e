// Speed and memory of reading a large module definition: 5,000 items of three widgets each in a base file,
// a conf file and variant sections, through the basic and the full stage of Module.
#include "big_definition.h"
#include "definitions/module.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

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
    std::size_t items = 0;
    std::size_t widgets = 0;
    for (int run = 0; run < RUNS; ++run) {
        QElapsedTimer timer;
        timer.start();
        Module module(dir.path(), QStringLiteral("bench"), QStringLiteral("bench"));
        module.get_module_basic(QString::fromLatin1(bench::BIG_DEVICE_NAME));
        const qint64 basic_ms = timer.elapsed();
        module.device_variant = QString::fromLatin1(bench::BIG_VARIANT);
        module.device_dfvn = QString::fromLatin1(bench::BIG_DFVN);
        module.get_module_full();
        const qint64 total_ms = timer.elapsed();
        auto better = [](qint64 best, qint64 value) {
            return best < 0 || value < best ? value : best;
        };
        best_basic = better(best_basic, basic_ms);
        best_full = better(best_full, total_ms - basic_ms);
        best_total = better(best_total, total_ms);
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
    std::printf("peak_memory: %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
