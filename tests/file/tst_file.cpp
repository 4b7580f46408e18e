// The file store: dialogs through the user seam, names and extensions, the recent folder kept in the
// settings, the messages of reads, writes and restores, hostile files refused without harm, and a save
// that fails half-way leaving the previous file as it was.
#include "model/module_data.h"
#include "model/versionable.h"
#include "file/file.h"
#include "file/module_codec.h"
#include "settings/settings.h"
#include "support/recording_interaction.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace mirelo;
using test::RecordingInteraction;

namespace {

// Aborts the whole run with qFatal when a fixture under files/ can't be opened, so no data row is
// ever built from an empty array in place of a missing fixture.
QByteArray fixture_bytes(const QString& name) {
    QFile f(test::fixture_path(QStringLiteral("files/") + name));
    if (!f.open(QIODevice::ReadOnly)) {
        qFatal("missing fixture %s", qPrintable(name));
    }
    return f.readAll();
}

// Yields the marker "<unreadable>" rather than an empty array when opening fails, so a comparison
// against expected content fails visibly instead of matching an empty file.
QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// On failure, QVERIFY and QCOMPARE return from this helper, not from the calling test: the failure
// is recorded, but the caller goes on running.
void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// A fresh folder of this test function.
QString folder(const QString& name) {
    // Any leftover from an earlier run is removed first, so each test starts in an empty folder;
    // the file counts checked later rely on that.
    const QString dir = test::scratch_dir() + QLatin1Char('/') + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// Builds one group with one config item carrying a read and a write command, plus `widgets`
// line-edit widgets whose original, current and mapped values are all "unit". Raising `widgets`
// makes the encoded module grow, which the failed-save test uses to get a much larger file.
std::unique_ptr<ModuleData> small_module(const QString& sn, int widgets = 1) {
    auto d = std::make_unique<ModuleData>(QStringLiteral("2.0"), QStringLiteral("cafe"));
    d->device_sn = sn;
    d->add_device_variant_cmd(
        CommandOptions{QStringLiteral("ID?\r"), {}, std::nullopt, QStringLiteral("ID"), {}, {}},
        QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("SN=(\\d+)"));
    d->device_sn_cmds.push_back(
        SimpleCommand(QStringLiteral("ID?\r"), {}, std::nullopt, QStringLiteral("SN=(\\d+)")));
    Group& g = d->add_group(QStringLiteral("Main"), QStringLiteral("Main"), QStringLiteral("main"));
    CommandOptions read{QStringLiteral("NAME?\r"), {}, std::nullopt, QStringLiteral("NAME"), {}, {}};
    CommandOptions write{QStringLiteral("NAME={data}\r"), {}, std::nullopt, QStringLiteral("OK"), {}, {}};
    ConfigItem& item = g.add_config_item(read, write);
    // Each widget gets its own label, "Name 0", "Name 1" and so on, so the widgets are not
    // identical.
    for (int i = 0; i < widgets; ++i) {
        WidgetOptions options;
        options.label = QStringLiteral("Name %1").arg(i);
        options.widget = QStringLiteral("LINEEDIT");
        WidgetItem& w = item.add_widget(options);
        *w.value_original = {QStringLiteral("unit")};
        *w.value_current = {QStringLiteral("unit")};
        w.mapped_value = {QStringLiteral("unit")};
    }
    return d;
}

// The settings live in settings.ini inside `dir`. The caller's holder owns them, so the caller
// decides when they are destroyed, and a second Settings opened on the same file sees what the
// first one synced.
Settings* settings_in(const QString& dir, std::unique_ptr<Settings>& holder) {
    holder = std::make_unique<Settings>(nullptr, InitialSettings{}, false,
                                        SettingsStore::file(dir + QStringLiteral("/settings.ini")));
    return holder.get();
}

// Lowers the largest file this process may write, so that a write fails part-way as on a full disk.
class FileSizeLimit {
public:
    // Ignoring SIGXFSZ makes a write past the limit return an error instead of ending the process.
    // Only the soft limit is lowered; the hard limit is kept from the saved values, so the
    // destructor can raise the soft limit again.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is restored before the handler, so no write between the two steps can raise
    // SIGXFSZ with the default action back in place.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }

private:
    // The limits in force before construction, copied back as a whole on destruction.
    rlimit saved_{};
    // The SIGXFSZ handler that std::signal returned, so that the one in place before the test
    // comes back afterwards.
    void (*previous_handler_)(int) = nullptr;
};

} // namespace

// QtTest runs the private slots in declaration order; each slot whose name ends in _data supplies
// the rows of the slot of the same name without the suffix.
class TestFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void saved_data_restores_with_its_values();
    void save_name_gets_the_extension_data();
    void save_name_gets_the_extension();
    void cancelled_dialogs_change_nothing();
    void read_failures_name_the_file();
    void recent_folder_survives_a_restart();
    void hostile_files_are_refused_data();
    void hostile_files_are_refused();
    void oversized_file_is_refused_unread();
    void other_class_version_reaches_the_caller();
    void old_format_restore_converts();
    void failed_save_keeps_the_previous_file();
    void unwritable_target_is_reported();
};

