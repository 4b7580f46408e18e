// The back-up store without a device: safe names for any device name or serial number, the names of
// back-ups, several in one second (also from several threads at once), the newest N kept per device (and
// nothing else removed), the listing, the ids a front end takes, a folder that cannot be written, and the
// settings that steer it all.
#include "file/module_codec.h"
#include "model/module_data.h"
#include "safety/backup_store.h"
#include "safety/config_diff.h"
#include "settings/settings.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

#include <atomic>
#include <memory>
#include <set>
#include <thread>

using namespace mirelo;
using namespace mirelo::test;

namespace {

// Device name used by most tests. The "a device name stays" row expects safe_file_name to return
// it unchanged, so the expected paths below can use it directly as the folder name.
const QString DEVICE = QStringLiteral("Quarlen 4471 Transmitter");

// A small configuration: one group, one item with a text widget of two positions.
std::unique_ptr<ModuleData> configuration(const QString& serial,
                                          const QString& name = QStringLiteral("Hill")) {
    // The serial goes into device_sn, and the same serial is passed to save separately. The names
    // tests depend on the argument to save, while the codec test checks that device_sn comes back.
    auto data = std::make_unique<ModuleData>(QStringLiteral("1.0"), QStringLiteral("test"));
    data->device_sn = serial;
    Group& group =
        data->add_group(QStringLiteral("identity"), QStringLiteral("Identity"), QStringLiteral("id"));
    CommandOptions read;
    read.cmd = QStringLiteral("+NAME?{index}\r");
    read.response = QStringLiteral("\\+NAME=");
    // The INDEXED range 0..1 gives the item two positions, matching the two values pushed below.
    read.array = QStringList{QStringLiteral("INDEXED"), QStringLiteral("0"), QStringLiteral("1")};
    // The write copies the read options, so it keeps the same response pattern and INDEXED range;
    // only the command text changes.
    CommandOptions write = read;
    write.cmd = QStringLiteral("+NAME={index},{data}\r");
    ConfigItem& item = group.add_config_item(read, write);
    WidgetOptions options;
    options.label = QStringLiteral("Name");
    options.widget = QStringLiteral("LINEEDIT");
    WidgetItem& widget = item.add_widget(options);
    // Each position starts with mapped, original and current values all equal, as a fresh read
    // leaves them. A name X gives the positions X and X2, so a restored copy matches only if both
    // come back.
    for (const QString& value : QStringList{name, name + QStringLiteral("2")}) {
        widget.mapped_value.push_back(value);
        widget.value_original->push_back(value);
        widget.value_current->push_back(value);
    }
    return data;
}

// A folder of its own for each test.
QString fresh_folder(const QString& name) {
    // The folder is emptied first so files left by an earlier run cannot change counts, suffixes
    // or listings. It is not created here; save makes it, as the failure reason in
    // folder_that_cannot_be_written shows.
    const QString folder = scratch_dir() + QStringLiteral("/backups-") + name;
    QDir(folder).removeRecursively();
    return folder;
}

// Every back-up shares one day and hour; only minute and second vary. For example, at(30, 7) shows
// up as "15-30-07" in the file name, so later minutes sort as newer.
QDateTime at(int minute, int second = 0) {
    return QDateTime(QDate(2026, 3, 14), QTime(15, minute, second));
}

// Uses the device folder as listed, which is the safe form: saves under "B..x" list as "B.x". This
// lets one comparison cover both order and device.
QStringList ids_of(const std::vector<BackupEntry>& entries) {
    QStringList ids;
    for (const BackupEntry& entry : entries) {
        ids << entry.device + QLatin1Char('/') + entry.id;
    }
    return ids;
}

} // namespace

// Each slot checks one behaviour of BackupStore or its settings. Each _data slot supplies rows
// that the slot of the same name reads with QFETCH.
class TestBackupStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void safe_names_data();
    void safe_names();
    void names_of_backups_data();
    void names_of_backups();
    void backups_of_one_second();
    void saved_backup_holds_the_configuration();
    void newest_kept_data();
    void newest_kept();
    void saves_from_many_threads_data();
    void saves_from_many_threads();
    void listing_and_ids_data();
    void listing_and_ids();
    void folder_that_cannot_be_written();
    void settings_data();
    void settings();
};

