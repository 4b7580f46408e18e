// The safety net on real device sessions, against the simulator process over a pty: the back-up after a
// read and after a write that sent something (and none after one that sent nothing, or with back-ups
// switched off), a back-up folder that cannot be written, and the read-back check of a write on a
// faithful device and on one that stores another value than it was sent.
#include "operations_rig.h"

#include "app/logging.h"
#include "file/module_codec.h"
#include "operations/module_functions_messages.h"
#include "safety/backup_store.h"
#include "safety/config_diff.h"
#include "safety/safety_observer.h"

using namespace mirelo;
using namespace mirelo::test;
using Kind = RecordingInteraction::Kind;

Q_DECLARE_METATYPE(mirelo::SessionOutcome)
Q_DECLARE_METATYPE(mirelo::VerifyOutcome)

namespace {

// The first widget of that label in any group, with its group's name.
std::pair<QString, WidgetItem*> widget_by_label(ModuleData& data, const QString& label) {
    for (const auto& group : data.get_groups()) {
        for (const auto& item : group->config_items) {
            for (const auto& widget : item->widgets) {
                if (widget->label == label) {
                    return {group->name, widget.get()};
                }
            }
        }
    }
    return {QString(), nullptr};
}

void edit_by_label(ModuleData& data, const QString& label, int position, const QString& value) {
    WidgetItem* widget = widget_by_label(data, label).second;
    QVERIFY2(widget != nullptr, qPrintable(label));
    edit(*widget, position, value);
}

std::unique_ptr<ModuleData> restored(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    return std::move(decode_module_data(file.readAll()).data);
}

// A 4471 on a pty (with the simulator's extra arguments), operations with the safety net installed,
// back-ups in a folder of the test's own.
class SafeDevice {
public:
    SafeDevice(const QString& name, const QStringList& simulator_arguments = {})
        : simulator(name + QStringLiteral(".txt"), QStringList{"--family", "4471"} + simulator_arguments) {
        folder = scratch_dir() + QStringLiteral("/backups-") + name;
        QDir(folder).removeRecursively();
        rig.settings->set_setting(QString::fromLatin1(BACKUP_FOLDER_KEY), folder);
        rig.use_device(DEVICE_4471);
        rig.use_serial(simulator.endpoint());
        rig.reset_after_write(false);
        rig.functions->set_session_observer(std::make_shared<SafetyObserver>());
    }

    std::vector<BackupEntry> backups() const { return BackupStore(folder).list(DEVICE_4471); }

    SimulatorProcess simulator;
    OperationsRig rig;
    QString folder;
};

} // namespace

class TestSafetySessions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void backups_of_a_read_and_a_write();
    void backups_switched_off();
    void backup_folder_that_cannot_be_written();
    void read_back_data();
    void read_back();
};

void TestSafetySessions::backups_of_a_read_and_a_write() {
    SafeDevice device(QStringLiteral("read-write"));
    const ReadResult read = device.rig.functions->read_module_data();
    QVERIFY(read.completed());
    // One back-up of the read, of the values read.
    std::vector<BackupEntry> entries = device.backups();
    QCOMPARE(entries.size(), std::size_t(1));
    QCOMPARE(entries.front().kind, BackupKind::Read);
    QCOMPARE(entries.front().serial, std::optional<QString>(QStringLiteral("00123456")));
    const std::unique_ptr<ModuleData> of_read = restored(entries.front().path);
    QVERIFY(of_read);
    QVERIFY(diff_configurations(*of_read, *device.rig.functions->module()).empty());

    // A write that sends nothing leaves no back-up.
    QCOMPARE(device.rig.functions->write_module_data(false).outcome, SessionOutcome::NothingToDo);
    QCOMPARE(device.backups().size(), std::size_t(1));

    // A write that sends something: a back-up of the configuration as written, newest first.
    edit_by_label(*device.rig.functions->module(), QStringLiteral("Transmitter name"), 0,
                  QStringLiteral("Hilltop"));
    const WriteResult written = device.rig.functions->write_module_data(false);
    QCOMPARE(written.outcome, SessionOutcome::Completed);
    entries = device.backups();
    QCOMPARE(entries.size(), std::size_t(2));
    QCOMPARE(entries.front().kind, BackupKind::Written);
    // The data came from a read of this device: its serial number names the back-up.
    QCOMPARE(entries.front().serial, std::optional<QString>(QStringLiteral("00123456")));
    const std::unique_ptr<ModuleData> of_write = restored(entries.front().path);
    QVERIFY(of_write);
    const std::vector<DiffRow> changes = diff_configurations(*of_read, *of_write);
    QCOMPARE(changes.size(), std::size_t(1));
    QCOMPARE(changes.front().label, QStringLiteral("Transmitter name"));
    QCOMPARE(changes.front().second, std::optional<QString>(QStringLiteral("Hilltop")));
    // Nothing of this reached the user: no question, no alert, no file dialog.
    QCOMPARE(device.rig.user.alerts(), QStringList());
    QCOMPARE(device.rig.user.texts(Kind::SaveFile), QStringList());
}