void TestFile::saved_data_restores_with_its_values() {
    const QString dir = folder(QStringLiteral("roundtrip"));
    std::unique_ptr<Settings> settings;
    RecordingInteraction user;
    // Passing a Settings lets the store read and record the recent folder; with fresh settings the
    // first dialog starts in the home folder.
    File store(&user, QString::fromUtf8(FILE_EXTENSION), settings_in(dir, settings));
    const auto data = small_module(QStringLiteral("4711"));

    // The typed name has no extension; the save is expected to produce backup.mrc in the same
    // folder.
    user.choose_files({dir + QStringLiteral("/backup")});
    const FileWriteResult saved = store.object_save(*data);
    QCOMPARE(saved.message, QStringLiteral("Wrote data to file backup.mrc successfully"));
    QVERIFY(saved.success);
    QVERIFY(QFile::exists(dir + QStringLiteral("/backup.mrc")));
    // The first three texts of the last recorded dialog are checked: its title, its start folder
    // and its filter.
    QCOMPARE(user.calls().back().texts.mid(0, 3),
             QStringList({QStringLiteral("Write Data to File"), QDir::homePath(),
                          QStringLiteral("Config Files (*.mrc)")}));

    user.choose_files({dir + QStringLiteral("/backup.mrc")});
    // The restore is answered with the full name that the save produced.
    ModuleRestoreResult restored = store.object_restore();
    QCOMPARE(restored.message, QStringLiteral("Read data from file backup.mrc successfully"));
    QVERIFY(restored.data);
    QCOMPARE(restored.data->device_sn, QStringLiteral("4711"));
    const WidgetItem& w = *restored.data->groups.front()->config_items.front()->widgets.front();
    QCOMPARE(*w.value_current, ValueList({QStringLiteral("unit")}));
    // Besides the values, the restored widget must have a callback set.
    QVERIFY(bool(w.callback));
    // The open dialog starts where the file was saved and offers both formats.
    QCOMPARE(
        user.calls().back().texts.mid(0, 3),
        QStringList({QStringLiteral("Select File to Open"), dir,
                     QStringLiteral("Config Files (*.mrc *.mrl);;New Config Files Only (*.mrc);;Old Config "
                                    "Files Only (*.mrl);;All Files (*.*)")}));
    // There is no silent save to the previous name: the user is asked again.
    const FileWriteResult again = store.object_save(*data);
    // No answer is queued any more, and the save is expected to show a save dialog again and
    // report a cancel, rather than reuse backup.mrc.
    QCOMPARE(again.message, QStringLiteral("File operation cancelled"));
    QCOMPARE(user.calls().back().kind, RecordingInteraction::Kind::SaveFile);
}

void TestFile::save_name_gets_the_extension_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    // Each row pairs the name given to file_write_as with the name of the file that is expected on
    // disk.
    QTest::newRow("plain name") << "backup"
                                << "backup.mrc";
    QTest::newRow("own extension") << "backup.old"
                                   << "backup.old";
    // The dot in the folder name must not count as an extension, so ".mrc" is still appended to
    // the file name.
    QTest::newRow("dot in the folder only") << "sub.dir/backup"
                                            << "sub.dir/backup.mrc";
    QTest::newRow("current extension") << "backup.mrc"
                                       << "backup.mrc";
}

void TestFile::save_name_gets_the_extension() {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    const QString dir = folder(QStringLiteral("names"));
    QDir(dir).mkpath(QStringLiteral("sub.dir"));
    // Without an interaction, file_write_as with an explicit name writes without asking.
    File store(nullptr);
    const FileWriteResult result = store.file_write_as("data", dir + QLatin1Char('/') + typed);
    QVERIFY(result.success);
    QCOMPARE(file_bytes(dir + QLatin1Char('/') + written), QByteArray("data"));
    // Counting plain files in both folders, exactly one must exist: no stray file under the typed
    // name next to the one with the extension. The sub.dir folder itself is not counted as a file.
    QCOMPARE(QDir(dir).entryList(QDir::Files).size() +
                 QDir(dir + QStringLiteral("/sub.dir")).entryList(QDir::Files).size(),
             1);
    // Later writes without a dialog go to the same file.
    QVERIFY(store.file_write("more").success);
    QCOMPARE(file_bytes(dir + QLatin1Char('/') + written), QByteArray("more"));
}

