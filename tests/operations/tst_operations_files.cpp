// Saving and restoring through the operations object, and the 4471 reset of the user configuration with
// its calibration back-up, end to end against the simulator process over a pty.
#include "operations_rig.h"

#include "definitions/module.h"
#include "operations/module_functions_4471.h"
#include "operations/module_functions_messages.h"
#include "operations/module_functions_registry.h"
#include "file/module_codec.h"

#include <QDir>
#include <QRegularExpression>

using namespace mirelo;
using namespace mirelo::test;
using Kind = RecordingInteraction::Kind;

// Lets std::optional<QString> serve as a data column for QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// File names in the folder of the calibration file name, sorted by name; the tests count and read
// back-ups through it.
QStringList calibration_backups() {
    const QDir folder = QFileInfo(ModuleFunctions4471::get_calibration_filename()).dir();
    return folder.entryList(QDir::Files, QDir::Name);
}

// A 4471 on the simulator and an operations object that has read it.
struct ReadDevice {
    // Members are built in declaration order, so the simulator exists before the rig and its
    // endpoint can be used in the body.
    ReadDevice() : simulator(QStringLiteral("files.txt"), {"--family", "4471"}) {
        rig.use_device(DEVICE_4471);
        rig.use_serial(simulator.endpoint());
        // The && skips the read when the simulator gave no endpoint, leaving read false so each
        // test can QVERIFY it first.
        read = !simulator.endpoint().isEmpty() && rig.functions->read_module_data().completed();
        // Used as the offset past which later tests compare the commands sent by their writes.
        read_commands = simulator.commands_when(1).size();
    }
    SimulatorProcess simulator;
    OperationsRig rig;
    bool read = false;
    // What the read sent.
    int read_commands = 0;
};

} // namespace

class TestOperationsFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void save_then_restore_writes_only_later_edits();
    void edits_stay_pending_when_nothing_is_saved_data();
    void edits_stay_pending_when_nothing_is_saved();
    void restore_outcomes_data();
    void restore_outcomes();
    void stream_of_an_earlier_version_saves_as_own_encoding_data();
    void stream_of_an_earlier_version_saves_as_own_encoding();
    void reset_user_configuration_data();
    void reset_user_configuration();
};

void TestOperationsFiles::save_then_restore_writes_only_later_edits() {
    ReadDevice device;
    QVERIFY(device.read);
    SimulatorProcess& simulator = device.simulator;
    OperationsRig& rig = device.rig;
    const int read_commands = device.read_commands;
    WidgetItem* name = rig.widget(QStringLiteral("Identity"), QStringLiteral("Transmitter name"));
    QVERIFY(name != nullptr);
    // An edit still pending when saving is committed into the saved data.
    edit(*name, 0, QStringLiteral("Hilltop"));
    const QString path = scratch_dir() + QStringLiteral("/saved");
    // Clearing the record makes the progress and status checks below see only the save.
    rig.user.clear();
    rig.user.choose_files({path});

    // The chosen path has no extension; the saved file gets ".mrc" appended.
    QVERIFY(rig.functions->write_file_data());

    QVERIFY(QFile::exists(path + QStringLiteral(".mrc")));
    // The pending edit is now the original value, so a later write of changes no longer sends it.
    QCOMPARE(*name->value_original, ValueList{QStringLiteral("Hilltop")});
    QCOMPARE(rig.user.texts(Kind::ProgressOpen),
             (QStringList{text_of(MF_WRITING_FILE_WAIT),
                          QStringLiteral("Wrote data to file saved.mrc successfully")}));
    // The status text is set for the save and cleared with an empty string afterwards.
    QCOMPARE(rig.user.texts(Kind::StatusText), (QStringList{text_of(MF_WRITING_FILE), QString()}));

    // A second operations object (a later run) restores it and writes one edit made afterwards.
    OperationsRig later;
    // Only the port is set here; no device name is chosen for this rig.
    later.use_serial(simulator.endpoint());
    later.user.choose_files({path + QStringLiteral(".mrc")});
    const ReadResult restored = later.functions->read_file_data();
    QVERIFY(restored.completed());
    QCOMPARE(names_of(restored.groups), (QStringList{"Identity", "Network", "Transmitter", "Calibration"}));
    QCOMPARE(names_of(restored.menus), (QStringList{"transmitter_tools", "calibration_tools"}));
    WidgetItem* power = later.widget(QStringLiteral("Transmitter"), QStringLiteral("Transmit power (W)"));
    QVERIFY(power != nullptr);
    edit(*power, 0, QStringLiteral("400"));
    // With no reset after the write, the sequence ends at +CFGMODE=0 and has no +RST.
    later.reset_after_write(false);

    QVERIFY(later.functions->write_module_data(false).written);

    // Only +PWR=400 is sent as a value; the name "Hilltop" was committed by the save and is not
    // written again.
    const QStringList commands =
        sent({"+CFGMODE=1", "+NETCFG=1", "+NETCFG=0", "+PWR=400", "+SAVE", "+CFGMODE=0"});
    // The slice starts after the first rig's read, so only this write's commands are compared.
    QCOMPARE(simulator.commands_when(read_commands + commands.size()).mid(read_commands), commands);
}