void TestSafetySessions::backups_switched_off() {
    SafeDevice device(QStringLiteral("off"));
    device.rig.settings->set_setting(QString::fromLatin1(BACKUP_ENABLED_KEY), DeviceYesNo::NO);
    QVERIFY(device.rig.functions->read_module_data().completed());
    QVERIFY(device.backups().empty());
    QVERIFY(!QFileInfo::exists(device.folder));
}

void TestSafetySessions::backup_folder_that_cannot_be_written() {
    SafeDevice device(QStringLiteral("blocked"));
    const QString blocker = scratch_dir() + QStringLiteral("/blocking-file");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    device.rig.settings->set_setting(QString::fromLatin1(BACKUP_FOLDER_KEY),
                                     QString(blocker + QStringLiteral("/b")));
    LogCapture log(LOG_WARNING);
    const ReadResult read = device.rig.functions->read_module_data();
    // The read is complete and shows its groups; the status bar and the log say what went wrong.
    QCOMPARE(read.outcome, SessionOutcome::Completed);
    QVERIFY(!read.groups.empty());
    const QStringList status = device.rig.user.texts(Kind::StatusText);
    QVERIFY2(!status.isEmpty() &&
                 status.last().startsWith(QStringLiteral("Back-up not saved: cannot create the "
                                                         "folder ")),
             qPrintable(status.join(QLatin1Char('\n'))));
    QVERIFY(log.contains(status.last()));
    QCOMPARE(device.rig.user.alerts(), QStringList());
}

void TestSafetySessions::read_back_data() {
    QTest::addColumn<QStringList>("fault"); // the simulator's --stores arguments
    QTest::addColumn<bool>("verify");       // the setting
    QTest::addColumn<QString>("label");     // the widget edited
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("read_command"); // what the read-back sends (none without it)
    QTest::addColumn<SessionOutcome>("outcome");
    QTest::addColumn<VerifyOutcome>("checked");
    // The mismatch reported: the write command, the answer, the two values; none when it passed.
    QTest::addColumn<QStringList>("mismatch");

    QTest::newRow("faithful device") << QStringList() << true << "Transmitter name" << 0 << "Hilltop"
                                     << "+NAME?\r" << SessionOutcome::Completed << VerifyOutcome::Passed
                                     << QStringList();
    QTest::newRow("faithful device, mapped value")
        << QStringList() << true << "FSK deviation" << 0 << "3.5 kHz"
        << "+DEV?\r" << SessionOutcome::Completed << VerifyOutcome::Passed << QStringList();
    QTest::newRow("device stores another text")
        << QStringList{"--stores", "NAME=Valley"} << true << "Transmitter name" << 0 << "Hilltop"
        << "+NAME?\r" << SessionOutcome::CompletedWithFailures << VerifyOutcome::Failed
        << QStringList{"+NAME=Hilltop\r", "0", "+NAME=Valley\r", "Hilltop", "Valley"};
    QTest::newRow("device stores another value at one index")
        << QStringList{"--stores", "CALPWR=9"} << true << "Power detector points" << 2 << "3333"
        << "+CALPWR?3\r" << SessionOutcome::CompletedWithFailures << VerifyOutcome::Failed
        << QStringList{"+CALPWR=3,3333\r", "0", "+CALPWR=3,9\r", "3333", "9"};
    QTest::newRow("device stores a value outside the range")
        << QStringList{"--stores", "DEV=4100"} << true << "FSK deviation" << 0 << "3.5 kHz"
        << "+DEV?\r" << SessionOutcome::CompletedWithFailures << VerifyOutcome::Failed
        << QStringList{"+DEV=3500\r", "0", "+DEV=4100\r", "3500", "None"};
    QTest::newRow("not asked for") << QStringList{"--stores", "NAME=Valley"} << false << "Transmitter name"
                                   << 0 << "Hilltop" << QString() << SessionOutcome::Completed
                                   << VerifyOutcome::NotRun << QStringList();
}

