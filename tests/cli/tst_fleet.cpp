// The parts of a fleet run that touch no device: the list reader (good lists, and the row and column of
// every kind of fault), the file names a fleet read saves under, and the settings of a session, which hold
// the store's values and the row's link in memory and never write.
#include "fleet_list.h"
#include "fleet_settings.h"

#include "settings/settings.h"
#include "settings/settings_keys.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

using namespace mirelo;
using namespace mirelo::cli;
using namespace mirelo::cli::fleet;
using namespace mirelo::test;

namespace {

const QString T4471 = QStringLiteral("Quarlen 4471 Transmitter");
const QString PE20 = QStringLiteral("Quarlen PE-20 Pager Encoder");

// A folder of the test's own with two configuration files beside the list.
QString list_dir() {
    const QString dir = scratch_dir() + QStringLiteral("/lists");
    QDir().mkpath(dir);
    for (const char* name : {"a.mrc", "b.mrc"}) {
        QFile file(dir + QLatin1Char('/') + QLatin1String(name));
        // Each file is created with the text "{}" only if it is absent, so repeated runs reuse it;
        // a.mrc and b.mrc are the files the write rows name, while c.mrc is never created, for the
        // no-such-file row.
        if (!file.exists() && file.open(QIODevice::WriteOnly)) {
            file.write("{}");
        }
    }
    return dir;
}

// Rules for read_fleet_list: the two known device names, a configuration needed only when write is
// set, and the list folder as the base for relative file cells.
FleetListRules rules_for(bool write, const std::optional<QString>& default_file = std::nullopt,
                         const QStringList& default_edits = {}) {
    FleetListRules rules;
    rules.device_names = QStringList{PE20, T4471};
    rules.needs_configuration = write;
    rules.default_file = default_file;
    rules.default_edits = default_edits;
    rules.base_dir = list_dir();
    // The edit check: text lacking either a '/' or a '=' is refused with "not an edit: " and the
    // text, e.g. "oops"; any other text is taken.
    rules.edit_fault = [](const QString& edit) -> std::optional<QString> {
        if (!edit.contains(QLatin1Char('/')) || !edit.contains(QLatin1Char('='))) {
            return QStringLiteral("not an edit: ") + edit;
        }
        return std::nullopt;
    };
    return rules;
}

// One row as a line: its number, name, link and what it writes.
QString summary(const FleetRow& row) {
    QString text = QStringLiteral("%1 %2 ").arg(row.row).arg(row.name);
    const FleetLink& link = row.link;
    if (link.serial) {
        // An unset baud, mode or local shows as "-".
        text += QStringLiteral("serial ") + link.port + QStringLiteral(" baud ") + link.baud.value_or("-");
    } else {
        text += QStringLiteral("ethernet ") + link.host + QStringLiteral(" mode ") +
                (link.mode ? value_text(*link.mode) : QStringLiteral("-")) + QStringLiteral(" local ") +
                link.local.value_or("-");
    }
    if (row.file) {
        // Files show relative to the list folder, so a row's a.mrc reads as "a.mrc".
        text += QStringLiteral(" file ") + QDir(list_dir()).relativeFilePath(*row.file);
    }
    if (!row.edits.isEmpty()) {
        text += QStringLiteral(" set ") + row.edits.join(QLatin1Char('|'));
    }
    return text;
}

} // namespace

class TestFleet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void csv_cells_data();
    void csv_cells();
    void good_lists_data();
    void good_lists();
    void malformed_lists_data();
    void malformed_lists();
    void file_names_data();
    void file_names();
    void session_settings_hold_the_row_in_memory();
};

void TestFleet::csv_cells_data() {
    QTest::addColumn<QByteArray>("csv");
    // Each record as its line number, a colon and its cells joined by "|".
    QTest::addColumn<QStringList>("records");
    // Unquoted cells are trimmed: "a, b ,c" gives a, b and c.
    QTest::newRow("plain, trimmed") << QByteArray("a, b ,c\n1,2,3\n") << QStringList{"1:a|b|c", "2:1|2|3"};
    QTest::newRow("quoted comma, doubled quote, line break")
        << QByteArray("a,b\n\"x,y\",\"say \"\"hi\"\"\nthere\"\nlast,row\n")
        << QStringList{"1:a|b", "2:x,y|say \"hi\"\nthere", "4:last|row"};
    QTest::newRow("byte-order mark, CRLF, blank lines and a missing last line break")
        << QByteArray("\xef\xbb\xbfname\r\n\r\nx\r\n  \n\"\"") << QStringList{"1:name", "3:x", "5:"};
    // Quoted spaces stay, and the two trailing commas make two empty cells, three in all.
    QTest::newRow("quoted blanks kept, empty cells counted")
        << QByteArray("\" a \",,\n") << QStringList{"1: a ||"};
}