void TestOperationsFiles::edits_stay_pending_when_nothing_is_saved_data() {
    QTest::addColumn<std::optional<QString>>("path");
    // A null choice stands for the user cancelling the file dialog.
    QTest::newRow("dialog cancelled") << std::optional<QString>();
    // A folder that does not exist, so the file cannot be written.
    QTest::newRow("file not written")
        << std::optional<QString>(scratch_dir() + QStringLiteral("/no such folder/saved"));
}

void TestOperationsFiles::edits_stay_pending_when_nothing_is_saved() {
    QFETCH(std::optional<QString>, path);
    ReadDevice device;
    QVERIFY(device.read);
    SimulatorProcess& simulator = device.simulator;
    OperationsRig& rig = device.rig;
    const int read_commands = device.read_commands;
    WidgetItem* power = rig.widget(QStringLiteral("Transmitter"), QStringLiteral("Transmit power (W)"));
    QVERIFY(power != nullptr);
    // A copy of the read values, to show later that the failed save left them alone.
    const ValueList read = *power->value_original;
    edit(*power, 0, QStringLiteral("400"));
    rig.user.choose_files({path});

    // In both rows the save reports failure.
    QVERIFY(!rig.functions->write_file_data());

    // Still an edit: the next write of changes sends it.
    QCOMPARE(*power->value_original, read);
    rig.reset_after_write(false);
    // The edit reaches the device: +PWR=400 is in the written commands, so it was still pending.
    QVERIFY(rig.functions->write_module_data(false).written);
    const QStringList commands =
        sent({"+CFGMODE=1", "+NETCFG=1", "+NETCFG=0", "+PWR=400", "+SAVE", "+CFGMODE=0"});
    QCOMPARE(simulator.commands_when(read_commands + commands.size()).mid(read_commands), commands);
}

void TestOperationsFiles::restore_outcomes_data() {
    QTest::addColumn<std::optional<QString>>("path");
    QTest::addColumn<bool>("old_format");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<QString>("message");
    QTest::newRow("dialog cancelled")
        << std::optional<QString>() << false << false << "File operation cancelled";
    QTest::newRow("not a saved configuration")
        << std::optional<QString>(fixture_path(QStringLiteral("operations/quiet.ini"))) << false << false
        << "File quiet.ini contains invalid data";
    QTest::newRow("current format") << std::optional<QString>(
                                           fixture_path(QStringLiteral("files/current.mrc")))
                                    << false << true << "Read data from file current.mrc successfully";
    QTest::newRow("old format") << std::optional<QString>(
                                       fixture_path(QStringLiteral("files/old_format.mrl")))
                                << true << true << "Read data from file old_format.mrl successfully";
    // Object streams of earlier versions, whichever extension they have.
    QTest::newRow("current format stream")
        << std::optional<QString>(fixture_path(QStringLiteral("files/current_p2.mrc"))) << false << true
        << "Read data from file current_p2.mrc successfully";
    QTest::newRow("old format stream")
        << std::optional<QString>(fixture_path(QStringLiteral("files/old_format_p0.mrl"))) << true << true
        << "Read data from file old_format_p0.mrl successfully";
    // A stream the reader must reject: it is reported as invalid data and the module stays as
    // before.
    QTest::newRow("hostile stream")
        << std::optional<QString>(fixture_path(QStringLiteral("files/hostile_os_system.mrc"))) << false
        << false << "File hostile_os_system.mrc contains invalid data";
}

void TestOperationsFiles::restore_outcomes() {
    QFETCH(std::optional<QString>, path);
    QFETCH(bool, old_format);
    QFETCH(bool, completed);
    QFETCH(QString, message);
    OperationsRig rig;
    const std::shared_ptr<ModuleData> before = rig.functions->module();
    rig.user.choose_files({path});

    // old_format selects the reader for the old file format, as the old-format menu entry does.
    const ReadResult result = rig.functions->read_file_data(old_format);

    QCOMPARE(result.completed(), completed);
    QCOMPARE(rig.user.texts(Kind::ProgressOpen), (QStringList{text_of(MF_READING_FILE_WAIT), message}));
    // The first recorded call is the progress box for the read, opened without a cancel button.
    QCOMPARE(rig.user.calls()[0].options.cancel, false);
    QCOMPARE(rig.user.texts(Kind::StatusText), (QStringList{text_of(MF_READING_FILE), QString()}));
    // The module is replaced only when the read completes; otherwise the same shared pointer
    // remains.
    QCOMPARE(rig.functions->module() != before, completed);
    QCOMPARE(!result.groups.empty(), completed);
    // In every outcome the progress box is closed and the object is idle again.
    QCOMPARE(rig.user.progress_boxes_alive(), 0);
    QVERIFY(!rig.functions->is_busy());
}

