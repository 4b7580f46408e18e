// Speed and memory of reading a large module definition: 5,000 items of three widgets each in a base file,
// a conf file and variant sections, through the basic and the full stage of Module.
#include "definitions/module.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

#include <cstdio>

using namespace mirelo;

namespace {

constexpr int GROUPS = 10;
constexpr int ITEMS_PER_GROUP = 500;
constexpr int VARIANT_ITEMS_PER_GROUP = 10;
constexpr int RUNS = 3;

bool write_file(const QString& path, const QString& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    f.write(text.toUtf8());
    return true;
}

QString base_file() {
    return QStringLiteral("[configuration_parameters]\ncmd_wait_ms_default = 0\n"
                          "[special_commands]\nreset1_cmd = RESET\\r\nreset1_response = OK\\r\n"
                          "[setup_read_on]\nsetup1_cmd = CFG ON\\r\nsetup1_response = OK\\r\n"
                          "[setup_read_off]\nsetup1_cmd = CFG OFF\\r\nsetup1_response = OK\\r\n"
                          "[setup_write_on]\nsetup1_cmd = CFG W\\r\nsetup1_response = OK\\r\n"
                          "[setup_write_off]\nsetup1_cmd = CFG OFF\\r\nsetup1_response = OK\\r\n"
                          "[determine_device]\n"
                          "device1_cmd = ID?\\r\ndevice1_response = ID=TX1\ndevice1_variant = TX1\n"
                          "device1_dfvn = 12\ndevice1_sn_re = SN=(\\d+)\n"
                          "device2_cmd = ID?\\r\ndevice2_response = ID=TX2\ndevice2_variant = TX2\n"
                          "device2_dfvn = 13\ndevice2_sn_re = SN=(\\d+)\n");
}

void item(QTextStream& out, const QString& c, int i, const QString& dfvns) {
    const QString w = QStringLiteral("w%1").arg(i);
    out << c << "_dfvns = " << dfvns << "\n"
        << c << "_read_cmd = AT+R" << i << "?\\r\n"
        << c << "_read_response = ^OK\n"
        << c << "_write_cmd = AT+W" << i << "={data}\\r\n"
        << c << "_write_response = ^OK\\r$\n"
        << c << "_read_array = INDEXED,0,3\n"
        << c << "_write_array = INDEXED,0,3\n"
        << c << "_widget1 = " << w << "a\n"
        << c << "_widget2 = " << w << "b\n"
        << c << "_widget3 = " << w << "c\n"
        << c << "_attribute1 = a" << i << "\n"
        << w << "a_label = Value " << i << "\n"
        << w << "a_widget = LINEEDIT\n"
        << w << "a_value = OK (\\d+),\n"
        << w << "a_help = Value\\tof item " << i << "\n"
        << w << "b_label = Mode\n"
        << w << "b_widget = COMBOBOX\n"
        << w << "b_value = ,(\\d)\n"
        << w << "b_range = 0,1,2\n"
        << w << "b_map = Off,Low,High\n"
        << w << "c_label = Flag\n"
        << w << "c_widget = CHECKBOX\n"
        << w << "c_flags = READONLY,NEXTCOLUMN\n"
        << w << "c_order = 5\n"
        << "a" << i << "_name = attr" << i << "\n"
        << "a" << i << "_value = A=(\\d+)\n";
}

QString conf_file() {
    QString text;
    QTextStream out(&text);
    out << "[configuration_parameters]\nresponse_wait_ms_default = 250\n[configuration_groups]\n";
    for (int g = 0; g < GROUPS; ++g) {
        out << "group" << g << "_name = Group " << g << "\ngroup" << g << "_section = g" << g << "\n";
    }
    out << "[configuration_menus]\nmenu1_name = Tools\nmenu1_section = tools\n"
        << "[tools]\ntool1_dfvns = 12,13\ntool1_cmd = REBOOT\\r\ntool1_response = OK\ntool1_widget1 = t1\n"
        << "t1_label = Reboot\nt1_widget = TOOLMENUENTRY\n";
    for (int g = 0; g < GROUPS; ++g) {
        out << "[g" << g << "]\n";
        for (int i = 0; i < ITEMS_PER_GROUP; ++i) {
            item(out, QStringLiteral("config%1").arg(i, 3, 10, QLatin1Char('0')), i, QStringLiteral("12,13"));
        }
        // The variant adds items and replaces some read commands.
        out << "[g" << g << ".TX2]\n";
        for (int i = 0; i < VARIANT_ITEMS_PER_GROUP; ++i) {
            item(out, QStringLiteral("config%1").arg(ITEMS_PER_GROUP + i, 3, 10, QLatin1Char('0')),
                 ITEMS_PER_GROUP + i, QStringLiteral("13"));
            out << QStringLiteral("config%1").arg(i, 3, 10, QLatin1Char('0')) << "_read_cmd = AT+V" << i
                << "?\\r\n";
        }
    }
    out.flush();
    return text;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() ||
        !write_file(
            dir.filePath(QStringLiteral("modules.ini")),
            QStringLiteral(
                "[modules]\nmodule1_name = Big\nmodule1_conf = big.ini\nmodule1_base = base.ini\n")) ||
        !write_file(dir.filePath(QStringLiteral("base.ini")), base_file()) ||
        !write_file(dir.filePath(QStringLiteral("big.ini")), conf_file())) {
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
        module.get_module_basic(QStringLiteral("Big"));
        const qint64 basic_ms = timer.elapsed();
        module.device_variant = QStringLiteral("TX2");
        module.device_dfvn = QStringLiteral("13");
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