void TestFleet::csv_cells() {
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, records);
    QStringList got;
    for (const CsvRecord& record : read_csv(csv)) {
        got << QStringLiteral("%1:").arg(record.line) + record.fields.join(QLatin1Char('|'));
    }
    QCOMPARE(got, records);
}

void TestFleet::good_lists_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<bool>("write");
    QTest::addColumn<QStringList>("rows");
    // Empty cells count as left out, so a row with no baud shows "-", and a quoted baud keeps its
    // commas.
    QTest::newRow("serial and ethernet rows, cells left out")
        << QByteArray("name,serial,baud,ethernet,mode,local\n"
                      "Quarlen 4471 Transmitter,/dev/ttyS1,,,,\n"
                      "Quarlen 4471 Transmitter,/dev/ttyS2,\"19200,8,E,1\",,,\n"
                      "Quarlen PE-20 Pager Encoder,,,10.0.0.5:8234,TCP Client,127.0.0.1:9000\n"
                      "Quarlen PE-20 Pager Encoder,,,10.0.0.6:8234,,\n")
        << false
        << QStringList{
               "2 Quarlen 4471 Transmitter serial /dev/ttyS1 baud -",
               "3 Quarlen 4471 Transmitter serial /dev/ttyS2 baud 19200,8,E,1",
               "4 Quarlen PE-20 Pager Encoder ethernet 10.0.0.5:8234 mode TCP Client local 127.0.0.1:9000",
               "5 Quarlen PE-20 Pager Encoder ethernet 10.0.0.6:8234 mode - local -"};
    QTest::newRow("columns in any order, a row spread over two lines")
        << QByteArray(
               "ethernet,set,name\n127.0.0.1:1,\"Identity/Transmitter name=a\nb\",Quarlen 4471 Transmitter\n"
               "127.0.0.1:2,,Quarlen 4471 Transmitter\n")
        << false
        << QStringList{"2 Quarlen 4471 Transmitter ethernet 127.0.0.1:1 mode - local -",
                       "4 Quarlen 4471 Transmitter ethernet 127.0.0.1:2 mode - local -"};
    // Without write, the file and set cells are not checked: a missing file and a malformed edit
    // pass and are dropped from the row.
    QTest::newRow("file and set ignored by a read")
        << QByteArray("name,serial,file,set\nQuarlen 4471 Transmitter,/dev/ttyS1,nosuch.mrc,broken\n")
        << false << QStringList{"2 Quarlen 4471 Transmitter serial /dev/ttyS1 baud -"};
    // With write, file cells resolve beside the list; the set cell splits at ';', empty pieces
    // from ";;" and the end are dropped, and row 4 needs no file since it has an edit.
    QTest::newRow("write: files beside the list, edits split at semicolons")
        << QByteArray("name,serial,file,set\n"
                      "Quarlen 4471 Transmitter,/dev/ttyS1,a.mrc,\n"
                      "Quarlen 4471 Transmitter,/dev/ttyS2,b.mrc,Identity/Transmitter name=A ;  "
                      "Transmitter/Power=5;; \n"
                      "Quarlen 4471 Transmitter,/dev/ttyS3,,Identity/Transmitter name=C\n")
        << true
        << QStringList{
               "2 Quarlen 4471 Transmitter serial /dev/ttyS1 baud - file a.mrc",
               "3 Quarlen 4471 Transmitter serial /dev/ttyS2 baud - file b.mrc set Identity/Transmitter "
               "name=A |Transmitter/Power=5",
               "4 Quarlen 4471 Transmitter serial /dev/ttyS3 baud - set Identity/Transmitter name=C"};
}

void TestFleet::good_lists() {
    QFETCH(QByteArray, csv);
    QFETCH(bool, write);
    QFETCH(QStringList, rows);
    QStringList got;
    try {
        // A FleetListError here means a good list was refused; its text becomes the failure
        // message.
        for (const FleetRow& row : read_fleet_list(csv, rules_for(write))) {
            got << summary(row);
        }
    } catch (const FleetListError& error) {
        QFAIL(qPrintable(error.text()));
    }
    QCOMPARE(got, rows);
}