void TestOperationsFiles::stream_of_an_earlier_version_saves_as_own_encoding_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("old_format");
    QTest::newRow("current format, protocol 4") << "current_p4.mrc" << false;
    QTest::newRow("old format, protocol 2") << "old_format_p2.mrl" << true;
}

// "&Read from file" / "&Read from old file format" on a stream, then a save: the file holds our own
// encoding of the converted data, which restores to the same values.
void TestOperationsFiles::stream_of_an_earlier_version_saves_as_own_encoding() {
    QFETCH(QString, file);
    QFETCH(bool, old_format);
    OperationsRig rig;
    rig.user.choose_files({fixture_path(QStringLiteral("files/") + file)});
    QVERIFY(rig.functions->read_file_data(old_format).completed());
    // completeBaseName drops the last suffix, so "current_p4.mrc" saves to "again-current_p4" plus
    // ".mrc".
    const QString path = scratch_dir() + QStringLiteral("/again-") + QFileInfo(file).completeBaseName();
    rig.user.choose_files({path});

    QVERIFY(rig.functions->write_file_data());

    QFile saved(path + QStringLiteral(".mrc"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // Whatever the input format, the save writes the JSON encoding; on failure the first 40 bytes
    // are shown.
    QVERIFY2(bytes.startsWith("{\n  \"format\": \"mirelo-module-data\""), bytes.left(40).constData());
    const RestoredModuleData again = decode_module_data(bytes);
    // The saved encoding decodes with every field present.
    QVERIFY(again.missing_fields().isEmpty());
    QCOMPARE(again.data->device_sn, rig.functions->module()->device_sn);
    // Encoding the decoded data reproduces the file byte for byte, so the encoding round-trips.
    QCOMPARE(encode_module_data(*again.data), bytes);
    // The conversion's serial number came with it: 98765 from the old stream's "Serial Number" widget.
    QCOMPARE(again.data->device_sn, QString::fromLatin1(old_format ? "98765" : "31337"));
}

void TestOperationsFiles::reset_user_configuration_data() {
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("cancel_read");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("backups");
    QTest::addColumn<QStringList>("commands");

    // The calibration values are read before the reset so they can be backed up and written back.
    const QStringList calibration_read = sent({"+CFGMODE=1", "+CALPWR?1", "+CALPWR?2", "+CALPWR?3",
                                               "+CALPWR?4", "+CALFRQ?", "+CALTMP?", "+CFGMODE=0"});
    const QStringList reset = sent({"+CFGMODE=1", "+CFG=1", "+CFGMODE=0"});
    // The values written back are the ones the calibration read returned, followed by +SAVE,
    // leaving config mode, and +RST.
    const QStringList write_back =
        sent({"+CFGMODE=1", "+CALPWR=1,1010", "+CALPWR=2,2020", "+CALPWR=3,3030", "+CALPWR=4,4040",
              "+CALFRQ=-120", "+CALTMP=512", "+SAVE", "+CFGMODE=0", "+RST"});
    // Confirmed: one back-up, and the commands run in order through identification, calibration
    // read, reset and write-back.
    QTest::newRow("yes") << QStringList() << true << false << true << 1
                         << identification_4471() + calibration_read + reset + write_back;
    // Declined: nothing is sent, no back-up is made and the method returns false.
    QTest::newRow("no") << QStringList() << false << false << false << 0 << QStringList();
    // Cancelling at the first progress box leaves only the identification commands sent.
    QTest::newRow("cancelled during the read")
        << QStringList() << true << true << false << 1 << identification_4471();
    // The back-up is made, the reset fails and is reported; nothing is written back.
    QTest::newRow("device refuses the reset")
        << QStringList{QStringLiteral("--refuse"), QStringLiteral("+CFG=1")} << true << false << false << 1
        << identification_4471() + calibration_read + reset;
}

void TestOperationsFiles::reset_user_configuration() {
    QFETCH(QStringList, faults);
    QFETCH(bool, yes);
    QFETCH(bool, cancel_read);
    QFETCH(bool, result);
    QFETCH(int, backups);
    QFETCH(QStringList, commands);

    // Fault arguments are appended after the family, so the simulator can refuse a given command.
    SimulatorProcess simulator(QStringLiteral("reset.txt"), QStringList{"--family", "4471"} + faults);
    QVERIFY(!simulator.endpoint().isEmpty());
    OperationsRig rig;
    rig.use_device(DEVICE_4471);
    rig.use_serial(simulator.endpoint());
    // A 4471 operations object that shares the rig's scripted user, module folder and settings,
    // with an empty version and hash.
    ModuleFunctions4471 functions(rig.user, rig.functions->module_dir, *rig.settings, QString(), QString());
    // Earlier back-ups are removed first so the count below reflects this run alone; a failed
    // removal fails the test.
    for (const QString& old : calibration_backups()) {
        QVERIFY(
            QFile::remove(QFileInfo(ModuleFunctions4471::get_calibration_filename()).dir().filePath(old)));
    }
    // One answer, for the one confirmation question checked below.
    rig.user.answer_questions({yes});
    if (cancel_read) {
        rig.user.cancel_at_progress(1);
    }

    // The reset runs by method name on the rig's current module data.
    QCOMPARE(functions.run_method_command(QStringLiteral("reset_user_configuration"), rig.functions->module()),
             result);

    QCOMPARE(rig.user.questions(),
             QStringList{QStringLiteral(
                 "This will reset all data to their default values\nDo you want to continue?")});
    // Waits for the expected number of commands and then compares them.
    QCOMPARE(simulator.commands_when(commands.size()), commands);
    QTest::qWait(100);
    // A second comparison after 100 ms catches commands sent late, beyond the expected ones.
    QCOMPARE(simulator.commands(), commands);
    QCOMPARE(rig.user.alerts(), QStringList());
    const std::vector<FailureReport> failures = rig.user.failures();
    if (faults.isEmpty()) {
        QCOMPARE(failures.size(), std::size_t(0));
    } else {
        QCOMPARE(failures.size(), std::size_t(1));
        QCOMPARE(failures[0].operation, QStringLiteral("run"));
        QCOMPARE(failures[0].group_name, QStringLiteral("noname"));
        // The single failure row holds the refused command and the simulator's error reply.
        QCOMPARE(failures[0].rows,
                 (QVector<FailureRow>{{QStringLiteral("+CFG=1\r"), 0, QStringLiteral("ERROR:1\r")}}));
    }

    const QStringList files = calibration_backups();
    QCOMPARE(files.size(), backups);
    if (backups > 0) {
        // The window's next file dialog starts where the back-up went, though another store wrote it.
        rig.user.clear();
        // The dialog is cancelled, so the read fails, but the OpenFile call still records its
        // starting folder as its second text.
        rig.user.choose_files({std::nullopt});
        QVERIFY(!rig.functions->read_file_data().completed());
        std::optional<QString> folder;
        for (const RecordingInteraction::Call& call : rig.user.calls()) {
            // If several OpenFile calls were recorded, the last one's folder is kept.
            if (call.kind == Kind::OpenFile) {
                folder = call.texts.value(1);
            }
        }
        QVERIFY(folder.has_value());
        // Canonical paths compare equal even when one of them goes through links or relative
        // parts.
        QCOMPARE(QFileInfo(*folder).canonicalFilePath(),
                 QFileInfo(ModuleFunctions4471::get_calibration_filename()).dir().canonicalPath());
    }
    // The contents are checked only when a back-up exists and the read was not cancelled.
    if (backups == 0 || cancel_read) {
        return;
    }
    // The back-up name is 14 digits followed by "-calibration.mrc".
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{14}-calibration\\.mrc$")).match(files[0]).hasMatch(),
             qPrintable(files[0]));
    // The back-up holds the calibration items of the calibration group, as read before the reset.
    QFile backup(QFileInfo(ModuleFunctions4471::get_calibration_filename()).dir().filePath(files[0]));
    QVERIFY(backup.open(QIODevice::ReadOnly));
    const RestoredModuleData saved = decode_module_data(backup.readAll());
    QCOMPARE(saved.data->get_groups().size(), std::size_t(1));
    const Group& group = *saved.data->get_groups().front();
    QCOMPARE(group.name, QStringLiteral("Calibration"));
    // The Calibration group keeps its three items; the first holds the four power values that were
    // written back after the reset.
    QCOMPARE(group.config_items.size(), std::size_t(3));
    QCOMPARE(*group.config_items[0]->widgets[0]->value_original,
             (ValueList{QStringLiteral("1010"), QStringLiteral("2020"), QStringLiteral("3030"),
                        QStringLiteral("4040")}));
}

QTEST_GUILESS_MAIN(TestOperationsFiles)
#include "tst_operations_files.moc"
