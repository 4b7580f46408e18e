// Time of `mirelo-cli fleet read` over 20 simulated 4471 transmitters on loopback TCP with -j 20, against the
// same command for one of those devices alone, in the same run: the sessions wait on their devices, not on
// each other, so twenty at once should take little more than one. Each figure is the best of a few runs of
// the front end as its own process; the processor time and the peak memory of those processes are given
// per device as well (the peak of twenty beyond the peak of one, shared by the nineteen more). Every session
// saves the automatic back-up of its read, as a single read does.
#include "settings/settings.h"
#include "settings/settings_keys.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace {

constexpr int DEVICES = 20;
constexpr int RUNS = 3;
constexpr int START_MS = 10000;
const char DEVICE_4471[] = "Quarlen 4471 Transmitter";

// One run of a program: wall time, processor time (user and system) and peak resident memory.
struct Usage {
    bool ok = false;
    double wall_s = 0;
    double cpu_s = 0;
    double peak_mib = 0;
};

#ifndef Q_OS_WIN
Usage run_program(const QString& program, const QStringList& arguments) {
    std::vector<QByteArray> words{program.toLocal8Bit()};
    for (const QString& argument : arguments) {
        words.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The status lines and the table are not what is measured.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    Usage usage;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage used{};
        if (wait4(pid, &status, 0, &used) == pid) {
            usage.wall_s = double(timer.nsecsElapsed()) / 1e9;
            usage.cpu_s = double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                          double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
            usage.peak_mib = double(used.ru_maxrss) / 1024.0;
            usage.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return usage;
}
#else
// Without wait4 the processor time and the peak memory of a child are not told; the wall time is.
Usage run_program(const QString& program, const QStringList& arguments) {
    QElapsedTimer timer;
    timer.start();
    Usage usage;
    usage.ok = QProcess::execute(program, arguments) == 0;
    usage.wall_s = double(timer.nsecsElapsed()) / 1e9;
    return usage;
}
#endif

// The simulated device: a 4471 on a TCP port of its own, stopped when the object goes.
class Simulator {
public:
    explicit Simulator(int number) {
        process_.setProgram(QStringLiteral(MIRELO_DEVSIM_PATH));
        process_.setArguments({"--family", "4471", "--link", "tcp-server", "--listen", "127.0.0.1:0",
                               "--serial",
                               QStringLiteral("%1").arg(200000 + number, 8, 10, QLatin1Char('0'))});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (process_.waitForStarted(START_MS)) {
            while (!process_.canReadLine() && process_.waitForReadyRead(START_MS)) {
            }
            endpoint_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
        }
    }
    ~Simulator() {
        process_.kill();
        process_.waitForFinished(START_MS);
    }
    QString endpoint() const { return endpoint_; }

private:
    QProcess process_;
    QString endpoint_;
};

QString write_list(const QString& path, const std::vector<std::unique_ptr<Simulator>>& devices, int count) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return QString();
    }
    file.write("name,ethernet,mode\n");
    for (int i = 0; i < count; ++i) {
        file.write(QStringLiteral("%1,%2,TCP Server\n")
                       .arg(DEVICE_4471, devices[std::size_t(i)]->endpoint())
                       .toUtf8());
    }
    return path;
}

// The best (least) wall time of the runs, and the processor time and peak of that run.
Usage best_of(const QString& list, const QString& out, int jobs, const QString& settings) {
    Usage best;
    for (int run = 0; run < RUNS; ++run) {
        QDir(out).removeRecursively();
        const Usage usage =
            run_program(QStringLiteral(MIRELO_CLI_PATH),
                        {"--settings", settings, "--module-dir", QStringLiteral(MIRELO_MODULE_DIR), "-q",
                         "fleet", list, "read", "-o", out, "-j", QString::number(jobs)});
        if (!usage.ok) {
            std::fprintf(stderr, "bench_fleet: a fleet read with -j %d failed\n", jobs);
            return usage;
        }
        if (!best.ok || usage.wall_s < best.wall_s) {
            best = usage;
        }
    }
    return best;
}

void figure(const char* name, double value, const char* unit) {
    std::printf("%s: %.3f %s\n", name, value, unit);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir scratch;
    std::vector<std::unique_ptr<Simulator>> devices;
    for (int i = 1; i <= DEVICES; ++i) {
        devices.push_back(std::make_unique<Simulator>(i));
        if (devices.back()->endpoint().isEmpty()) {
            std::fprintf(stderr, "bench_fleet: the simulator did not start\n");
            return 1;
        }
    }
    // Each read is backed up, as any read is: into the scratch folder, not the user's back-up folder.
    const QString settings = scratch.filePath(QStringLiteral("settings.ini"));
    {
        mirelo::Settings stored(nullptr, {}, false, mirelo::SettingsStore::file(settings));
        stored.set_setting(QString::fromLatin1(mirelo::BACKUP_FOLDER_KEY),
                           scratch.filePath(QStringLiteral("backups")));
        stored.sync();
    }
    const QString one = write_list(scratch.filePath(QStringLiteral("one.csv")), devices, 1);
    const QString all = write_list(scratch.filePath(QStringLiteral("all.csv")), devices, DEVICES);

    const Usage alone = best_of(one, scratch.filePath(QStringLiteral("one")), 1, settings);
    const Usage fleet = best_of(all, scratch.filePath(QStringLiteral("all")), DEVICES, settings);
    if (!alone.ok || !fleet.ok) {
        return 1;
    }
    figure("one_device_read_wall", alone.wall_s, "s");
    figure("fleet_20_read_wall", fleet.wall_s, "s");
#ifndef Q_OS_WIN
    figure("one_device_cpu", alone.cpu_s * 1000.0, "ms");
    figure("fleet_20_cpu_per_device", fleet.cpu_s * 1000.0 / DEVICES, "ms");
    figure("one_device_peak_memory", alone.peak_mib, "MiB");
    figure("fleet_20_peak_memory", fleet.peak_mib, "MiB");
    figure("fleet_20_peak_memory_per_added_device", (fleet.peak_mib - alone.peak_mib) / (DEVICES - 1), "MiB");
#endif
    std::printf("ratio: %.2f\n", fleet.wall_s / alone.wall_s);
    return 0;
}