void TestFleet::malformed_lists_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<bool>("write");
    QTest::addColumn<QString>("error");
    const QByteArray header = "name,serial,baud,ethernet,mode,local\n";
    const QByteArray good = "Quarlen 4471 Transmitter,/dev/ttyS0,,,,\n";
    const auto row = [&](const char* name, const QByteArray& rows, const QString& error, bool write = false) {
        QTest::newRow(name) << header + good + rows << write << error;
    };
    // Blank lines only: no header, reported at row 1.
    QTest::newRow("empty") << QByteArray("\n\n") << false
                           << "row 1: the list is empty; its first row names the columns";
    QTest::newRow("header only") << header << false << "row 2: the list has no devices";
    QTest::newRow("unknown column")
        << QByteArray("name,serial,speed\n") << false
        << "row 1, column 3: unknown column 'speed'; the columns are ['name', 'serial', 'baud', 'ethernet', "
           "'mode', 'local', 'file', 'set']";
    QTest::newRow("column twice") << QByteArray("name,serial,name\n") << false
                                  << "row 1, column 3: column 'name' twice";
    // A missing column is named in place of a column number.
    QTest::newRow("no name column") << QByteArray("serial\n/dev/ttyS0\n") << false
                                    << "row 1, column name: the header lacks this column";
    // Either serial or ethernet satisfies the header; the message names serial.
    QTest::newRow("no link column") << QByteArray("name,file\n") << false
                                    << "row 1, column serial: the header needs a column serial or ethernet";
    row("more cells than the header", "Quarlen 4471 Transmitter,/dev/ttyS1,,,,,extra\n",
        "row 3, column 7: the row has 7 cells, the header 6");
    row("name missing", ",/dev/ttyS1,,,,\n", "row 3, column name: the device name is missing");
    row("unknown device", "Quarlen 9999,/dev/ttyS1,,,,\n",
        "row 3, column name: 'Quarlen 9999' is not a device name of the definitions; they are ['Quarlen "
        "PE-20 "
        "Pager Encoder', 'Quarlen 4471 Transmitter']");
    row("both links", "Quarlen 4471 Transmitter,/dev/ttyS1,,10.0.0.1:1,,\n",
        "row 3, column ethernet: a row has a serial port or an ethernet address, not both");
    row("no link", "Quarlen 4471 Transmitter,,,,,\n",
        "row 3, column serial: a row needs a serial port or an ethernet address");
    row("bad baud", "Quarlen 4471 Transmitter,/dev/ttyS1,\"9600,9,N,1\",,,\n",
        "row 3, column baud: expected a baud setting such as 9600,8,N,1, not '9600,9,N,1'");
    row("baud of a network row", "Quarlen 4471 Transmitter,,9600,10.0.0.1:1,,\n",
        "row 3, column baud: baud applies to serial links only");
    row("mode of a serial row", "Quarlen 4471 Transmitter,/dev/ttyS1,,,TCP Server,\n",
        "row 3, column mode: mode applies to ethernet links only");
    row("host without port", "Quarlen 4471 Transmitter,,,10.0.0.1,,\n",
        "row 3, column ethernet: expected HOST:PORT, not '10.0.0.1'");
    // Port 0 is refused like a missing port.
    row("port 0", "Quarlen 4471 Transmitter,,,10.0.0.1:0,,\n",
        "row 3, column ethernet: expected HOST:PORT, not '10.0.0.1:0'");
    row("unknown mode", "Quarlen 4471 Transmitter,,,10.0.0.1:1,TCP,\n",
        "row 3, column mode: expected \"UDP Client\", \"TCP Client\", \"UDP Server\" or \"TCP Server\", not "
        "'TCP'");
    row("bad local", "Quarlen 4471 Transmitter,,,10.0.0.1:1,,here\n",
        "row 3, column local: expected HOST:PORT, not 'here'");
    // Duplicate links are found across rows: /dev/ttyS0 repeats the good row 2.
    row("same serial port twice", "Quarlen 4471 Transmitter,/dev/ttyS0,,,,\n",
        "row 3, column serial: the same link as row 2");
    row("same address twice",
        "Quarlen 4471 Transmitter,,,10.0.0.1:1,,\nQuarlen PE-20 Pager Encoder,,,10.0.0.1:1,,\n",
        "row 4, column ethernet: the same link as row 3");
    // The open quote swallows the rest of the list, blank line included; the fault is reported
    // where the quote opened.
    row("unterminated quote", "Quarlen 4471 Transmitter,\"/dev/ttyS1,,,,\n\n",
        "row 3, column 2: a quote that is never closed");
    row("quote inside a cell", "Quarlen 4471 Transmitter,/dev/tt\"yS1,,,,\n",
        "row 3, column 2: a quote inside an unquoted cell");
    row("text after a closing quote", "Quarlen 4471 Transmitter,\"/dev/ttyS1\"x,,,,\n",
        "row 3, column 2: text after the closing quote");
    // Write rows use a header with file and set and a good row 2 naming a.mrc, which list_dir
    // creates.
    const QByteArray write_header = "name,serial,file,set\nQuarlen 4471 Transmitter,/dev/ttyS0,a.mrc,\n";
    QTest::newRow("write: no such file") << write_header + "Quarlen 4471 Transmitter,/dev/ttyS1,c.mrc,\n"
                                         << true << "row 3, column file: no such file 'c.mrc'";
    QTest::newRow("write: nothing to write")
        << write_header + "Quarlen 4471 Transmitter,/dev/ttyS1,,\n"
        << true << "row 3, column file: a write needs a file or edits (set)";
    // The message after the column is edit_fault's own text for "oops".
    QTest::newRow("write: a bad edit")
        << write_header + "Quarlen 4471 Transmitter,/dev/ttyS1,,Identity/Name=x;oops\n"
        << true << "row 3, column set: not an edit: oops";
}

