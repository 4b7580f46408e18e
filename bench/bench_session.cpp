// Time of a whole device read session of the demo 4471 (identification, every group, clean-up) through the
// operations object, against the simulator as a separate process over a pseudo-terminal and over loopback
// TCP. The protocol floor is the time no implementation of the protocol can go below: every command sent
// costs the flush pause, one polling interval and its command wait, and the protocol adds waits of its
// own (the pause after a serial port is closed; the full answer time of every identification entry whose
// pattern the answer fails before one matches). The figures are the best total of several sessions, its
// ratio to that floor, the time beyond the floor (model work, answer latency, user interface), and the
// time spent in the user interface calls (status text and progress updates), once without windows and
// once with the real progress box and status bar. Last, the whole windowed read: from the "&Read device"
// action of the program's main window to its pages painted, against a floor that adds the pause each page
// takes after it is built to the floor of the same session with windows. And the cost of the traffic
// trace: the best session without windows with no traffic sink, with the sink keeping the last session in
// memory (as the windowed program always has it), and with the sink also recording a trace file; the
// ratios of the latter two to the first say whether writing the trace slows a session measurably.
#include "command_record.h"

#include "model/module_data.h"
#include "operations/module_functions.h"
#include "device/device.h"
#include "device/device_serial.h"
#include "device/link_log.h"
#include "app/interaction.h"
#include "settings/settings.h"
#include "settings/settings_keys.h"
#include "utils/show_message_box.h"
#include "mainwindow.h"
#include "setup/menu.h"
#include "tabbar/tabbar.h"
#include "widget_interaction.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>

#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

using namespace mirelo;

namespace {

constexpr int RUNS = 5;
constexpr int START_MS = 10000;
const char DEVICE_4471[] = "Quarlen 4471 Transmitter";

// Time spent in calls of the user interface, summed over a session, and how many of those calls pause
// on purpose (every progress-box update and status-bar message of the windows waits 10 ms so that the
// window is painted while the session blocks the GUI thread).
struct UiClock {
    qint64 ns = 0;
    int calls = 0;
    int pausing_calls = 0;
};

class Timed {
public:
    Timed(UiClock& clock, bool pauses) : clock_(clock) {
        ++clock_.calls;
        clock_.pausing_calls += pauses ? 1 : 0;
        timer_.start();
    }
    ~Timed() { clock_.ns += timer_.nsecsElapsed(); }

private:
    UiClock& clock_;
    QElapsedTimer timer_;
};

// Times the calls of a progress box on the clock of its user.
class TimedProgress : public ProgressBox {
public:
    TimedProgress(std::unique_ptr<ProgressBox> inner, UiClock& clock, bool pauses)
        : inner_(std::move(inner)), clock_(clock), pauses_(pauses) {}
    void set_text(const QString& text) override {
        const Timed t(clock_, pauses_);
        inner_->set_text(text);
    }
    void add_progress_bar(int progress_max) override {
        const Timed t(clock_, pauses_);
        inner_->add_progress_bar(progress_max);
    }
    void set_progress_bar(int progress) override {
        const Timed t(clock_, pauses_);
        inner_->set_progress_bar(progress);
    }
    void set_running(bool must_run) override {
        const Timed t(clock_, pauses_);
        inner_->set_running(must_run);
    }
    bool is_running() const override { return inner_->is_running(); }

private:
    std::unique_ptr<ProgressBox> inner_;
    UiClock& clock_;
    bool pauses_;
};

// Times every call that reaches the user; alerts and failure reports are counted as problems, as a good
// session has none. `pauses` tells whether the user behind it pauses at each update.
class TimedUser : public Interaction {
public:
    TimedUser(Interaction& inner, bool pauses) : inner_(inner), pauses_(pauses) {}
    void show_alert(const QString& text) override {
        std::fprintf(stderr, "alert: %s\n", qPrintable(text));
        ++problems;
    }
    bool ask_yes_no_question(const QString&) override { return false; }
    std::unique_ptr<ProgressBox> open_progress(const QString& text, const ProgressOptions& options) override {
        const Timed t(clock, pauses_);
        return std::make_unique<TimedProgress>(inner_.open_progress(text, options), clock, pauses_);
    }
    void show_failure(const FailureReport& report) override {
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
        const Timed t(clock, pauses_);
        inner_.set_status_bar_text(text);
    }