// The rows show the rules by their results. Separators and back-slashes become "_", control and
// reserved characters become "_", and runs of dots shrink to one. Dots and spaces are trimmed from
// the ends. An empty or dot-only name becomes "unnamed", and a reserved Windows name gets a
// leading "_".
void TestBackupStore::safe_names_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a device name stays") << DEVICE << DEVICE;
    QTest::newRow("non-ASCII letters stay")
        << QString::fromUtf8("\u0141\u00f3d\u017a") << QString::fromUtf8("\u0141\u00f3d\u017a");
    // Traced through the rows' rules: slashes give ".._.._etc_passwd", the dot runs give
    // "._._etc_passwd", and trimming the leading dot leaves "_._etc_passwd".
    QTest::newRow("parent folders") << "../../etc/passwd"
                                    << "_._etc_passwd";
    QTest::newRow("dot dot alone") << ".."
                                   << "unnamed";
    QTest::newRow("dot alone") << "."
                               << "unnamed";
    QTest::newRow("empty") << ""
                           << "unnamed";
    QTest::newRow("back-slashes and a drive") << "C:\\Windows\\..\\x"
                                              << "C__Windows_._x";
    QTest::newRow("absolute path") << "/tmp/x"
                                   << "_tmp_x";
    QTest::newRow("control characters") << QString::fromLatin1("a\x01"
                                                               "b\nc\x7f"
                                                               "d")
                                        << "a_b_c_d";
    QTest::newRow("characters Windows refuses") << "a<b>c|d?e*f\"g"
                                                << "a_b_c_d_e_f_g";
    // Trimming goes on until neither a dot nor a space is at either end, so " . name. . " loses "
    // . " in front and ". . " behind.
    QTest::newRow("dots and spaces at the ends") << " . name. . "
                                                 << "name";
    QTest::newRow("a run of dots inside") << "v1...2"
                                          << "v1.2";
    QTest::newRow("a name of Windows' own") << "NUL"
                                            << "_NUL";
    QTest::newRow("a name of Windows' own with extension") << "com1.txt"
                                                           << "_com1.txt";
    QTest::newRow("long") << QString(200, QLatin1Char('x')) << QString(80, QLatin1Char('x'));
    // 79 x's plus two emoji of two UTF-16 units each make 83 units. A cut at 80 would split the
    // first pair, so its lone half is dropped as well, leaving 79.
    QTest::newRow("long, cut inside a pair")
        << QString(79, QLatin1Char('x')) + QString::fromUtf8("📡📡") << QString(79, QLatin1Char('x'));
    // A high surrogate with no low half after it is not a whole character, so it is replaced by
    // "_" like any other refused character.
    QTest::newRow("lone half of a pair") << QString(QChar(0xd800)) + "x"
                                         << "_x";
    QTest::newRow("only separators") << "///"
                                     << "___";
}

// Besides the exact text, checks that the name joined to a folder stays a direct child after
// cleanPath. A name of ".." would be folded into the parent and fail both compares.
void TestBackupStore::safe_names() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString name = safe_file_name(text);
    QCOMPARE(name, expected);
    // Whatever the name, joined to a folder it names something directly inside that folder.
    const QString folder = scratch_dir() + QStringLiteral("/inside");
    const QString joined = QDir::cleanPath(folder + QLatin1Char('/') + name);
    QCOMPARE(QFileInfo(joined).absolutePath(), QDir::cleanPath(folder));
    QCOMPARE(QFileInfo(joined).fileName(), name);
}

// A back-up's path is device folder, then the time, then the serial when usable, then "read" or
// "written", then ".mrc". An empty serial or "invalid_sn" is left out; other serials are made
// safe, e.g. "12/../34" becomes "12_._34".
void TestBackupStore::names_of_backups_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("path");
    QTest::newRow("read with serial number")
        << DEVICE << "00123456" << false << DEVICE + "/2026-03-14_15-30-07_00123456_read.mrc";
    QTest::newRow("written") << DEVICE << "00123456" << true
                             << DEVICE + "/2026-03-14_15-30-07_00123456_written.mrc";
    QTest::newRow("no serial number") << DEVICE << "" << false << DEVICE + "/2026-03-14_15-30-07_read.mrc";
    QTest::newRow("serial number that could not be read")
        << DEVICE << "invalid_sn" << false << DEVICE + "/2026-03-14_15-30-07_read.mrc";
    QTest::newRow("serial number with a separator")
        << DEVICE << "12/../34" << true << DEVICE + "/2026-03-14_15-30-07_12_._34_written.mrc";
    QTest::newRow("device name with separators") << "../up"
                                                 << "1" << false << "_up/2026-03-14_15-30-07_1_read.mrc";
    QTest::newRow("no device name") << ""
                                    << "1" << false << "unnamed/2026-03-14_15-30-07_1_read.mrc";
}