void TestSafetySessions::read_back() {
    QFETCH(QStringList, fault);
    QFETCH(bool, verify);
    QFETCH(QString, label);
    QFETCH(int, position);
    QFETCH(QString, value);
    QFETCH(QString, read_command);
    QFETCH(SessionOutcome, outcome);
    QFETCH(VerifyOutcome, checked);
    QFETCH(QStringList, mismatch);
    SafeDevice device(QStringLiteral("verify"), fault);
    device.rig.reset_after_write(true);
    if (verify) {
        device.rig.settings->set_setting(QString::fromLatin1(DEVICE_VERIFY_AFTER_WRITE_KEY),
                                         DeviceYesNo::YES);
    }
    QVERIFY(device.rig.functions->read_module_data().completed());
    const int read_commands = int(device.simulator.commands().size());
    device.rig.user.clear();
    ModuleData& data = *device.rig.functions->module();
    const QString group = widget_by_label(data, label).first;
    edit_by_label(data, label, position, value);

    const WriteResult result = device.rig.functions->write_module_data(false);
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.verify, checked);
    QCOMPARE(result.verified, checked == VerifyOutcome::NotRun ? 0 : 1);
    // The write itself went through: the window commits its widgets.
    QVERIFY(result.written);

    // The read-back comes after the write's clean-up and before the reset, which is the last command.
    // (The simulator records a command before it answers it, so the record is complete by now.)
    const QStringList received = device.simulator.commands().mid(read_commands);
    const int save = int(received.indexOf(quoted(QStringLiteral("+SAVE\r"))));
    const int reset = int(received.indexOf(quoted(QStringLiteral("+RST\r"))));
    QVERIFY2(save > 0 && reset == received.size() - 1, qPrintable(received.join(QLatin1Char(' '))));
    const int read_back = read_command.isEmpty() ? -1 : int(received.indexOf(quoted(read_command)));
    if (read_command.isEmpty()) {
        QCOMPARE(received.mid(save), sent({"+SAVE", "+CFGMODE=0", "+RST"}));
    } else {
        QVERIFY2(save < read_back && read_back < reset, qPrintable(received.join(QLatin1Char(' '))));
    }

    const std::vector<FailureReport> reports = device.rig.user.failures();
    const QStringList status = device.rig.user.texts(Kind::StatusText);
    if (mismatch.isEmpty()) {
        QCOMPARE(reports.size(), std::size_t(0));
        QCOMPARE(status.contains(text_of(MF_WRITE_VERIFIED)), checked == VerifyOutcome::Passed);
        return;
    }
    QVERIFY(!status.contains(text_of(MF_WRITE_VERIFIED)));
    QCOMPARE(reports.size(), std::size_t(1));
    QCOMPARE(reports[0].operation, QStringLiteral("verify"));
    QCOMPARE(reports[0].group_name, group);
    QCOMPARE(reports[0].text(),
             QStringLiteral("Failed to verify all items in tab ") + group + QString(80, ' '));
    QCOMPARE(reports[0].rows.size(), 1);
    const FailureRow& row = reports[0].rows[0];
    QCOMPARE((QStringList{row.command, QString::number(row.index), row.response,
                          row.written.value_or(QStringLiteral("None")),
                          row.read_back.value_or(QStringLiteral("None"))}),
             mismatch);
    QVERIFY(row.compared);
}

QTEST_GUILESS_MAIN(TestSafetySessions)
#include "tst_safety_sessions.moc"