    UiClock clock;
    int problems = 0;

private:
    Interaction& inner_;
    bool pauses_;
};

// A progress box that shows nothing; it only keeps the state the operations ask for.
class QuietProgress : public ProgressBox {
public:
    void set_text(const QString& text) override { text_ = text; }
    void add_progress_bar(int progress_max) override { max_ = progress_max; }
    void set_progress_bar(int progress) override { value_ = std::min(progress, max_); }
    void set_running(bool must_run) override { running_ = must_run; }
    bool is_running() const override { return running_; }

private:
    QString text_;
    int max_ = 0;
    int value_ = 0;
    bool running_ = true;
};

// A user without windows: the session's own cost, without the pauses of the windows.
class QuietUser : public Interaction {
public:
    void show_alert(const QString&) override {}
    bool ask_yes_no_question(const QString&) override { return false; }
    std::unique_ptr<ProgressBox> open_progress(const QString&, const ProgressOptions&) override {
        return std::make_unique<QuietProgress>();
    }
    void show_failure(const FailureReport&) override {}
    std::optional<QString> choose_open_file(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> choose_save_file(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    void set_status_bar_text(const std::optional<QString>&) override {}
};

struct Session {
    double total_ms = 0;
    double ui_ms = 0;
    int ui_calls = 0;
    // Calls of the user interface that paused on purpose.
    int pausing_calls = 0;
    int commands = 0;
    // What the commands sent cost at least.
    double dialogue_floor_ms = 0;
    // Waits the protocol asks for besides: the pause after a serial port is closed, the response time of
    // every identification entry whose pattern the answer failed before one matched, and the pause of
    // every update of the windows.
    double mandated_waits_ms = 0;
    double floor_ms() const { return dialogue_floor_ms + mandated_waits_ms; }
    bool completed = false;
};

// The simulator as a separate process, playing the demo 4471 with firmware `dfvn` on a pseudo-terminal or
// as a TCP server on loopback, recording what it receives.
class Simulator {
public:
    Simulator(bool tcp, const QString& dfvn, const QString& record) {
        QStringList arguments{"--family", "4471", "--variant", dfvn, "--serial", "00987654", "--record", record};
        if (tcp) {
            arguments << "--link"
                      << "tcp-server";
        }
        process_.setProgram(QStringLiteral(MIRELO_DEVSIM_PATH));
        process_.setArguments(arguments);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(START_MS)) {
            std::fprintf(stderr, "the simulator did not start\n");
            std::exit(1);
        }
        while (!process_.canReadLine() && process_.waitForReadyRead(START_MS)) {
        }
        endpoint = QString::fromLocal8Bit(process_.readLine()).trimmed();
    }
    ~Simulator() { stop(); }
    void stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(START_MS);
        }
    }

    // The pseudo-terminal's path or the TCP address it listens on.
    QString endpoint;

private:
    QProcess process_;
};

// Points the settings at the simulator's link.
void use_link(Settings& settings, bool tcp, const QString& endpoint) {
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
}

// The floor of the commands a session sent, by the simulator's record.
double dialogue_floor(const QString& record, const ModuleData* data) {
    const int commands = int(devsim::CommandRecord::read_commands(record).size());
    const int cmd_wait = data ? data->cmd_wait_ms_default : CMD_WAIT_MS_DEFAULT;
    return commands * double(DEVICE_FLUSH_WAIT_MS + READ_RESPONSE_WAIT_MS + cmd_wait);
}

// The waits of the protocol that do not depend on the user interface: the pause after a serial port is
// closed and the response time of every identification entry whose pattern the answer failed before one
// matched.
double protocol_waits(bool tcp, const ModuleData* data) {
    double waits = tcp ? 0 : SERIAL_CLOSE_PAUSE_MS;
    if (data) {
        for (const SimpleCommand& entry : data->device_variant_cmds) {
            if (entry.variant_dfvn == data->device_dfvn) {
                break;
            }
            waits += entry.response_wait_ms.value_or(data->response_wait_ms_default);
        }
    }
    return waits;
}