void TestFile::cancelled_dialogs_change_nothing() {
    const QString dir = folder(QStringLiteral("cancel"));
    RecordingInteraction user;
    File store(&user);
    // One answer for each of the three dialogs, in order: none for the save, none for the restore,
    // and an empty string for file_open.
    user.choose_files({std::nullopt, std::nullopt, QString()});
    const FileWriteResult saved = store.object_save(*small_module(QStringLiteral("1")));
    QCOMPARE(saved.message, QStringLiteral("File operation cancelled"));
    QVERIFY(!saved.success);
    const ModuleRestoreResult restored = store.object_restore();
    QVERIFY(!restored.data);
    QCOMPARE(restored.message, QStringLiteral("File operation cancelled"));
    // An empty name counts as no name.
    QCOMPARE(store.file_open().message, QStringLiteral("File operation cancelled"));
    // Hidden files are counted too, so a hidden temporary file left behind would also fail this
    // check.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 0);
    // The home folder, where the dialog starts by default, must hold no .mrc file afterwards.
    QCOMPARE(QDir(QDir::homePath()).entryList({QStringLiteral("*.mrc")}, QDir::Files).size(), 0);
}

void TestFile::read_failures_name_the_file() {
    const QString dir = folder(QStringLiteral("reads"));
    File store(nullptr);
    const FileReadResult none = store.file_read(std::nullopt);
    QVERIFY(!none.data);
    QCOMPARE(none.message, QStringLiteral("No filename supplied"));
    const QString missing = dir + QStringLiteral("/missing.mrc");
    const FileReadResult absent = store.file_read(missing);
    QVERIFY(!absent.data);
    QCOMPARE(absent.message, QStringLiteral("Failed to read data from file ") + missing);
    // A folder, a pipe nobody writes to and a device are no files to read.
    const QString pipe = dir + QStringLiteral("/pipe.mrc");
    // A plain blocking open of a FIFO with no writer waits forever, so this row also guards
    // against a read that hangs.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The folder itself, the FIFO and an endless device must each give the same failure message,
    // naming the full path.
    for (const QString& special : {dir, pipe, QStringLiteral("/dev/zero")}) {
        const FileReadResult result = store.file_read(special);
        QVERIFY(!result.data);
        QCOMPARE(result.message, QStringLiteral("Failed to read data from file ") + special);
    }

    write_bytes(dir + QStringLiteral("/plain.mrc"), "abc");
    const FileReadResult read = store.file_read(dir + QStringLiteral("/plain.mrc"));
    QCOMPARE(read.data, std::optional<QByteArray>(QByteArray("abc")));
    // A successful read reports only the file name, while failures report the full path.
    QCOMPARE(read.message, QStringLiteral("Read data from file plain.mrc"));
    // After a successful read, the details hold the full name of the file that was read.
    QCOMPARE(store.details().get_fullname(), std::optional<QString>(dir + QStringLiteral("/plain.mrc")));
}

void TestFile::recent_folder_survives_a_restart() {
    const QString dir = folder(QStringLiteral("recent"));
    const QString data_dir = folder(QStringLiteral("recent-data"));
    {
        std::unique_ptr<Settings> settings;
        File store(nullptr, QString::fromUtf8(FILE_EXTENSION), settings_in(dir, settings));
        // Fresh settings give the home folder as the starting directory.
        QCOMPARE(store.details().dirname, std::optional<QString>(QDir::homePath()));
        QVERIFY(store.file_write_as("x", data_dir + QStringLiteral("/calibration")).success);
        settings->sync();
    }
    std::unique_ptr<Settings> settings;
    RecordingInteraction user;
    File store(&user, QString::fromUtf8(FILE_EXTENSION), settings_in(dir, settings));
    // After the restart, the key file/recent_dir holds the folder of the last write.
    QCOMPARE(settings->get_setting(QStringLiteral("file/recent_dir")).text(),
             std::optional<QString>(data_dir));
    QCOMPARE(store.details().dirname, std::optional<QString>(data_dir));
    // Only the folder survives the restart, not the file name.
    QCOMPARE(store.details().filename, std::optional<QString>());
    store.file_open();
    // Text index 1 of the open dialog is its start folder, the same position checked in the
    // round-trip test.
    QCOMPARE(user.calls().back().texts.value(1), data_dir);
}

