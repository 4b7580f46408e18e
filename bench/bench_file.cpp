// Speed of saving and restoring a large configuration: a module of 5,000 items with three widgets of four
// values each, written through the file store and read back with its conversion; then the codec and the
// file transfer alone, to show where the time goes. "ratio" is the best restore against its 200 ms budget.
#include "model/module_data.h"
#include "file/file.h"
#include "file/json_reader.h"
#include "file/module_codec.h"
#include "app/interaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace mirelo;

namespace {

// Ten groups of 500 give 5,000 items, each with three widgets of POSITIONS values.
constexpr int GROUPS = 10;
constexpr int ITEMS_PER_GROUP = 500;
constexpr int POSITIONS = 4;
// Each measurement runs RUNS times, and report prints the best, the median and the worst; with 7
// runs the median is the fourth.
constexpr int RUNS = 7;

// Answers every open-file choice with one path; nothing else is asked.
class FixedChoice : public Interaction {
public:
    explicit FixedChoice(const QString& path) : path_(path) {}
    void show_alert(const QString&) override {}
    bool ask_yes_no_question(const QString&) override { return false; }
    std::unique_ptr<ProgressBox> open_progress(const QString&, const ProgressOptions&) override {
        return nullptr;
    }
    void show_failure(const FailureReport&) override {}
    std::optional<QString> choose_open_file(const QString&, const QString&, const QString&) override {
        return path_;
    }
    std::optional<QString> choose_save_file(const QString&, const QString&, const QString&) override {
        return path_;
    }
    void set_status_bar_text(const std::optional<QString>&) override {}

private:
    QString path_;
};

// Every command, read or write, gets an INDEXED array from 0 to POSITIONS minus 1, that is from
// "0" to "3".
CommandOptions command(const QString& text, const QString& response) {
    CommandOptions o;
    o.cmd = text;
    o.response = response;
    o.array = QStringList{QStringLiteral("INDEXED"), QStringLiteral("0"), QString::number(POSITIONS - 1)};
    return o;
}

std::unique_ptr<ModuleData> large_module() {
    auto d = std::make_unique<ModuleData>(QStringLiteral("2.0"), QStringLiteral("bench"));
    d->device_sn = QStringLiteral("12345");
    d->add_device_variant_cmd(command(QStringLiteral("ID?\r"), QStringLiteral("ID=TX1")),
                              QStringLiteral("TX1"), QStringLiteral("12"), QStringLiteral("SN=(\\d+)"));
    // The serial-number command reuses the variant command's text with the serial pattern as its
    // response.
    d->device_sn_cmds.push_back(SimpleCommand(command(QStringLiteral("ID?\r"), QStringLiteral("SN=(\\d+)"))));
    const QStringList range{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
    const QStringList map{QStringLiteral("Off"), QStringLiteral("Low"), QStringLiteral("High")};
    for (int g = 0; g < GROUPS; ++g) {
        Group& group = d->add_group(QStringLiteral("Group %1").arg(g), QStringLiteral("Tab %1").arg(g),
                                    QStringLiteral("group%1").arg(g));
        for (int i = 0; i < ITEMS_PER_GROUP; ++i) {
            // n numbers items across groups: group 3, item 7 gives n = 1507.
            const int n = g * ITEMS_PER_GROUP + i;
            ConfigItem& item = group.add_config_item(
                command(QStringLiteral("AT+R%1?{index}\r").arg(n), QStringLiteral("^OK")),
                command(QStringLiteral("AT+W%1={data}\r").arg(n), QStringLiteral("^OK\\r$")));
            item.add_attribute(QStringLiteral("a%1").arg(n), QStringLiteral("A=(\\d+)"));
            for (int w = 0; w < 3; ++w) {
                WidgetOptions options;
                options.label = QStringLiteral("Value %1.%2").arg(n).arg(w);
                options.value_re = QStringLiteral("V%1=(\\d+)").arg(w);
                options.widget = w == 0 ? QStringLiteral("COMBOBOX") : QStringLiteral("LINEEDIT");
                if (w == 0) {
                    options.value_range = range;
                    options.value_map = map;
                }
                options.readonly = w == 2;
                options.help = QStringLiteral("help text of item %1").arg(n);
                WidgetItem& widget = item.add_widget(options);
                for (int p = 0; p < POSITIONS; ++p) {
                    // The combo box cycles through range and map by p % 3, giving device values
                    // "0","1","2","0" shown as "Off","Low","High","Off"; the other widgets use
                    // n*10+p, so n = 1507, p = 2 gives "15072", shown unchanged.
                    const QString device = w == 0 ? range[p % 3] : QString::number(n * 10 + p);
                    const QString shown = w == 0 ? map[p % 3] : device;
                    widget.mapped_value.push_back(device);
                    widget.value_original->push_back(shown);
                    // The last position's current value is left empty, so every widget has one
                    // unset current value alongside three set ones.
                    widget.value_current->push_back(p == 3 ? std::optional<QString>() : shown);
                }
            }
        }
    }
    return d;
}

// The vector is taken by value, so the caller's order is kept; with an even size this picks the
// upper middle, and the vector must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The machine is shared: the best run is the figure least disturbed by others, the spread shows the noise.
void report(const char* name, const std::vector<double>& v) {
    std::printf("%s: %.1f ms\n", name, *std::min_element(v.begin(), v.end()));
    std::printf("%s_median: %.1f ms\n", name, median(v));
    std::printf("%s_worst: %.1f ms\n", name, *std::max_element(v.begin(), v.end()));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The temporary directory and the file in it are removed when dir is destroyed at the end of
    // main.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.mrc"));
    FixedChoice user(path);
    // user is declared before store and so is destroyed after it, so the pointer stays valid for
    // the store's whole life.
    File store(&user);
    const auto data = large_module();

    std::vector<double> save_ms;
    std::vector<double> restore_ms;
    // Each run saves to path and restores it; object_restore takes no path, and the FixedChoice
    // given to the store answers any open-file choice with that same path.
    for (int run = 0; run < RUNS; ++run) {
        QElapsedTimer timer;
        timer.start();
        const FileWriteResult saved = store.object_save(*data, path);
        save_ms.push_back(timer.nsecsElapsed() / 1e6);
        if (!saved.success) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(saved.message));
            return 1;
        }
        timer.restart();
        const ModuleRestoreResult restored = store.object_restore();
        restore_ms.push_back(timer.nsecsElapsed() / 1e6);
        // The restore is checked only by the presence of data and a count of ten groups.
        if (!restored.data || restored.data->groups.size() != std::size_t(GROUPS)) {
            std::fprintf(stderr, "restore failed: %s\n", qPrintable(restored.message));
            return 1;
        }
    }
    std::vector<double> encode_ms;
    std::vector<double> decode_ms;
    std::vector<double> parse_ms;
    std::vector<double> qt_parse_ms;
    std::vector<double> write_ms;
    std::vector<double> read_ms;
    // The second loop times each phase alone on the same module: encoding to bytes, decoding those
    // bytes, the two JSON parsers, and the raw file write and read.
    for (int run = 0; run < RUNS; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray bytes = encode_module_data(*data);
        encode_ms.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        const RestoredModuleData restored = decode_module_data(bytes);
        decode_ms.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        {
            const JsonValue tree = read_json(bytes);
            parse_ms.push_back(timer.nsecsElapsed() / 1e6);
        }
        // Qt's general document reader on the same bytes, for comparison in the same conditions.
        timer.restart();
        {
            const QJsonDocument document = QJsonDocument::fromJson(bytes);
            qt_parse_ms.push_back(timer.nsecsElapsed() / 1e6);
        }
        timer.restart();
        // This overwrites the saved file, so the size printed below is that of the last raw write.
        store.file_write_as(bytes, path);
        write_ms.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        store.file_read(path);
        read_ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("items: %d\n", GROUPS * ITEMS_PER_GROUP);
    std::printf("file size: %.1f KiB\n", QFileInfo(path).size() / 1024.0);
    report("save", save_ms);
    report("restore", restore_ms);
    report("encode", encode_ms);
    report("decode", decode_ms);
    report("parse_and_free", parse_ms);
    report("qt_document_parse_and_free", qt_parse_ms);
    report("write", write_ms);
    report("read", read_ms);
    // The best restore is divided by the 200 ms budget: 150 ms gives 0.75, and any figure below 1
    // is within the budget.
    std::printf("ratio: %.2f\n", *std::min_element(restore_ms.begin(), restore_ms.end()) / 200.0);
    return 0;
}
