// Speed and memory of building the configuration pages of a large module: the 5,000-item / 15,000-widget
// definition of the parse benchmark, four elements per widget, shown in a window as the program does.
// The build time leaves out the pause that every page makes for the event loop; build_over_yields compares
// the two, so it tells how much the building adds to the pauses that the pages must make anyway.
//
// For scale it also runs itself with --qt-floor: the same window with the same number of bare Qt controls
// in the same nesting (a block with a label and two layouts per widget, one control per element, the
// combo boxes of a widget sharing their list), none of the items' own work. Its peak memory is what Qt's
// controls cost at this size, the floor under any page that shows every element. Memory is given as the
// process's peak and as what the pages add to the resident memory of the loaded model; the last line,
// "ratio", is the pages' figure over the bare controls' one.
#include "big_definition.h"
#include "definitions/module.h"
#include "tabbar/tabbar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <QFile>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

using namespace mirelo;

namespace {

constexpr int RUNS = 3;
constexpr int ELEMENTS = 4;

// Gives every widget values as a read would: a number for the text entries, a display text of the map for
// the combo boxes, the checked text for the check boxes.
void fill_values(Module& module) {
    for (const auto& group : module.groups) {
        for (const auto& item : group->config_items) {
            for (const auto& widget : item->widgets) {
                QString value = QStringLiteral("1");
                if (widget->widget == QLatin1String(WIDGET_TYPE_LINEEDIT)) {
                    value = QStringLiteral("1234");
                } else if (widget->map && !widget->map->isEmpty()) {
                    value = widget->map->back();
                }
                for (int i = 0; i < ELEMENTS; ++i) {
                    widget->value_original->push_back(value);
                    widget->mapped_value.push_back(value);
                }
                *widget->value_current = *widget->value_original;
            }
        }
    }
}

// CPU time of this thread: unlike the wall clock it does not count the time that other processes on a
// shared machine take from it.
qint64 thread_cpu_ns() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double resident_mb() {
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

double peak_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

struct Figures {
    qint64 total_ns = 0;
    qint64 yield_ns = 0;
    qint64 total_cpu_ns = 0;
    qint64 yield_cpu_ns = 0;
    int yields = 0;
    double resident_mb = 0; // with the pages built
    double peak_mb = 0;     // of the process so far
};

Figures build_pages(Module& module) {
    QWidget window;
    window.resize(1200, 800);
    window.show();
    auto* tabs = new DynamicTabBar(&window);
    tabs->resize(window.size());
    Figures figures;
    tabs->set_page_yield([&figures] {
        QElapsedTimer yield;
        yield.start();
        const qint64 cpu = thread_cpu_ns();
        DynamicTabBar::yield_to_events();
        figures.yield_cpu_ns += thread_cpu_ns() - cpu;
        figures.yield_ns += yield.nsecsElapsed();
        ++figures.yields;
    });
    std::vector<Group*> groups;
    for (const auto& group : module.groups) {
        groups.push_back(group.get());
    }
    QElapsedTimer timer;
    timer.start();
    const qint64 cpu = thread_cpu_ns();
    add_group_pages(*tabs, groups);
    QApplication::processEvents(); // the first page is laid out and painted
    figures.total_cpu_ns = thread_cpu_ns() - cpu;
    figures.total_ns = timer.nsecsElapsed();
    figures.resident_mb = resident_mb();
    figures.peak_mb = peak_mb();
    return figures;
}

// The bare controls of the module's widgets, page by page as the program lays them out; returns what
// they add to the resident memory.
double build_bare_controls(const Module& module) {
    const double before = resident_mb();
    QWidget window;
    window.resize(1200, 800);
    window.show();
    std::vector<std::unique_ptr<QWidget>> pages;
    for (const auto& group : module.groups) {
        auto page = std::make_unique<QWidget>(&window);
        auto* column = new QVBoxLayout(page.get());
        for (const auto& item : group->config_items) {
            for (const auto& widget : item->widgets) {
                auto* block = new QWidget;
                auto* top = new QVBoxLayout(block);
                top->addWidget(new QLabel(widget->label));
                auto* elements = new QVBoxLayout;
                top->addLayout(elements);
                auto* choices = widget->map ? new QStringListModel(*widget->map, block) : nullptr;
                for (const auto& value : *widget->value_current) {
                    const QString text = value.value_or(QString());
                    if (widget->widget == QLatin1String(WIDGET_TYPE_LINEEDIT)) {
                        elements->addWidget(new QLineEdit(text));
                    } else if (choices != nullptr) {
                        auto* box = new QComboBox;
                        box->setModel(choices);
                        elements->addWidget(box);
                    } else {
                        elements->addWidget(new QCheckBox(text));
                    }
                }
                column->addWidget(block);
            }
        }
        QApplication::processEvents();
        pages.push_back(std::move(page));
    }
    pages.front()->show();
    QApplication::processEvents();
    return resident_mb() - before;
}

void prepare(Module& module) {
    module.get_module_basic(QString::fromLatin1(bench::BIG_DEVICE_NAME));
    module.device_variant = QString::fromLatin1(bench::BIG_VARIANT);
    module.device_dfvn = QString::fromLatin1(bench::BIG_DFVN);
    module.get_module_full();
    fill_values(module);
    // What the loading freed goes back to the system, so that the growth measured next is the pages' own
    // and not partly hidden in memory that the loading left behind.
    malloc_trim(0);
}

// The floor run in a process of its own, so that its figures are not the pages' before it: the growth
// and the peak, as "GROWTH PEAK".
QList<QByteArray> qt_floor_mb(const char* program) {
    QProcess floor;
    floor.start(QString::fromLocal8Bit(program), {QStringLiteral("--qt-floor")});
    if (!floor.waitForFinished(600000) || floor.exitCode() != 0) {
        return {"0", "0"};
    }
    const QList<QByteArray> figures = floor.readAllStandardOutput().trimmed().split(' ');
    return figures.size() == 2 ? figures : QList<QByteArray>{"0", "0"};
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool floor_only = argc > 1 && qstrcmp(argv[1], "--qt-floor") == 0;
    QTemporaryDir dir;
    if (!dir.isValid() || !bench::write_big_definition(dir.path())) {
        std::fprintf(stderr, "cannot write the definition\n");
        return 1;
    }
    Module module(dir.path(), QStringLiteral("bench"), QStringLiteral("bench"));
    prepare(module);
    if (floor_only) {
        const double growth = build_bare_controls(module);
        std::printf("%.1f %.1f\n", growth, peak_mb());
        return 0;
    }
    const double model_mb = resident_mb();
    std::size_t widgets = 0;
    std::size_t items = 0;
    for (const auto& group : module.groups) {
        items += group->config_items.size();
        for (const auto& item : group->config_items) {
            widgets += item->widgets.size();
        }
    }

    // The best of a few runs, because the machines the benchmarks run on are shared and noisy.
    Figures best;
    Figures first_run;
    for (int run = 0; run < RUNS; ++run) {
        const Figures figures = build_pages(module);
        if (run == 0) {
            first_run = figures;
        }
        if (run == 0 || figures.total_ns - figures.yield_ns < best.total_ns - best.yield_ns) {
            best = figures;
        }
    }
    const double build_ms = double(best.total_ns - best.yield_ns) / 1e6;
    const double yield_ms = double(best.yield_ns) / 1e6;
    std::printf("items: %zu count\n", items);
    std::printf("widgets: %zu count\n", widgets);
    std::printf("elements_per_widget: %d count\n", ELEMENTS);
    std::printf("pages: %d count\n", best.yields);
    std::printf("build_pages: %.1f ms\n", build_ms);
    std::printf("page_yields: %.1f ms\n", yield_ms);
    const double build_cpu_ms = double(best.total_cpu_ns - best.yield_cpu_ns) / 1e6;
    std::printf("build_pages_cpu: %.1f ms\n", build_cpu_ms);
    std::printf("page_yields_cpu: %.1f ms\n", double(best.yield_cpu_ns) / 1e6);
    // The first build also pays for memory that the process takes from the system for the first time and
    // for Qt's first use of each class; it is what the program's first read costs.
    std::printf("first_build_pages_cpu: %.1f ms\n", double(first_run.total_cpu_ns - first_run.yield_cpu_ns) / 1e6);
    std::printf("per_widget: %.1f us\n", build_ms * 1000.0 / double(widgets));
    std::printf("per_widget_cpu: %.1f us\n", build_cpu_ms * 1000.0 / double(widgets));
    std::printf("model_memory: %.1f MB\n", model_mb);
    // The peak of the first build is the program's: later runs reuse what the first one freed.
    std::printf("peak_memory: %.1f MB\n", first_run.peak_mb);
    std::printf("peak_memory_all_runs: %.1f MB\n", peak_mb());
    std::printf("build_over_yields: %.2f times\n", yield_ms > 0 ? build_ms / yield_ms : 0.0);
    const double pages_mb = first_run.resident_mb - model_mb;
    std::printf("pages_memory: %.1f MB\n", pages_mb);
    const QList<QByteArray> floor = qt_floor_mb(argv[0]);
    const double floor_mb = floor[0].toDouble();
    std::printf("qt_floor_pages_memory: %.1f MB\n", floor_mb);
    std::printf("qt_floor_peak_memory: %.1f MB\n", floor[1].toDouble());
    // What the pages add to the model over what the same number of bare controls adds, in this run.
    std::printf("ratio: %.2f\n", floor_mb > 0 ? pages_mb / floor_mb : 0.0);
    return 0;
}