void TestFile::hostile_files_are_refused_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    // `logged` is a substring searched for in the captured log; an empty string matches any log.
    QTest::addColumn<QString>("logged");
    const QByteArray good = fixture_bytes(QStringLiteral("current.mrc"));
    const QString invalid = QStringLiteral("File hostile.mrc contains invalid data");
    QTest::newRow("empty file") << QByteArray() << invalid << QString();
    // The explicit length of 16 keeps the embedded NUL bytes, which a plain C-string constructor
    // would cut off.
    QTest::newRow("not JSON") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << invalid << QString();
    // Dropping the last 40 bytes cuts the document off before its closing part.
    QTest::newRow("truncated") << good.left(good.size() - 40) << invalid << QString();
    // Each replace edits one exact spot in the good fixture. If that text were missing from the
    // fixture, the row would silently test an unchanged, valid file.
    QTest::newRow("unknown record") << QByteArray(good).replace("\"record\": \"Menu\"",
                                                                "\"record\": \"posix.system\"")
                                    << invalid << QString();
    QTest::newRow("unknown field") << QByteArray(good).replace("\"timeouts\": 1,",
                                                               "\"timeouts\": 1, \"__reduce__\": 1,")
                                   << invalid << QString();
    QTest::newRow("wrong type") << QByteArray(good).replace("\"timeouts\": 1,", "\"timeouts\": [1],")
                                << invalid << QString();
    // 10000 opening brackets followed by 10000 closing ones make a syntactically balanced but very
    // deep nesting under "root".
    QTest::newRow("nested 10000 deep") << QByteArray("{\"format\": \"mirelo-module-data\", \"root\": ") +
                                              QByteArray(10000, '[') + QByteArray(10000, ']') + "}"
                                       << invalid << QString();
    // A valid record of the wrong kind at the root gets a different message, "unexpected" rather
    // than "invalid".
    QTest::newRow("root is not module data")
        << QByteArray(good).replace("\"record\": \"ModuleData\"", "\"record\": \"Menu\"")
        << QStringLiteral("File hostile.mrc contains unexpected data") << QString();
    // Object streams of earlier versions that ask for more than plain values and the model's records:
    // the log names the refused opcode and where it stands.
    QTest::newRow("stream calling os.system") << fixture_bytes(QStringLiteral("hostile_os_system.mrc"))
                                              << invalid << "(opcode 0x63 at offset 0)";
    QTest::newRow("stream of another class") << fixture_bytes(QStringLiteral("hostile_other_class.mrc"))
                                             << invalid << "configuration.module_data.Exploit";
    QTest::newRow("stream nesting bomb") << fixture_bytes(QStringLiteral("hostile_nesting_bomb.mrc"))
                                         << invalid << "(opcode 0x61 at offset 2066)";
    QTest::newRow("stream memo out of range")
        << fixture_bytes(QStringLiteral("hostile_memo_out_of_range.mrc")) << invalid
        << "(opcode 0x68 at offset 16)";
    QTest::newRow("stream truncated") << fixture_bytes(QStringLiteral("hostile_truncated.mrc")) << invalid
                                      << "the stream ends";
}

void TestFile::hostile_files_are_refused() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QFETCH(QString, logged);
    const QString dir = folder(QStringLiteral("hostile"));
    const QString path = dir + QStringLiteral("/hostile.mrc");
    write_bytes(path, content);
    RecordingInteraction user;
    File store(&user);
    // The hostile file is reached through the restore dialog, the same path a user takes.
    user.choose_files({path});
    test::LogCapture log;
    const ModuleRestoreResult result = store.object_restore();
    QCOMPARE(result.message, message);
    // On failure, the whole captured log is printed so the missing text can be seen.
    QVERIFY2(log.messages().join(QLatin1Char('\n')).contains(logged), qPrintable(log.messages().join(QLatin1Char('\n'))));
    QVERIFY(!result.data);
    // Refusing the file must leave it byte for byte as it was, and create nothing beside it.
    QCOMPARE(file_bytes(path), content);
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestFile::oversized_file_is_refused_unread() {
    const QString path = folder(QStringLiteral("huge")) + QStringLiteral("/huge.mrc");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Sparse: the size is set without writing the bytes.
        QVERIFY(f.resize(MODULE_CODEC_MAX_BYTES + 1));
    }
    RecordingInteraction user;
    File store(&user);
    user.choose_files({path});
    const ModuleRestoreResult result = store.object_restore();
    QCOMPARE(result.message, QStringLiteral("File huge.mrc contains invalid data"));
    QVERIFY(!result.data);
    // The refused file keeps its size, so the restore neither truncated nor rewrote it.
    QCOMPARE(QFileInfo(path).size(), MODULE_CODEC_MAX_BYTES + 1);
}