// Saves once and checks the path. It then checks that list() recovers time, kind and serial from
// that single file.
void TestBackupStore::names_of_backups() {
    QFETCH(QString, device);
    QFETCH(QString, serial);
    QFETCH(bool, written);
    QFETCH(QString, path);
    const QString folder = fresh_folder(QStringLiteral("names"));
    const BackupStore store(folder);
    const BackupResult result = store.save(*configuration(serial), device, serial,
                                           written ? BackupKind::Written : BackupKind::Read, at(30, 7));
    QVERIFY2(result.saved, qPrintable(result.reason));
    QCOMPARE(result.path, folder + QLatin1Char('/') + path);
    QVERIFY(QFile::exists(result.path));
    // The listing reads back what the name holds.
    const std::vector<BackupEntry> entries = store.list();
    QCOMPARE(entries.size(), std::size_t(1));
    QCOMPARE(entries.front().path, result.path);
    QCOMPARE(entries.front().time, at(30, 7));
    QCOMPARE(entries.front().kind, written ? BackupKind::Written : BackupKind::Read);
    // Mirrors the rule that leaves the serial out of the name: a listing can report only what the
    // name carries. The serial it reports is the safe form, not the raw text.
    const bool has_serial = !serial.isEmpty() && serial != QLatin1String("invalid_sn");
    QCOMPARE(entries.front().serial.has_value(), has_serial);
    if (has_serial) {
        QCOMPARE(*entries.front().serial, safe_file_name(serial));
    }
}

void TestBackupStore::backups_of_one_second() {
    const QString folder = fresh_folder(QStringLiteral("second"));
    const BackupStore store(folder);
    QStringList paths;
    // Three saves with the same time and serial. The second and third get "-2" and "-3" instead of
    // replacing the first file.
    for (int i = 0; i < 3; ++i) {
        const BackupResult result =
            store.save(*configuration("7"), DEVICE, QString("7"), BackupKind::Read, at(1));
        QVERIFY2(result.saved, qPrintable(result.reason));
        paths << QFileInfo(result.path).fileName();
    }
    QCOMPARE(paths, (QStringList{"2026-03-14_15-01-00_7_read.mrc", "2026-03-14_15-01-00_7_read-2.mrc",
                                 "2026-03-14_15-01-00_7_read-3.mrc"}));
    // Newest first, also within the second.
    QCOMPARE(ids_of(store.list()),
             (QStringList{DEVICE + "/2026-03-14_15-01-00_7_read-3", DEVICE + "/2026-03-14_15-01-00_7_read-2",
                          DEVICE + "/2026-03-14_15-01-00_7_read"}));

    // Pruned within the same second, on a file system whose file times tell the files apart no better
    // than their names: a number freed by pruning is never given again, and the back-up just saved is
    // the one the listing shows first, never the one pruned.
    const BackupStore two(folder, 2);
    // Set as the modification time of every listed file before each save, so the file times are
    // all equal. Only the names can then order the back-ups.
    const QDateTime same = QDateTime::currentDateTime().addSecs(-60);
    // Traced: with three files present, `two` saves "-4" and keeps the newest two, "-4" and "-3".
    // Next comes "-5", which prunes "-3", then "-6". The lower numbers are gone from disk but are
    // not reused.
    const QStringList expected_names{"2026-03-14_15-01-00_7_read-4", "2026-03-14_15-01-00_7_read-5",
                                     "2026-03-14_15-01-00_7_read-6"};
    for (const QString& expected : expected_names) {
        for (const BackupEntry& entry : store.list()) {
            // setFileTime needs an open file. ReadWrite, unlike WriteOnly alone, leaves the
            // content in place.
            QFile file(entry.path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(same, QFileDevice::FileModificationTime));
        }
        const BackupResult result =
            two.save(*configuration("7"), DEVICE, QString("7"), BackupKind::Read, at(1));
        QVERIFY2(result.saved, qPrintable(result.reason));
        QCOMPARE(QFileInfo(result.path).completeBaseName(), expected);
        QVERIFY(QFile::exists(result.path));
        // Listed through `store`, whose default keep removes nothing. The back-up `two` just saved
        // must come first even though every file time is the same.
        QCOMPARE(ids_of(store.list()).front(), DEVICE + QLatin1Char('/') + expected);
    }
}

