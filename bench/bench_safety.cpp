// What the safety net around writes costs on the 5,000-item benchmark module (bench/big_definition.*), its
// widgets filled by their value patterns from answers as a read fills them: the automatic back-up a read
// ends with (saved in a folder that already holds the number kept, so every save also removes the oldest),
// the review of a write of 5,000 changes, the window's review dialog opening on it (the review, the table
// and the first paint; run on the offscreen platform or a display), and the comparison of the configuration
// with its back-up. The back-up is also given as processor time ("backup_cpu"), which a busy machine
// disturbs less than the wall clock. The final "ratio" is the best back-up against its budget of 100 ms;
// "review_ratio" the best review against its budget of 500 ms, "review_dialog_ratio" the best opening of the
// dialog against the same budget.
#include "bench_support.h"
#include "big_definition.h"

#include "definitions/module.h"
#include "file/module_codec.h"
#include "safety/backup_store.h"
#include "safety/config_diff.h"
#include "safety/review_dialog.h"
#include "safety/write_review.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace mirelo;

namespace {

constexpr int RUNS = 7;
constexpr int CHANGES = 5000;

// The answers a device gives the item's four indices: the text widget's number, the combo's digit.
ValueList answers(int item) {
    ValueList list;
    for (int index = 0; index < 4; ++index) {
        list.push_back(QStringLiteral("OK %1,%2\r").arg(item * 10 + index).arg(index % 3));
    }
    return list;
}

// Fills every widget as a read does.
void fill(Module& module) {
    int n = 0;
    for (const auto& group : module.get_groups()) {
        for (const auto& item : group->config_items) {
            const ValueList list = answers(n++);
            for (const auto& widget : item->widgets) {
                widget->set_value(list, module);
            }
        }
    }
}

// Edits the first position of the text widget of the first `count` items, as a page does.
int edit(Module& module, int count) {
    int edited = 0;
    for (const auto& group : module.get_groups()) {
        for (const auto& item : group->config_items) {
            if (edited == count) {
                return edited;
            }
            WidgetItem& widget = *item->widgets.front();
            (*widget.value_current)[0] = QStringLiteral("9%1").arg(edited);
            widget.callback((*widget.value_current)[0], 0);
            ++edited;
        }
    }
    return edited;
}

double ms_since(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

void report(const char* name, const std::vector<double>& values) {
    std::printf("%s: %.1f ms\n", name, *std::min_element(values.begin(), values.end()));
    std::printf("%s_median: %.1f ms\n", name, bench::percentile(values, 0.5));
    std::printf("%s_worst: %.1f ms\n", name, *std::max_element(values.begin(), values.end()));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !bench::write_big_definition(dir.path())) {
        std::fprintf(stderr, "cannot write the definition\n");
        return 1;
    }
    Module module(dir.path(), QStringLiteral("bench"), QStringLiteral("bench"));
    module.get_module_basic(QString::fromLatin1(bench::BIG_DEVICE_NAME));
    module.device_variant = QString::fromLatin1(bench::BIG_VARIANT);
    module.device_dfvn = QString::fromLatin1(bench::BIG_DFVN);
    module.device_sn = QStringLiteral("00123456");
    module.get_module_full();
    fill(module);
    std::size_t items = 0;
    for (const auto& group : module.get_groups()) {
        items += group->config_items.size();
    }

    // The folder holds as many back-ups as are kept, so each save also removes one.
    const QString folder = dir.filePath(QStringLiteral("backups"));
    const BackupStore store(folder, BACKUP_KEEP_DEFAULT);
    QDateTime time = QDateTime::currentDateTime().addDays(-1);
    for (int i = 0; i < BACKUP_KEEP_DEFAULT; ++i) {
        if (!store
                 .save(module, QString::fromLatin1(bench::BIG_DEVICE_NAME), module.device_sn,
                       BackupKind::Read, time.addSecs(i))
                 .saved) {
            std::fprintf(stderr, "cannot save a back-up in %s\n", qPrintable(folder));
            return 1;
        }
    }
    std::vector<double> backup_ms;
    // The processor time of the same saves: on a busy machine the wall-clock figure mostly measures the
    // other programs.
    std::vector<double> backup_cpu_ms;
    std::vector<double> encode_ms;
    BackupResult last;
    for (int run = 0; run < RUNS; ++run) {
        QElapsedTimer timer;
        timer.start();
        const std::clock_t cpu = std::clock();
        last = store.save(module, QString::fromLatin1(bench::BIG_DEVICE_NAME), module.device_sn,
                          BackupKind::Read);
        backup_cpu_ms.push_back(1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC);
        backup_ms.push_back(ms_since(timer));
        if (!last.saved || last.pruned != 1) {
            std::fprintf(stderr, "back-up: saved %d, pruned %d: %s\n", last.saved, last.pruned,
                         qPrintable(last.reason));
            return 1;
        }
        timer.restart();
        const QByteArray bytes = encode_module_data(module);
        encode_ms.push_back(ms_since(timer));
    }

    const int edited = edit(module, CHANGES);
    std::vector<double> review_ms;
    std::size_t rows = 0;
    std::size_t changed = 0;
    WriteReviewOptions options;
    options.link = LinkKind::Serial;
    for (int run = 0; run < RUNS; ++run) {
        QElapsedTimer timer;
        timer.start();
        const std::vector<ReviewRow> review = review_write(module, options);
        review_ms.push_back(ms_since(timer));
        rows = review.size();
        changed = std::size_t(
            std::count_if(review.begin(), review.end(), [](const ReviewRow& r) { return r.changed; }));
    }

    // The dialog as the window opens it: the review, then the table shown and painted once.
    std::vector<double> dialog_ms;
    for (int run = 0; run < RUNS; ++run) {
        QElapsedTimer timer;
        timer.start();
        ReviewDialog dialog(review_write(module, options));
        dialog.show();
        QApplication::processEvents();
        dialog_ms.push_back(ms_since(timer));
        dialog.close();
    }

    QFile saved(last.path);
    if (!saved.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(last.path));
        return 1;
    }
    const RestoredModuleData backup = decode_module_data(saved.readAll());
    std::vector<double> diff_ms;
    std::size_t differences = 0;
    for (int run = 0; run < RUNS; ++run) {
        QElapsedTimer timer;
        timer.start();
        differences = diff_configurations(module, *backup.data).size();
        diff_ms.push_back(ms_since(timer));
    }

    std::printf("items: %zu\n", items);
    std::printf("backup_size: %.1f KiB\n", double(QFileInfo(last.path).size()) / 1024.0);
    report("backup", backup_ms);
    report("backup_cpu", backup_cpu_ms);
    report("encode", encode_ms);
    std::printf("review_changes: %d\n", edited);
    std::printf("review_rows: %zu (%zu changed)\n", rows, changed);
    report("review", review_ms);
    report("review_dialog", dialog_ms);
    std::printf("diff_rows: %zu\n", differences);
    report("diff", diff_ms);
    std::printf("review_ratio: %.2f\n", *std::min_element(review_ms.begin(), review_ms.end()) / 500.0);
    std::printf("review_dialog_ratio: %.2f\n", *std::min_element(dialog_ms.begin(), dialog_ms.end()) / 500.0);
    std::printf("ratio: %.2f\n", *std::min_element(backup_ms.begin(), backup_ms.end()) / 100.0);
    return 0;
}