void TestFleet::malformed_lists() {
    QFETCH(QByteArray, csv);
    QFETCH(bool, write);
    QFETCH(QString, error);
    // Each list must be refused; its error text is compared in full, row, column and wording.
    try {
        read_fleet_list(csv, rules_for(write));
        QFAIL("the list was taken");
    } catch (const FleetListError& fault) {
        QCOMPARE(fault.text(), error);
    }
}

void TestFleet::file_names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("serial_link");
    QTest::addColumn<QString>("link");
    // Each name joins the device name, serial number and link with '_'; the link part starts with
    // serial or ethernet by the link kind.
    QTest::addColumn<QString>("file");
    QTest::newRow("network") << T4471 << "00123456" << false << "127.0.0.1:8234"
                             << "Quarlen-4471-Transmitter_00123456_ethernet-127.0.0.1-8234.mrc";
    // A path's separators become '-' and its leading one vanishes: "/dev/pts/7" gives
    // "serial-dev-pts-7".
    QTest::newRow("pty") << PE20 << "00000001" << true << "/dev/pts/7"
                         << "Quarlen-PE-20-Pager-Encoder_00000001_serial-dev-pts-7.mrc";
    QTest::newRow("Windows port") << T4471 << "invalid_sn" << true << "COM3"
                                  << "Quarlen-4471-Transmitter_invalid_sn_serial-COM3.mrc";
    // Whatever a device answers as its serial number, the name stays one plain name in the folder.
    QTest::newRow("separators and dots") << "../../etc"
                                         << "../x/..\\y" << true << ".."
                                         << "etc_x-..-y_serial-unnamed.mrc";
    // An empty name and serial each become "unnamed".
    QTest::newRow("empty parts") << ""
                                 << "" << false << "h:1"
                                 << "unnamed_unnamed_ethernet-h-1.mrc";
}

void TestFleet::file_names() {
    QFETCH(QString, name);
    QFETCH(QString, serial);
    QFETCH(bool, serial_link);
    QFETCH(QString, link);
    QFETCH(QString, file);
    FleetLink fleet_link;
    fleet_link.serial = serial_link;
    (serial_link ? fleet_link.port : fleet_link.host) = link;
    const QString got = fleet_file_name(name, serial, fleet_link, QStringLiteral(".mrc"));
    QCOMPARE(got, file);
    // cleanPath leaving "/out/" + name unchanged shows the name has no separator, "." or ".."
    // segment that could move it out of the folder.
    QCOMPARE(QDir::cleanPath(QStringLiteral("/out/") + got), QStringLiteral("/out/") + got);
}