// The back-up is an ordinary encoded module file. decode_module_data must restore it with the same
// serial and values.
void TestBackupStore::saved_backup_holds_the_configuration() {
    const QString folder = fresh_folder(QStringLiteral("content"));
    const auto data = configuration(QStringLiteral("00123456"), QStringLiteral("Valley"));
    const BackupResult result =
        BackupStore(folder).save(*data, DEVICE, data->device_sn, BackupKind::Read, at(2));
    QVERIFY2(result.saved, qPrintable(result.reason));
    QFile file(result.path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // An ordinary saved file: the codec of the file store restores it, with the same values.
    const RestoredModuleData restored = decode_module_data(file.readAll());
    QVERIFY(restored.data);
    QCOMPARE(restored.data->device_sn, QStringLiteral("00123456"));
    // An empty diff means the restored model matches the saved one. The explicit compare then pins
    // both positions of the widget.
    QVERIFY(diff_configurations(*data, *restored.data).empty());
    QCOMPARE(*restored.data->groups.front()->config_items.front()->widgets.front()->value_current,
             (ValueList{QStringLiteral("Valley"), QStringLiteral("Valley2")}));
}

// Rows pair how many to keep with how many saves. The 0 row shows that a keep below one still
// keeps the newest back-up.
void TestBackupStore::newest_kept_data() {
    QTest::addColumn<int>("keep");
    QTest::addColumn<int>("saves");
    QTest::newRow("fewer than kept") << 5 << 3;
    QTest::newRow("as many as kept") << 3 << 3;
    QTest::newRow("more than kept") << 3 << 7;
    QTest::newRow("one kept") << 1 << 4;
    QTest::newRow("none asked for keeps the last") << 0 << 2;
}

void TestBackupStore::newest_kept() {
    QFETCH(int, keep);
    QFETCH(int, saves);
    const QString folder = fresh_folder(QStringLiteral("keep"));
    const BackupStore store(folder, keep);
    // Back-ups of another device and files that are no back-ups are never touched.
    QVERIFY(BackupStore(folder)
                .save(*configuration("9"), QStringLiteral("Other"), QString("9"), BackupKind::Read, at(0))
                .saved);
    // device_folder gives the folder the store uses for DEVICE. Files placed there by hand do not
    // match the back-up name pattern, so pruning must leave them.
    const QString device_dir = store.device_folder(DEVICE);
    QVERIFY(QDir().mkpath(device_dir));
    const QStringList foreign{device_dir + "/notes.txt", device_dir + "/mine.mrc",
                              device_dir + "/2026-03-14_15-00-00_read.mrc.old"};
    for (const QString& path : foreign) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QStringList saved;
    int pruned = 0;
    // One save per minute. Prepending leaves `saved` newest first, the order list() returns.
    for (int i = 0; i < saves; ++i) {
        const BackupResult result =
            store.save(*configuration("7"), DEVICE, QString("7"), BackupKind::Written, at(10 + i));
        QVERIFY2(result.saved, qPrintable(result.reason));
        saved.prepend(DEVICE + QLatin1Char('/') + QFileInfo(result.path).completeBaseName());
        pruned += result.pruned;
    }
    // kept = min(saves, max(1, keep)). For keep 3 and 7 saves, 3 remain and the pruned counts add
    // up to 4; for keep 0 and 2 saves, 1 remains and 1 is pruned.
    const int kept = std::min(saves, std::max(1, keep));
    QCOMPARE(ids_of(store.list(DEVICE)), saved.mid(0, kept));
    QCOMPARE(pruned, saves - kept);
    for (const QString& path : foreign) {
        QVERIFY2(QFile::exists(path), qPrintable(path));
    }
    // The other device's back-up was saved with the default keep and must outlive the pruning of
    // DEVICE.
    QCOMPARE(store.list(QStringLiteral("Other")).size(), std::size_t(1));
}

void TestBackupStore::saves_from_many_threads_data() {
    QTest::addColumn<int>("keep");
    // Sessions of a fleet on their own threads, all back-ups of one device name within one second (a write
    // of a file names no serial number), as devices of one model written at once give them.
    QTest::newRow("every one kept") << 1000;
    QTest::newRow("pruned while others save") << 5;
}

void TestBackupStore::saves_from_many_threads() {
    QFETCH(int, keep);
    // 8 threads × 10 saves = 80 saves with one time and no serial, all into one device folder
    // through the one store.
    constexpr int threads = 8;
    constexpr int saves = 10;
    const QString folder = fresh_folder(QStringLiteral("threads"));
    const BackupStore store(folder, keep);
    std::vector<std::unique_ptr<ModuleData>> data;
    for (int t = 0; t < threads; ++t) {
        data.push_back(configuration(QString()));
    }
    // Each thread appends only to its own vector, so no lock is needed. The vectors are read only
    // after every join.
    std::vector<std::vector<BackupResult>> results(threads);
    // A spin barrier: each thread counts itself in and yields until all 8 have, so the saves
    // overlap instead of running thread by thread.
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it; everything else is shared by
        // reference.
        workers.emplace_back([&, t] {
            // Every thread starts its saves at the same moment.
            ++ready;
            while (ready.load() < threads) {
                std::this_thread::yield();
            }
            for (int i = 0; i < saves; ++i) {
                results[std::size_t(t)].push_back(
                    store.save(*data[std::size_t(t)], DEVICE, std::nullopt, BackupKind::Written, at(20)));
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    std::set<QString> paths;
    int pruned = 0;
    for (const auto& of_thread : results) {
        for (const BackupResult& result : of_thread) {
            QVERIFY2(result.saved, qPrintable(result.reason));
            paths.insert(result.path);
            pruned += result.pruned;
        }
    }
    // No two saves took one name (the later file would have replaced the earlier; a name freed by pruning
    // may be taken again), and every surplus back-up was removed once.
    const int kept = std::min(keep, threads * saves);
    if (kept == threads * saves) {
        QCOMPARE(int(paths.size()), threads * saves);
    }
    QCOMPARE(int(store.list(DEVICE).size()), kept);
    QCOMPARE(pruned, threads * saves - kept);
}

// find takes a bare id, the file name with ".mrc", or "device/id". The device part is made safe
// first, so "B..x/…" finds "B.x", while a path starting with ".." finds nothing.
void TestBackupStore::listing_and_ids_data() {
    QTest::addColumn<QString>("id");
    // The back-ups it names, as DEVICE/ID.
    QTest::addColumn<QStringList>("found");
    QTest::newRow("an id of one device")
        << "2026-03-14_15-05-00_1_read" << QStringList{"A/2026-03-14_15-05-00_1_read"};
    QTest::newRow("the file name") << "2026-03-14_15-05-00_1_read.mrc"
                                   << QStringList{"A/2026-03-14_15-05-00_1_read"};
    QTest::newRow("an id two devices have")
        << "2026-03-14_15-06-00_1_written"
        << QStringList{"A/2026-03-14_15-06-00_1_written", "B.x/2026-03-14_15-06-00_1_written"};
    QTest::newRow("device and id") << "B.x/2026-03-14_15-06-00_1_written"
                                   << QStringList{"B.x/2026-03-14_15-06-00_1_written"};
    QTest::newRow("device name made safe")
        << "B..x/2026-03-14_15-06-00_1_written" << QStringList{"B.x/2026-03-14_15-06-00_1_written"};
    QTest::newRow("unknown id") << "2026-03-14_15-07-00_1_read" << QStringList();
    QTest::newRow("unknown device") << "C/2026-03-14_15-05-00_1_read" << QStringList();
    QTest::newRow("a path out of the folder") << "../A/2026-03-14_15-05-00_1_read" << QStringList();
}

// Four saves over two devices. "B..x" is stored under "B.x", and two of the saves share one
// second.
void TestBackupStore::listing_and_ids() {
    QFETCH(QString, id);
    QFETCH(QStringList, found);
    const QString folder = fresh_folder(QStringLiteral("ids"));
    const BackupStore store(folder);
    QVERIFY(
        store.save(*configuration("1"), QStringLiteral("A"), QString("1"), BackupKind::Read, at(5)).saved);
    QVERIFY(
        store.save(*configuration("1"), QStringLiteral("A"), QString("1"), BackupKind::Written, at(6)).saved);
    QVERIFY(store.save(*configuration("1"), QStringLiteral("B..x"), QString("1"), BackupKind::Written, at(6))
                .saved);
    QVERIFY(
        store.save(*configuration("1"), QStringLiteral("B..x"), QString("1"), BackupKind::Read, at(4)).saved);
    // Every device, newest first; one device alone by its name.
    // The two of one second: the one saved later first.
    QCOMPARE(ids_of(store.list()),
             (QStringList{"B.x/2026-03-14_15-06-00_1_written", "A/2026-03-14_15-06-00_1_written",
                          "A/2026-03-14_15-05-00_1_read", "B.x/2026-03-14_15-04-00_1_read"}));
    QCOMPARE(ids_of(store.list(QStringLiteral("B..x"))),
             (QStringList{"B.x/2026-03-14_15-06-00_1_written", "B.x/2026-03-14_15-04-00_1_read"}));
    // The order of find's results is not part of the check, so they are sorted, as the expected
    // lists are, before comparing.
    QStringList ids = ids_of(store.find(id));
    ids.sort();
    QCOMPARE(ids, found);
}

void TestBackupStore::folder_that_cannot_be_written() {
    // A folder below a plain file cannot be made, whoever runs the test.
    const QString blocker = scratch_dir() + QStringLiteral("/a-file");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The store's root lies below a plain file, so the folder cannot be made whatever the
    // permissions. save reports saved false with a reason, and list() returns nothing.
    const BackupStore store(blocker + QStringLiteral("/backups"));
    const BackupResult result =
        store.save(*configuration("1"), DEVICE, QString("1"), BackupKind::Read, at(8));
    QVERIFY(!result.saved);
    QVERIFY2(result.reason.startsWith(QStringLiteral("cannot create the folder ")),
             qPrintable(result.reason));
    QVERIFY(store.list().empty());
}

// Defaults are enabled, keep 50 and the default folder. Keep 0 and a non-number both fall back to
// 50, unlike the store itself, which keeps 1 for 0. An empty folder falls back to the default.
void TestBackupStore::settings_data() {
    QTest::addColumn<QStringList>("stored"); // key=value pairs; "enabled" takes Yes or No
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("keep");
    QTest::addColumn<QString>("folder"); // empty: the default folder
    QTest::newRow("nothing stored") << QStringList() << true << 50 << QString();
    QTest::newRow("switched off") << QStringList{"enabled=No"} << false << 50 << QString();
    QTest::newRow("switched on") << QStringList{"enabled=Yes"} << true << 50 << QString();
    QTest::newRow("keep seven") << QStringList{"keep=7"} << true << 7 << QString();
    QTest::newRow("keep zero") << QStringList{"keep=0"} << true << 50 << QString();
    QTest::newRow("keep no number") << QStringList{"keep=many"} << true << 50 << QString();
    QTest::newRow("a folder") << QStringList{"folder=/srv/backups"} << true << 50 << "/srv/backups";
    QTest::newRow("an empty folder") << QStringList{"folder="} << true << 50 << QString();
}

void TestBackupStore::settings() {
    QFETCH(QStringList, stored);
    QFETCH(bool, enabled);
    QFETCH(int, keep);
    QFETCH(QString, folder);
    // The counter gives each row its own file, so values stored by an earlier row cannot leak into
    // a later one.
    static int counter = 0;
    const QString path = scratch_dir() + QStringLiteral("/backup-settings-%1.ini").arg(++counter);
    Settings settings(nullptr, application_init_settings(), false, SettingsStore::file(path));
    for (const QString& pair : stored) {
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        const QString value = pair.section(QLatin1Char('='), 1);
        // "enabled" is stored under BACKUP_ENABLED_KEY as a DeviceYesNo. Every other key goes
        // under "backup/", e.g. "keep=7" stores "7" at "backup/keep".
        if (key == QLatin1String("enabled")) {
            settings.set_setting(QString::fromLatin1(BACKUP_ENABLED_KEY),
                                 value == QLatin1String("Yes") ? DeviceYesNo::YES : DeviceYesNo::NO);
        } else {
            settings.set_setting(QStringLiteral("backup/") + key, value);
        }
    }
    const BackupSettings read = backup_settings(settings);
    QCOMPARE(read.enabled, enabled);
    QCOMPARE(read.keep, keep);
    // The default is AppLocalDataLocation plus "/backups", compared after cleanPath. A stored
    // folder is expected exactly as given.
    const QString default_folder =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/backups");
    QCOMPARE(read.folder, folder.isEmpty() ? QDir::cleanPath(default_folder) : folder);
}

// Runs the tests without a GUI. The moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_GUILESS_MAIN(TestBackupStore)
#include "tst_backup_store.moc"