void TestFile::other_class_version_reaches_the_caller() {
    const QString path = folder(QStringLiteral("version")) + QStringLiteral("/v2.mrc");
    // Only the class version in the valid fixture changes, from 1 to 2.
    write_bytes(path, fixture_bytes(QStringLiteral("current.mrc"))
                          .replace("\"_class_version\": 1", "\"_class_version\": 2"));
    RecordingInteraction user;
    File store(&user);
    user.choose_files({path});
    // A class-version mismatch is expected to come out of object_restore as a ClassVersionError,
    // not as a result message.
    try {
        store.object_restore();
        QFAIL("a file of another class version was restored");
    } catch (const ClassVersionError& e) {
        QCOMPARE(e.message(), QStringLiteral("Class versions differ: 2 != 1"));
    }
}

void TestFile::old_format_restore_converts() {
    RecordingInteraction user;
    File store(&user);
    const QString old = test::fixture_path(QStringLiteral("files/old_format.mrl"));
    test::LogCapture log;
    // Read as the current format, the old file lacks fields that nothing supplies.
    user.choose_files({old, old});
    const ModuleRestoreResult as_current = store.object_restore(SavedFormat::Current);
    QVERIFY(!as_current.data);
    QCOMPARE(as_current.message, QStringLiteral("File old_format.mrl contains invalid data"));
    const ModuleRestoreResult as_old = store.object_restore(SavedFormat::Old);
    QCOMPARE(as_old.message, QStringLiteral("Read data from file old_format.mrl successfully"));
    QVERIFY(as_old.data);
    // The old file's map must come through the conversion as the list "Off", "On".
    QCOMPARE(*as_old.data->groups.front()->config_items.front()->widgets.front()->map,
             QStringList({QStringLiteral("Off"), QStringLiteral("On")}));
    QVERIFY(log.messages()
                .join(QLatin1Char('\n'))
                .contains(QStringLiteral("Converting old format file data to current")));
}

void TestFile::failed_save_keeps_the_previous_file() {
    const QString dir = folder(QStringLiteral("failed-save"));
    const QString path = dir + QStringLiteral("/keep.mrc");
    File store(nullptr);
    // The save with an explicit path also sets the name that the later file_write uses.
    QVERIFY(store.object_save(*small_module(QStringLiteral("1")), path).success);
    const QByteArray before = file_bytes(path);
    const auto larger = small_module(QStringLiteral("2"), 200);
    const QByteArray larger_bytes = encode_module_data(*larger);
    // With before = 1000 bytes, the limit below is 2000 bytes while the new data exceeds 4000
    // bytes, so the write must stop well short of its end.
    QVERIFY(larger_bytes.size() > before.size() * 4);
    FileWriteResult result;
    {
        // The write stops part-way, as on a full disk.
        FileSizeLimit limit(rlim_t(before.size() * 2));
        // The limit is in force only inside this block, so the reads and checks after it are not
        // affected.
        result = store.file_write(larger_bytes);
    }
    QCOMPARE(result.message, QStringLiteral("Failed to write data to file keep.mrc"));
    QVERIFY(!result.success);
    // The previous content must survive unchanged, although the write ran out part-way.
    QCOMPARE(file_bytes(path), before);
    // Nothing half-written is left beside it.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("keep.mrc")}));
}

void TestFile::unwritable_target_is_reported() {
    const QString dir = folder(QStringLiteral("unwritable"));
    File store(nullptr);
    // The parent folder does not exist, so opening for writing fails and the message names only
    // the file.
    const FileWriteResult result = store.file_write_as("x", dir + QStringLiteral("/no-such-folder/a.mrc"));
    QCOMPARE(result.message, QStringLiteral("Failed to open file a.mrc for writing"));
    QVERIFY(!result.success);
}

// Runs the tests with a core application only, no GUI.
QTEST_GUILESS_MAIN(TestFile)
#include "tst_file.moc"