void TestFleet::session_settings_hold_the_row_in_memory() {
    const QString path = scratch_dir() + QStringLiteral("/store.ini");
    QFile::remove(path);
    {
        // Writes three values to a store file; the block ends this Settings before the file is
        // read.
        Settings user(nullptr, application_init_settings(), false, SettingsStore::file(path));
        user.set_setting(QString::fromLatin1(DEVICE_BAUD_KEY), QStringLiteral("19200,8,E,1"));
        user.set_setting(QString::fromLatin1(DEVICE_RESET_AFTER_WRITE_KEY), DeviceReset::NO);
        user.set_setting(QString::fromLatin1(DEVICE_PORT_KEY), QStringLiteral("/dev/stored"));
    }
    QFile stored(path);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    // The store's bytes before the sessions, compared again at the end.
    const QByteArray before = stored.readAll();
    stored.close();

    // Both sessions are built from one snapshot of the store.
    const SettingsSnapshot snapshot = SettingsSnapshot::read(SettingsStore::file(path));
    // Only the port is set; the interface check below expects this row's link to be serial by
    // default.
    FleetRow serial_row;
    serial_row.name = T4471;
    serial_row.link.port = QStringLiteral("/dev/row");
    FleetRow network_row;
    network_row.name = PE20;
    network_row.link.serial = false;
    network_row.link.host = QStringLiteral("10.0.0.9:8234");
    network_row.link.mode = DeviceIpMode::UDPSERVER;
    // A fleet-wide override, expected in each session alongside the store's values.
    const std::vector<LinkOverride> overrides{
        {QString::fromLatin1(DEVICE_CHECK_SN_BEFORE_WRITE_KEY), DeviceYesNo::YES}};
    QStringList memory_paths;
    {
        const std::unique_ptr<Settings> first = session_settings(snapshot, overrides, serial_row);
        const std::unique_ptr<Settings> second = session_settings(snapshot, overrides, network_row);
        const auto get = [](const Settings& settings, const char* key) {
            return settings.get_setting(QString::fromLatin1(key), QStringLiteral("(absent)"));
        };
        // The store's values, the fleet's overrides, then the row's own link.
        QCOMPARE(get(*first, DEVICE_BAUD_KEY), SettingValue("19200,8,E,1"));
        QCOMPARE(get(*first, DEVICE_RESET_AFTER_WRITE_KEY), SettingValue(DeviceReset::NO));
        QCOMPARE(get(*first, DEVICE_CHECK_SN_BEFORE_WRITE_KEY), SettingValue(DeviceYesNo::YES));
        QCOMPARE(get(*first, DEVICE_PORT_KEY), SettingValue("/dev/row"));
        QCOMPARE(get(*first, DEVICE_INTERFACE_KEY), SettingValue(DeviceInterface::SERIAL));
        QCOMPARE(get(*first, DEVICE_NAME_KEY), SettingValue(T4471));
        QCOMPARE(get(*second, DEVICE_INTERFACE_KEY), SettingValue(DeviceInterface::ETHERNET));
        QCOMPARE(get(*second, DEVICE_HOST_KEY), SettingValue("10.0.0.9:8234"));
        QCOMPARE(get(*second, DEVICE_MODE_KEY), SettingValue(DeviceIpMode::UDPSERVER));
        // The network row has no port, so the store's port stays.
        QCOMPARE(get(*second, DEVICE_PORT_KEY), SettingValue("/dev/stored"));
        // What one session stores stays its own, and is held without a file.
        first->set_setting(QString::fromLatin1(FILE_RECENT_DIR), QStringLiteral("/first"));
        // Even after sync, the second session does not see the value the first stored.
        first->sync();
        QCOMPARE(get(*first, FILE_RECENT_DIR), SettingValue("/first"));
        QCOMPARE(get(*second, FILE_RECENT_DIR), SettingValue("(absent)"));
        // Each session's store location, checked once both sessions are gone.
        memory_paths << first->store_location().path() << second->store_location().path();
    }
    QCOMPARE(memory_paths.size(), 2);
    // Two sessions must not share one memory location.
    QVERIFY(memory_paths.at(0) != memory_paths.at(1));
    for (const QString& memory : memory_paths) {
        QVERIFY2(!QFileInfo::exists(memory), qPrintable(memory));
        // Neither the location nor its folder exists on disk once the sessions end.
        QVERIFY2(!QFileInfo::exists(QFileInfo(memory).absolutePath()), qPrintable(memory));
    }
    // The user's store is exactly as it was.
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), before);
    // No lock files are left in the scratch folder.
    QCOMPARE(QDir(scratch_dir()).entryList({QStringLiteral("*.lock")}, QDir::Files), QStringList());
}

QTEST_GUILESS_MAIN(TestFleet)
#include "tst_fleet.moc"