// One session with `user` behind the timing; `pauses` tells whether that user pauses at every update.
Session run_session(const QString& scratch, bool tcp, const QString& dfvn, int run, Interaction& inner,
                    bool pauses, LinkLog* traffic = nullptr) {
    const QString record =
        scratch + QStringLiteral("/record-%1-%2-%3-%4.txt").arg(tcp).arg(dfvn).arg(run).arg(pauses);
    Simulator simulator(tcp, dfvn, record);
    Settings settings(
        nullptr, application_init_settings(), false,
        SettingsStore::file(
            scratch + QStringLiteral("/settings-%1-%2-%3-%4.ini").arg(tcp).arg(dfvn).arg(run).arg(pauses)));
    use_link(settings, tcp, simulator.endpoint);
    TimedUser user(inner, pauses);
    ModuleFunctions functions(user, QStringLiteral(MIRELO_MODULE_DIR), settings, QStringLiteral("bench"),
                              QStringLiteral("bench"), traffic);

    Session s;
    QElapsedTimer timer;
    timer.start();
    const ReadResult result = functions.read_module_data();
    s.total_ms = double(timer.nsecsElapsed()) / 1e6;
    s.completed = result.outcome == SessionOutcome::Completed && user.problems == 0;
    s.ui_ms = double(user.clock.ns) / 1e6;
    s.ui_calls = user.clock.calls;
    s.pausing_calls = user.clock.pausing_calls;

    simulator.stop();
    s.commands = int(devsim::CommandRecord::read_commands(record).size());
    s.dialogue_floor_ms = dialogue_floor(record, functions.module().get());
    s.mandated_waits_ms = protocol_waits(tcp, functions.module().get());
    s.mandated_waits_ms += double(user.clock.pausing_calls) * ShowMessageBox::UPDATE_PAUSE_MSECS;
    return s;
}

// The figures of one link and firmware; returns the best session.
Session report(const QString& scratch, bool tcp, const QString& dfvn, Interaction& inner, bool pauses) {
    const QByteArray name =
        QByteArray(pauses ? "windows_" : "quiet_") + (tcp ? "tcp" : "serial") + "_dfvn" + dfvn.toLatin1();
    const char* link = name.constData();
    std::vector<Session> sessions;
    for (int run = 0; run < RUNS; ++run) {
        sessions.push_back(run_session(scratch, tcp, dfvn, run, inner, pauses));
        if (!sessions.back().completed) {
            std::printf("session_%s_failed: 1 sessions\n", link);
            return {};
        }
    }
    std::sort(sessions.begin(), sessions.end(),
              [](const Session& a, const Session& b) { return a.total_ms < b.total_ms; });
    const Session& best = sessions.front();
    std::printf("session_%s_commands: %d commands\n", link, best.commands);
    std::printf("session_%s_total: %.1f ms\n", link, best.total_ms);
    std::printf("session_%s_total_median: %.1f ms\n", link, sessions[sessions.size() / 2].total_ms);
    std::printf("session_%s_total_worst: %.1f ms\n", link, sessions.back().total_ms);
    std::printf("session_%s_floor: %.1f ms\n", link, best.floor_ms());
    std::printf("session_%s_floor_dialogue: %.1f ms\n", link, best.dialogue_floor_ms);
    std::printf("session_%s_floor_mandated_waits: %.1f ms\n", link, best.mandated_waits_ms);
    std::printf("session_%s_over_floor: %.1f ms\n", link, best.total_ms - best.floor_ms());
    std::printf("session_%s_ui: %.2f ms\n", link, best.ui_ms);
    std::printf("session_%s_ui_calls: %d calls\n", link, best.ui_calls);
    std::printf("session_ratio_%s: %.3f\n", link, best.total_ms / best.floor_ms());
    return best;
}

// Sets `painted` when a widget on a configuration page is painted.
class PagePaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted) {
            for (QObject* o = target; o != nullptr; o = o->parent()) {
                if (qobject_cast<DynamicTabPage*>(o) != nullptr) {
                    painted = true;
                    break;
                }
            }
        }
        return false;
    }
};

struct WindowRead {
    double total_ms = 0;
    int commands = 0;
    int pages = 0;
    double dialogue_floor_ms = 0;
    // The waits of the protocol (as for a session), the pauses of the progress box and status bar, and
    // the pause each page takes after it was built so that the window stays responsive.
    double protocol_waits_ms = 0;
    double update_pauses_ms = 0;
    double page_pauses_ms = 0;
    double floor_ms() const { return dialogue_floor_ms + protocol_waits_ms + update_pauses_ms + page_pauses_ms; }
    bool completed = false;
};

