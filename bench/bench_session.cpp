// Time of a whole device read session of the demo 4471 (identification, every group, clean-up) through the
// operations object, against the simulator as a separate process over a pseudo-terminal and over loopback
// TCP. Each command sent costs at least the flush pause, one polling interval and its command wait (the
// protocol floor); the figures are the best total of several sessions, its ratio to that floor, and the
// time spent in the user interface calls (status text and progress updates) outside the device dialogue.
// Waits the protocol itself asks for beyond the floor are printed apart, with the ratio without them.
#include "command_record.h"

#include "configuration/module_data.h"
#include "configuration/module_functions.h"
#include "device/device.h"
#include "device/device_serial.h"
#include "interaction.h"
#include "settings/settings.h"
#include "settings/settings_keys.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace mirelo;

namespace {

constexpr int RUNS = 5;
constexpr int START_MS = 10000;
const char DEVICE_4471[] = "Quarlen 4471 Transmitter";

// Time spent in calls of the user interface, summed over a session.
struct UiClock {
    qint64 ns = 0;
    int calls = 0;
};

class Timed {
public:
    explicit Timed(UiClock& clock) : clock_(clock) { timer_.start(); }
    ~Timed() {
        clock_.ns += timer_.nsecsElapsed();
        ++clock_.calls;
    }

private:
    UiClock& clock_;
    QElapsedTimer timer_;
};

// A progress box that shows nothing; it only keeps the state the operations ask for.
class QuietProgress : public ProgressBox {
public:
    explicit QuietProgress(UiClock& clock) : clock_(clock) {}
    void set_text(const QString& text) override {
        const Timed t(clock_);
        text_ = text;
    }
    void add_progress_bar(int progress_max) override {
        const Timed t(clock_);
        max_ = progress_max;
    }
    void set_progress_bar(int progress) override {
        const Timed t(clock_);
        value_ = std::min(progress, max_);
    }
    void set_running(bool must_run) override {
        const Timed t(clock_);
        running_ = must_run;
    }
    bool is_running() const override { return running_; }

private:
    UiClock& clock_;
    QString text_;
    int max_ = 0;
    int value_ = 0;
    bool running_ = true;
};

// A user who is never asked anything in a good session; alerts and failures are counted as errors.
class QuietUser : public Interaction {
public:
    void show_alert(const QString& text) override {
        const Timed t(clock);
        std::fprintf(stderr, "alert: %s\n", qPrintable(text));
        ++problems;
    }
    bool ask_yes_no_question(const QString&) override {
        const Timed t(clock);
        return false;
    }
    std::unique_ptr<ProgressBox> open_progress(const QString&, const ProgressOptions&) override {
        const Timed t(clock);
        return std::make_unique<QuietProgress>(clock);
    }
    void show_failure(const FailureReport& report) override {
        const Timed t(clock);
        std::fprintf(stderr, "failure: %s\n", qPrintable(report.text()));
        ++problems;
    }
    std::optional<QString> choose_open_file(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> choose_save_file(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    void set_status_bar_text(const std::optional<QString>& text) override {
        const Timed t(clock);
        status = text.value_or(QString());
    }

    UiClock clock;
    int problems = 0;
    QString status;
};

struct Session {
    double total_ms = 0;
    double ui_ms = 0;
    int ui_calls = 0;
    int commands = 0;
    double floor_ms = 0;
    // Waits the protocol asks for beyond the floor: the pause after a serial port is closed, and the
    // response time of every identification entry whose pattern the answer failed before one matched.
    double fixed_waits_ms = 0;
    bool completed = false;
};

Session run_session(const QString& scratch, bool tcp, const QString& dfvn, int run) {
    const QString record = scratch + QStringLiteral("/record-%1-%2-%3.txt").arg(tcp).arg(dfvn).arg(run);
    QStringList arguments{"--family", "4471", "--variant", dfvn, "--serial", "00987654", "--record", record};
    if (tcp) {
        arguments << "--link"
                  << "tcp-server";
    }
    QProcess simulator;
    simulator.setProgram(QStringLiteral(MIRELO_DEVSIM_PATH));
    simulator.setArguments(arguments);
    simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    simulator.start();
    if (!simulator.waitForStarted(START_MS)) {
        std::fprintf(stderr, "the simulator did not start\n");
        std::exit(1);
    }
    while (!simulator.canReadLine() && simulator.waitForReadyRead(START_MS)) {
    }
    const QString endpoint = QString::fromLocal8Bit(simulator.readLine()).trimmed();

    Settings settings(
        nullptr, application_init_settings(), false,
        SettingsStore::file(scratch + QStringLiteral("/settings-%1-%2-%3.ini").arg(tcp).arg(dfvn).arg(run)));
    settings.set_setting(QString::fromLatin1(DEVICE_NAME_KEY), QString::fromLatin1(DEVICE_4471));
    if (tcp) {
        settings.set_setting(QString::fromLatin1(DEVICE_INTERFACE_KEY), DeviceInterface::ETHERNET);
        settings.set_setting(QString::fromLatin1(DEVICE_MODE_KEY), DeviceIpMode::TCPSERVER);
        settings.set_setting(QString::fromLatin1(DEVICE_HOST_KEY), endpoint);
        settings.set_setting(QString::fromLatin1(DEVICE_LOCAL_KEY), QStringLiteral("127.0.0.1:0"));
    } else {
        settings.set_setting(QString::fromLatin1(DEVICE_INTERFACE_KEY), DeviceInterface::SERIAL);
        settings.set_setting(QString::fromLatin1(DEVICE_PORT_KEY), endpoint);
    }
    QuietUser user;
    ModuleFunctions functions(user, QStringLiteral(MIRELO_MODULE_DIR), settings, QStringLiteral("bench"),
                              QStringLiteral("bench"));

    Session s;
    QElapsedTimer timer;
    timer.start();
    const ReadResult result = functions.read_module_data();
    s.total_ms = double(timer.nsecsElapsed()) / 1e6;
    s.completed = result.completed && user.problems == 0;
    s.ui_ms = double(user.clock.ns) / 1e6;
    s.ui_calls = user.clock.calls;

    simulator.kill();
    simulator.waitForFinished(START_MS);
    s.commands = int(devsim::CommandRecord::read_commands(record).size());
    const int cmd_wait = functions.module ? functions.module->cmd_wait_ms_default : CMD_WAIT_MS_DEFAULT;
    s.floor_ms = s.commands * double(DEVICE_FLUSH_WAIT_MS + READ_RESPONSE_WAIT_MS + cmd_wait);
    s.fixed_waits_ms = tcp ? 0 : SERIAL_CLOSE_PAUSE_MS;
    if (functions.module) {
        const ModuleData& data = *functions.module;
        for (const SimpleCommand& entry : data.device_variant_cmds) {
            if (entry.variant_dfvn == data.device_dfvn) {
                break;
            }
            s.fixed_waits_ms += entry.response_wait_ms.value_or(data.response_wait_ms_default);
        }
    }
    return s;
}

// The figures of one link and firmware; returns the ratio of the best session to its floor.
double report(const QString& scratch, bool tcp, const QString& dfvn) {
    const QByteArray name = QByteArray(tcp ? "tcp" : "serial") + "_dfvn" + dfvn.toLatin1();
    const char* link = name.constData();
    std::vector<Session> sessions;
    for (int run = 0; run < RUNS; ++run) {
        sessions.push_back(run_session(scratch, tcp, dfvn, run));
        if (!sessions.back().completed) {
            std::printf("session_%s_failed: 1 sessions\n", link);
            return 0;
        }
    }
    std::sort(sessions.begin(), sessions.end(),
              [](const Session& a, const Session& b) { return a.total_ms < b.total_ms; });
    const Session& best = sessions.front();
    std::printf("session_%s_commands: %d commands\n", link, best.commands);
    std::printf("session_%s_total: %.1f ms\n", link, best.total_ms);
    std::printf("session_%s_total_median: %.1f ms\n", link, sessions[sessions.size() / 2].total_ms);
    std::printf("session_%s_total_worst: %.1f ms\n", link, sessions.back().total_ms);
    std::printf("session_%s_floor: %.1f ms\n", link, best.floor_ms);
    std::printf("session_%s_over_floor: %.1f ms\n", link, best.total_ms - best.floor_ms);
    std::printf("session_%s_ui: %.2f ms\n", link, best.ui_ms);
    std::printf("session_%s_ui_calls: %d calls\n", link, best.ui_calls);
    std::printf("session_%s_fixed_waits: %.1f ms\n", link, best.fixed_waits_ms);
    std::printf("session_ratio_%s_beyond_fixed_waits: %.3f\n", link,
                (best.total_ms - best.fixed_waits_ms) / best.floor_ms);
    const double ratio = best.total_ms / best.floor_ms;
    std::printf("session_ratio_%s: %.3f\n", link, ratio);
    return ratio;
}

} // namespace

int main(int argc, char** argv) {
    // Settings, logs and caches of the sessions go to a scratch home, never the user's.
    QTemporaryDir home;
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        qputenv(name, home.path().toLocal8Bit());
    }
    QCoreApplication app(argc, argv);
    // Firmware 30 is the first identification entry of the definition; firmware 31 first fails that
    // entry's pattern and so waits out its response time before the second entry matches. The ratio of a
    // link is the worse of the two.
    for (const bool tcp : {false, true}) {
        double worst = 0;
        for (const QString& dfvn : {QStringLiteral("30"), QStringLiteral("31")}) {
            worst = std::max(worst, report(home.path(), tcp, dfvn));
        }
        std::printf("session_ratio_%s: %.3f\n", tcp ? "tcp" : "serial", worst);
    }
    return 0;
}
