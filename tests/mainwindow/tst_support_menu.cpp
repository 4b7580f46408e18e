// The Help menu's entries for reporting a fault, in the whole window against the simulator: recording the
// traffic into a file the user picks (or the one of --trace), and the support bundle of what the window
// shows, with the gateway login kept out.
#include "window_rig.h"

#include "device/link_log.h"
#include "device/traffic_trace.h"
#include "help/helpmenu.h"
#include "help/support_actions.h"
#include "setup/menu.h"

#include <KZip>

#include <KArchiveDirectory>
#include <KArchiveFile>

#include <QMenu>

using namespace mirelo;
using namespace mirelo::test;

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing trace shows up
// as a failed startsWith or comparison below.
QByteArray file_content(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Collects the commands of every exchange in the trace, in order, passed through quoted into the
// form that the tests compare with SimulatorProcess::commands().
QStringList sent_in(const QByteArray& trace) {
    QStringList sent;
    for (const TraceExchange& exchange : read_trace(trace).exchanges) {
        sent << quoted(exchange.command);
    }
    return sent;
}

// Keeps the order in which the rig saw the boxes, so comparing the whole list also catches any box
// that was not expected.
QStringList titles(const QList<SeenBox>& seen) {
    QStringList result;
    for (const SeenBox& box : seen) {
        result << box.title;
    }
    return result;
}

} // namespace

class TestSupportMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void help_menu_offers_both_entries();
    void record_and_bundle_a_read();
    void trace_option_records_from_the_start_data();
    void trace_option_records_from_the_start();
};

// The size check pins the menu to five entries, so adding an entry means updating the count and
// the indices below.
void TestSupportMenu::help_menu_offers_both_entries() {
    WindowRig rig;
    const QList<QAction*> actions = rig.window->help_menu()->actions();
    QCOMPARE(actions.size(), 5);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("&About mirelo"));
    QCOMPARE(actions.at(1)->text(), QStringLiteral("&Help"));
    QVERIFY(actions.at(2)->isSeparator());
    QCOMPARE(actions.at(3)->text(), QStringLiteral("Record &traffic..."));
    QVERIFY(actions.at(3)->isCheckable());
    QVERIFY(!actions.at(3)->isChecked());
    QCOMPARE(actions.at(4)->text(), QStringLiteral("Save support &bundle..."));
}

void TestSupportMenu::record_and_bundle_a_read() {
    WindowRig rig;
    // These login values are distinctive so that the bundle's files can be searched for them byte
    // by byte further down.
    rig.window->settings().set_setting(QStringLiteral("discovery/username"), QStringLiteral("Uq7Zx"));
    rig.window->settings().set_setting(QStringLiteral("discovery/password"), QStringLiteral("Pw3Kv"));
    SimulatorProcess simulator(QStringLiteral("support-record.txt"),
                               simulator_arguments(QStringLiteral("4471")));
    rig.use_simulator(T4471, simulator);
    SupportActions* support = rig.window->support_actions();

    // Recording on: the user picks the file.
    const QString trace = scratch_dir() + QStringLiteral("/window-trace");
    // The rig's file box answers with this bare path, and the window adds ".txt" to it, as the
    // recording path shows.
    rig.boxes.file = trace;
    support->record_traffic_action()->trigger();
    QCOMPARE(titles(rig.boxes.seen), QStringList{"Record Traffic to File"});
    QVERIFY(support->record_traffic_action()->isChecked());
    QCOMPARE(rig.window->traffic().recording_path(), trace + ".txt");

    // The read runs while recording is on, so its commands must all land in the trace file that is
    // checked after recording stops.
    rig.click(rig.window->setup_menu()->get_device_read());
    QVERIFY(rig.window->have_read());
    const QStringList received = simulator.commands();
    QVERIFY(received.size() > 10);
    // Recording off: the file keeps the session.
    support->record_traffic_action()->trigger();
    QVERIFY(!support->record_traffic_action()->isChecked());
    QVERIFY(!rig.window->traffic().is_recording());
    const QByteArray recorded = file_content(trace + ".txt");
    QVERIFY(recorded.startsWith("# mirelo 1.0.7 ("));
    QCOMPARE(sent_in(recorded), received);

    // The bundle holds the read's traffic and the configuration shown.
    const QString bundle = scratch_dir() + QStringLiteral("/window-bundle");
    rig.boxes.file = bundle;
    support->save_bundle_action()->trigger();
    // The seen list accumulates across the test, so the bundle's box comes second, after the
    // recording box.
    QCOMPARE(titles(rig.boxes.seen), QStringList({"Record Traffic to File", "Save Support Bundle"}));
    KZip zip(bundle + ".zip");
    QVERIFY(zip.open(QIODevice::ReadOnly));
    const KArchiveDirectory* root = zip.directory();
    QVERIFY(root->entry("about.txt") && root->entry("configuration.mrc"));
    const auto entry = [&](const QString& name) {
        return static_cast<const KArchiveFile*>(root->entry(name))->data();
    };
    // The trace inside the bundle matches what the simulator received, even though recording was
    // switched off before the bundle was saved.
    QCOMPARE(sent_in(entry("trace.txt")), received);
    QVERIFY(entry("configuration.mrc").size() > 100);
    QVERIFY(static_cast<const KArchiveDirectory*>(root->entry("definitions"))
                ->entries()
                .contains("quarlen_4471.ini"));
    // Neither login value may appear in the text files. about.txt still names the username key but
    // shows its value masked.
    for (const QString& name : {QStringLiteral("about.txt"), QStringLiteral("trace.txt")}) {
        QVERIFY(!entry(name).contains("Uq7Zx"));
        QVERIFY(!entry(name).contains("Pw3Kv"));
    }
    QVERIFY(entry("about.txt").contains("discovery/username = <secret>"));
}

// The rows cover a writable path, where recording runs from construction, and a path inside a
// folder that does not exist, where recording cannot start.
void TestSupportMenu::trace_option_records_from_the_start_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("recording");
    QTest::newRow("writable") << "/started-trace.txt" << true;
    QTest::newRow("in a missing folder") << "/missing/started-trace.txt" << false;
}

void TestSupportMenu::trace_option_records_from_the_start() {
    QFETCH(QString, file);
    QFETCH(bool, recording);
    // The watcher is created before the window, so any box shown while the window is being
    // constructed is still caught.
    BoxWatcher boxes;
    WindowOptions options;
    options.store = SettingsStore::file(scratch_dir() + QStringLiteral("/started.ini"));
    options.trace_file = scratch_dir() + file;
    // The window is built directly with the trace file in its options, so recording has to start
    // during construction.
    Window window(false, source_path(QStringLiteral("modules")), false, nullptr, options);
    QCOMPARE(window.traffic().is_recording(), recording);
    QCOMPARE(window.support_actions()->record_traffic_action()->isChecked(), recording);
    if (recording) {
        QVERIFY(file_content(scratch_dir() + file).startsWith("# mirelo "));
        QVERIFY(boxes.seen.isEmpty());
    } else {
        // The failure box may appear only after construction, so QTRY waits for it. Its text
        // starts with the full path that was tried.
        QTRY_COMPARE(boxes.seen.size(), 1);
        QVERIFY(
            boxes.seen.first().text.startsWith("Could not record the traffic to " + scratch_dir() + file));
    }
}

QTEST_MAIN(TestSupportMenu)
#include "tst_support_menu.moc"