void process_events_until(const std::function<bool()>& done, int bound_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < bound_ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// One read through a main window of the program: the "&Read device" action triggered, then the time until
// the read has returned and a page has been painted. `update_pauses` is how many pausing updates of the
// progress box and the status bar the same session made with windows.
WindowRead run_window_read(const QString& scratch, bool tcp, const QString& dfvn, int run, int update_pauses) {
    const QString name = QStringLiteral("window-%1-%2-%3").arg(tcp).arg(dfvn).arg(run);
    const QString record = scratch + QLatin1Char('/') + name + QStringLiteral(".txt");
    Simulator simulator(tcp, dfvn, record);
    WindowOptions options;
    options.store = SettingsStore::file(scratch + QLatin1Char('/') + name + QStringLiteral(".ini"));
    Window window(false, QStringLiteral(MIRELO_MODULE_DIR), false, nullptr, options);
    use_link(window.settings(), tcp, simulator.endpoint);
    window.show();
    process_events_until([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, START_MS);
    QCoreApplication::processEvents();

    PagePaintWatch watch;
    QCoreApplication::instance()->installEventFilter(&watch);
    WindowRead r;
    QElapsedTimer timer;
    timer.start();
    window.setup_menu()->get_device_read()->trigger();
    process_events_until([&] { return watch.painted; }, START_MS);
    r.total_ms = double(timer.nsecsElapsed()) / 1e6;
    QCoreApplication::instance()->removeEventFilter(&watch);

    simulator.stop();
    const ModuleData* data = window.module_functions()->module().get();
    r.pages = int(window.tabs()->findChildren<DynamicTabPage*>().size());
    r.completed = window.have_read() && watch.painted && r.pages > 0;
    r.commands = int(devsim::CommandRecord::read_commands(record).size());
    r.dialogue_floor_ms = dialogue_floor(record, data);
    r.protocol_waits_ms = protocol_waits(tcp, data);
    r.update_pauses_ms = double(update_pauses) * ShowMessageBox::UPDATE_PAUSE_MSECS;
    r.page_pauses_ms = double(r.pages) * DynamicTabBar::PAGE_YIELD_MS;
    window.close();
    return r;
}

// The figures of the windowed read of one link and firmware; returns the best read's ratio to its floor.
double report_window_read(const QString& scratch, bool tcp, const QString& dfvn, const Session& with_windows) {
    const QByteArray name = QByteArray(tcp ? "tcp" : "serial") + "_dfvn" + dfvn.toLatin1();
    const char* link = name.constData();
    std::vector<WindowRead> reads;
    for (int run = 0; run < RUNS; ++run) {
        reads.push_back(run_window_read(scratch, tcp, dfvn, run, with_windows.pausing_calls));
        if (!reads.back().completed) {
            std::printf("window_read_%s_failed: 1 reads\n", link);
            return 0;
        }
    }
    std::sort(reads.begin(), reads.end(),
              [](const WindowRead& a, const WindowRead& b) { return a.total_ms < b.total_ms; });
    const WindowRead& best = reads.front();
    std::printf("window_read_%s_commands: %d commands\n", link, best.commands);
    std::printf("window_read_%s_pages: %d pages\n", link, best.pages);
    std::printf("window_read_%s_total: %.1f ms\n", link, best.total_ms);
    std::printf("window_read_%s_total_median: %.1f ms\n", link, reads[reads.size() / 2].total_ms);
    std::printf("window_read_%s_total_worst: %.1f ms\n", link, reads.back().total_ms);
    std::printf("window_read_%s_floor: %.1f ms\n", link, best.floor_ms());
    std::printf("window_read_%s_floor_dialogue: %.1f ms\n", link, best.dialogue_floor_ms);
    std::printf("window_read_%s_floor_protocol_waits: %.1f ms\n", link, best.protocol_waits_ms);
    std::printf("window_read_%s_floor_update_pauses: %.1f ms\n", link, best.update_pauses_ms);
    std::printf("window_read_%s_floor_page_pauses: %.1f ms\n", link, best.page_pauses_ms);
    std::printf("window_read_%s_over_floor: %.1f ms\n", link, best.total_ms - best.floor_ms());
    const double ratio = best.total_ms / best.floor_ms();
    std::printf("window_read_ratio_%s: %.3f\n", link, ratio);
    return ratio;
}

// How the traffic sink is set up for a session.
enum class Tracing { NoSink, Memory, File };

// The best of several sessions without windows, with the traffic sink as `tracing` says.
double best_traced_session(const QString& scratch, bool tcp, Tracing tracing, Interaction& quiet) {
    double best = 0;
    for (int run = 0; run < RUNS; ++run) {
        LinkLog traffic;
        if (tracing == Tracing::File) {
            const QString path = scratch + QStringLiteral("/trace-%1-%2.txt").arg(tcp).arg(run);
            if (traffic.start_recording(path, QStringLiteral("bench"))) {
                std::printf("trace_file_failed: 1 files\n");
                return 0;
            }
        }
        const Session s = run_session(scratch, tcp, QStringLiteral("30"), 100 + run * 3 + int(tracing), quiet,
                                      false, tracing == Tracing::NoSink ? nullptr : &traffic);
        if (!s.completed || (tracing != Tracing::NoSink && traffic.last_session().size() < s.commands)) {
            std::printf("trace_session_failed: 1 sessions\n");
            return 0;
        }
        best = run == 0 ? s.total_ms : std::min(best, s.total_ms);
    }
    return best;
}

// The sessions with and without the trace, per link; the worst ratio of a recorded trace last.
void report_trace_cost(const QString& scratch, Interaction& quiet) {
    double worst = 0;
    for (const bool tcp : {false, true}) {
        const char* link = tcp ? "tcp" : "serial";
        const double without = best_traced_session(scratch, tcp, Tracing::NoSink, quiet);
        const double memory = best_traced_session(scratch, tcp, Tracing::Memory, quiet);
        const double file = best_traced_session(scratch, tcp, Tracing::File, quiet);
        std::printf("trace_%s_without: %.1f ms\n", link, without);
        std::printf("trace_%s_memory: %.1f ms\n", link, memory);
        std::printf("trace_%s_file: %.1f ms\n", link, file);
        if (without > 0) {
            std::printf("trace_ratio_%s_memory: %.3f\n", link, memory / without);
            std::printf("trace_ratio_%s_file: %.3f\n", link, file / without);
            worst = std::max(worst, file / without);
        }
    }
    std::printf("trace_ratio: %.3f\n", worst);
}

} // namespace

int main(int argc, char** argv) {
    // Settings, logs and caches of the sessions go to a scratch home, never the user's.
    QTemporaryDir home;
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        qputenv(name, home.path().toLocal8Bit());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // The sessions run once without windows (the session's own cost) and once with the real progress
    // box and status bar of a main window.
    QMainWindow window;
    window.resize(800, 600);
    window.show();
    QuietUser quiet;
    WidgetInteraction widgets(&window, WidgetInteraction::status_bar_sink(window.statusBar()));
    // Firmware 30 is the first identification entry of the definition; firmware 31 first fails that
    // entry's pattern and so waits out its response time before the second entry matches. The ratio of a
    // link is the worst of its sessions; the final ratio is the worst of the windowed reads.
    report_trace_cost(home.path(), quiet);
    if (qEnvironmentVariableIsSet("MIRELO_BENCH_TRACE_ONLY")) {
        return 0;
    }
    double worst_window_read = 0;
    for (const bool tcp : {false, true}) {
        double worst = 0;
        std::vector<std::pair<QString, Session>> with_windows;
        for (const bool pauses : {false, true}) {
            for (const QString& dfvn : {QStringLiteral("30"), QStringLiteral("31")}) {
                const Session best = report(home.path(), tcp, dfvn,
                                            pauses ? static_cast<Interaction&>(widgets) : quiet, pauses);
                worst = std::max(worst, best.completed ? best.total_ms / best.floor_ms() : 0.0);
                if (pauses) {
                    with_windows.emplace_back(dfvn, best);
                }
            }
        }
        std::printf("session_ratio_%s: %.3f\n", tcp ? "tcp" : "serial", worst);
        double worst_read = 0;
        for (const auto& [dfvn, best] : with_windows) {
            worst_read = std::max(worst_read, report_window_read(home.path(), tcp, dfvn, best));
        }
        std::printf("window_read_ratio_%s: %.3f\n", tcp ? "tcp" : "serial", worst_read);
        worst_window_read = std::max(worst_window_read, worst_read);
    }
    std::printf("ratio: %.3f\n", worst_window_read);
    return 0;
}
