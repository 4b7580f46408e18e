// The persistent settings: initial keys of a first and a later start, no value against an empty default,
// enum members through the store, stored forms written by hand or by another version, the log lines,
// clearing on request, the window's geometry and state, and two objects on one store.
#include "app/messages.h"
#include "settings/settings.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace mirelo;
using mirelo::test::LogCapture;

// This lets SettingValue be used as a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(mirelo::SettingValue)

namespace mirelo {
// Readable values in failure messages.
char* toString(const SettingValue& value) {
    // QTest calls this to print values in failure messages. Bytes print as hex, text is quoted,
    // and members or no value print their text form, such as "DeviceInterface.ETHERNET" or "None".
    // text is only dereferenced for values that are not bytes.
    const auto text = value.text_form();
    if (value.is_bytes()) {
        return QTest::toString(QStringLiteral("bytes ") + QString::fromLatin1(value.bytes()->toHex()));
    }
    return QTest::toString(value.is_text() ? QStringLiteral("text '") + *text + QLatin1Char('\'') : *text);
}
} // namespace mirelo

namespace {

// Each call raises the counter, giving settings-1.ini, settings-2.ini and so on, so no two stores
// in one run share a file.
int file_counter = 0;

QString fresh_file_path() {
    return QDir(test::scratch_dir()).filePath(QStringLiteral("settings-%1.ini").arg(++file_counter));
}

SettingsStore fresh_file_store() {
    return SettingsStore::file(fresh_file_path());
}

// A copy of a file store's content at a path no settings object has opened yet, so that reading it parses
// what reached the disk rather than what the process keeps in memory.
SettingsStore copy_from_disk(const SettingsStore& store) {
    const QString copy = fresh_file_path();
    // QFile::copy does not overwrite an existing file, so the copy needs a new path. Failing to
    // copy ends the whole run.
    if (!QFile::copy(store.path(), copy)) {
        qFatal("cannot copy %s", qPrintable(store.path()));
    }
    return SettingsStore::file(copy);
}

// Any kind other than "native" gets a new file store.
SettingsStore store_of_kind(const QString& kind) {
    return kind == QLatin1String("native") ? SettingsStore::native() : fresh_file_store();
}

// The messages logged at one level, without the level's name.
QStringList logged(const LogCapture& capture, const QString& level) {
    // A captured message reads "LEVEL:text". For example, "INFO:set_setting: k/v = x" becomes
    // "set_setting: k/v = x" when asking for INFO, and messages of other levels are skipped.
    QStringList out;
    const QString prefix = level + QLatin1Char(':');
    for (const QString& message : capture.messages()) {
        if (message.startsWith(prefix)) {
            out << message.mid(prefix.size());
        }
    }
    return out;
}

// The ten keys application_init_settings creates, in the order their set_setting lines are logged
// on a first run. Comparisons with a store's keys sort both lists first, since the store's own
// order differs.
const QStringList INITIAL_KEYS_IN_ORDER = {
    QStringLiteral("device/name"),
    QStringLiteral("device/host"),
    QStringLiteral("device/port"),
    QStringLiteral("device/baud"),
    QStringLiteral("device/show_virtual_ports"),
    QStringLiteral("device/interface"),
    QStringLiteral("device/local"),
    QStringLiteral("device/mode"),
    QStringLiteral("device/reset_before_read"),
    QStringLiteral("device/reset_after_write"),
};

// Every member of every setting enum.
const QList<SettingValue> ALL_MEMBERS = {
    DeviceInterface::SERIAL, DeviceInterface::ETHERNET, DeviceReset::YES,        DeviceReset::NO,
    DeviceYesNo::YES,        DeviceYesNo::NO,           DeviceIpMode::UDPCLIENT, DeviceIpMode::TCPCLIENT,
    DeviceIpMode::UDPSERVER, DeviceIpMode::TCPSERVER,
};

// A window whose geometry and state are plain byte arrays. The counters show whether load_settings
// restored anything and how many times.
class FakeWindow : public SettingsWindow {
public:
    FakeWindow(const QByteArray& geometry, const QByteArray& state) : geometry(geometry), state(state) {}
    QByteArray current_geometry() const override { return geometry; }
    QByteArray current_state() const override { return state; }
    void restore_geometry(const QByteArray& bytes) override {
        geometry = bytes;
        ++geometry_restores;
    }
    void restore_state(const QByteArray& bytes) override {
        state = bytes;
        ++state_restores;
    }

    QByteArray geometry;
    QByteArray state;
    int geometry_restores = 0;
    int state_restores = 0;
};

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void first_run_creates_initial_keys_data();
    void first_run_creates_initial_keys();
    void no_value_is_not_the_empty_default();
    void second_start_keeps_stored_values_data();
    void second_start_keeps_stored_values();
    void clear_empties_store_and_recreates_initial_keys();

    void enum_members_round_trip_data();
    void enum_members_round_trip();
    void members_of_different_enums_never_compare_equal();
    void value_text_lookup_is_exact_data();
    void value_text_lookup_is_exact();
    void stored_forms_read_back_data();
    void stored_forms_read_back();

    void set_and_get_log_forms_data();
    void set_and_get_log_forms();
    void default_log_forms_data();
    void default_log_forms();

    void window_geometry_and_state_survive_a_restart();
    void first_run_leaves_the_window_as_it_is();
    void stored_non_bytes_leave_the_window_as_it_is();
    void without_window_nothing_is_saved();
    void two_objects_share_one_store();
};

// The standard log levels are registered once, before any case captures messages at a level.
void TestSettings::initTestCase() {
    LogFacility::instance().register_standard_levels();
}

// This runs before every case. It empties the native store under the application's organisation
// and name, so each case that uses it begins as a first run.
void TestSettings::init() {
    // The native store belongs to this test run only (its own configuration folder); empty it so every
    // case starts as a first run.
    QSettings native(QSettings::NativeFormat, QSettings::UserScope, QString::fromUtf8(APP_ORGANIZATION_NAME),
                     QString::fromUtf8(APP_NAME));
    native.clear();
    // The sync makes the emptied store reach the disk before the case opens its own Settings on
    // it.
    native.sync();
}

void TestSettings::first_run_creates_initial_keys_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("native store") << QStringLiteral("native");
    QTest::newRow("settings file") << QStringLiteral("file");
}

void TestSettings::first_run_creates_initial_keys() {
    QFETCH(QString, kind);
    // Capturing from INFO keeps out the DEBUG lines of reads.
    LogCapture capture(LOG_INFO);
    const SettingsStore store = store_of_kind(kind);
    // No window, the application's table of initial keys, no clearing, and the store of this row.
    Settings settings(nullptr, application_init_settings(), false, store);

    // Members and no value always log as <binary_data>, so only the plain texts (host, baud,
    // local) show their values. The lines follow the table's order.
    const QStringList expected_log = {
        QStringLiteral("set_setting: device/name = <binary_data>"),
        QStringLiteral("set_setting: device/host = 192.168.0.7:8234"),
        QStringLiteral("set_setting: device/port = <binary_data>"),
        QStringLiteral("set_setting: device/baud = 9600,8,N,1"),
        QStringLiteral("set_setting: device/show_virtual_ports = <binary_data>"),
        QStringLiteral("set_setting: device/interface = <binary_data>"),
        QStringLiteral("set_setting: device/local = localhost:8235"),
        QStringLiteral("set_setting: device/mode = <binary_data>"),
        QStringLiteral("set_setting: device/reset_before_read = <binary_data>"),
        QStringLiteral("set_setting: device/reset_after_write = <binary_data>"),
    };
    QCOMPARE(logged(capture, QStringLiteral("INFO")), expected_log);

    const QList<QPair<QString, SettingValue>> expected_values = {
        {QStringLiteral("device/name"), NoValue{}},
        {QStringLiteral("device/host"), QStringLiteral("192.168.0.7:8234")},
        {QStringLiteral("device/port"), NoValue{}},
        {QStringLiteral("device/baud"), QStringLiteral("9600,8,N,1")},
        {QStringLiteral("device/show_virtual_ports"), DeviceYesNo::NO},
        {QStringLiteral("device/interface"), DeviceInterface::SERIAL},
        {QStringLiteral("device/local"), QStringLiteral("localhost:8235")},
        {QStringLiteral("device/mode"), DeviceIpMode::TCPSERVER},
        {QStringLiteral("device/reset_before_read"), DeviceReset::NO},
        {QStringLiteral("device/reset_after_write"), DeviceReset::YES},
    };
    for (const auto& [key, value] : expected_values) {
        // On a first run each key reads back as its table default. name and port hold no value,
        // not empty text.
        QCOMPARE(settings.get_setting(key), value);
    }
    // Keys outside the initial table are not created on a first run.
    for (const char* absent :
         {DEVICE_CHECK_SN_BEFORE_WRITE_KEY, WINDOW_GEOMETRY_KEY, WINDOW_STATE_KEY, FILE_RECENT_DIR}) {
        QVERIFY2(!settings.contains(QString::fromUtf8(absent)), absent);
    }

    // The values are in the store itself, under the application's names for the native store.
    settings.sync();
    std::unique_ptr<QSettings> raw =
        kind == QLatin1String("native")
            ? std::make_unique<QSettings>(QString::fromUtf8(APP_ORGANIZATION_NAME),
                                          QString::fromUtf8(APP_NAME))
            : std::make_unique<QSettings>(store.path(), QSettings::IniFormat);
    // allKeys returns keys in the store's own order, so both sides are sorted before comparing.
    QStringList keys = raw->allKeys();
    keys.sort();
    QStringList expected_keys = INITIAL_KEYS_IN_ORDER;
    expected_keys.sort();
    QCOMPARE(keys, expected_keys);
    QCOMPARE(raw->value(QStringLiteral("device/host")).toString(), QStringLiteral("192.168.0.7:8234"));
}

void TestSettings::no_value_is_not_the_empty_default() {
    const SettingsStore store = fresh_file_store();
    {
        Settings settings(nullptr, application_init_settings(), false, store);
        LogCapture capture(LOG_DEBUG);
        // A stored no value reads back as no value, which is not equal to empty text.
        const SettingValue name = settings.get_setting(DEVICE_NAME_KEY);
        QVERIFY(name.is_none());
        QVERIFY(name != SettingValue(QString()));
        // This key is not stored, so the read falls back to empty text. It logs at INFO with
        // "(default)", while the stored no value above logs at DEBUG as "None".
        const SettingValue check = settings.get_setting(DEVICE_CHECK_SN_BEFORE_WRITE_KEY);
        QCOMPARE(check, SettingValue(QString()));
        QVERIFY(check != DeviceYesNo::YES);
        QCOMPARE(logged(capture, QStringLiteral("DEBUG")),
                 QStringList{QStringLiteral("get_setting: device/name = None")});
        QCOMPARE(logged(capture, QStringLiteral("INFO")),
                 QStringList{QStringLiteral("get_setting: device/check_sn_before_write =  (default)")});

        // Empty text stored is empty text, not no value.
        settings.set_setting(FILE_RECENT_DIR);
        QCOMPARE(settings.get_setting(FILE_RECENT_DIR, QStringLiteral("elsewhere")), SettingValue(QString()));
        settings.sync();
    }
    // The empty table means reading the copy creates nothing. Each read therefore shows what was
    // written to disk.
    Settings reread(nullptr, {}, false, copy_from_disk(store));
    // A stored no value survives the disk and wins over the fallback.
    QVERIFY(reread.get_setting(DEVICE_NAME_KEY, QStringLiteral("fallback")).is_none());
    QVERIFY(reread.get_setting(DEVICE_PORT_KEY, QStringLiteral("fallback")).is_none());
    QCOMPARE(reread.get_setting(FILE_RECENT_DIR, QStringLiteral("elsewhere")), SettingValue(QString()));
    // A key never stored gives the fallback as asked: NO here, not the table's empty text.
    QCOMPARE(reread.get_setting(DEVICE_CHECK_SN_BEFORE_WRITE_KEY, DeviceYesNo::NO),
             SettingValue(DeviceYesNo::NO));
}

void TestSettings::second_start_keeps_stored_values_data() {
    // This uses the same two rows, native store and settings file.
    first_run_creates_initial_keys_data();
}

void TestSettings::second_start_keeps_stored_values() {
    QFETCH(QString, kind);
    const SettingsStore store = store_of_kind(kind);
    {
        // The first object goes out of scope before the second opens, so only what it left in the
        // store carries over.
        Settings first(nullptr, application_init_settings(), false, store);
        first.set_setting(DEVICE_HOST_KEY, QStringLiteral("10.1.2.3:4000"));
        first.set_setting(DEVICE_INTERFACE_KEY, DeviceInterface::ETHERNET);
        first.set_setting(DEVICE_NAME_KEY, QStringLiteral("Pager Encoder"));
    }
    LogCapture capture(LOG_INFO);
    // On a later start, every initial key that exists is logged as such and kept. Nothing is set.
    Settings second(nullptr, application_init_settings(), false, store);

    QStringList expected_log;
    for (const QString& key : INITIAL_KEYS_IN_ORDER) {
        expected_log << QStringLiteral("init_settings: key %1 exists").arg(key);
    }
    QCOMPARE(logged(capture, QStringLiteral("INFO")), expected_log);
    QCOMPARE(second.get_setting(DEVICE_HOST_KEY), SettingValue(QStringLiteral("10.1.2.3:4000")));
    QCOMPARE(second.get_setting(DEVICE_INTERFACE_KEY), SettingValue(DeviceInterface::ETHERNET));
    QCOMPARE(second.get_setting(DEVICE_NAME_KEY), SettingValue(QStringLiteral("Pager Encoder")));
    // port was never set, so it keeps the no value from the first start.
    QCOMPARE(second.get_setting(DEVICE_PORT_KEY), SettingValue(NoValue{}));
}

void TestSettings::clear_empties_store_and_recreates_initial_keys() {
    const SettingsStore store = fresh_file_store();
    {
        Settings first(nullptr, application_init_settings(), false, store);
        first.set_setting(DEVICE_HOST_KEY, QStringLiteral("10.1.2.3:4000"));
        first.set_setting(DEVICE_RESET_AFTER_WRITE_KEY, DeviceReset::NO);
        first.set_setting(DEVICE_CHECK_SN_BEFORE_WRITE_KEY, DeviceYesNo::YES);
        first.set_setting(WINDOW_GEOMETRY_KEY, QByteArray("\x01\x02", 2));
        first.set_setting(WINDOW_STATE_KEY, QByteArray("\x03", 1));
        first.set_setting(FILE_RECENT_DIR, QStringLiteral("/data/pagers"));
        // A key outside the initial table, which the clearing must remove too.
        first.set_setting(QStringLiteral("other/leftover"), QStringLiteral("x"));
    }
    LogCapture capture(LOG_INFO);
    // The third argument, true, clears the store before the initial keys are created again.
    Settings cleared(nullptr, application_init_settings(), true, store);

    const QStringList log = logged(capture, QStringLiteral("INFO"));
    // Eleven lines: one "cleared settings" and ten set_setting lines, one for each initial key.
    QCOMPARE(log.size(), 11);
    QCOMPARE(log.front(), QStringLiteral("Settings: cleared settings"));
    for (const QString& line : log.mid(1)) {
        QVERIFY2(line.startsWith(QLatin1String("set_setting: ")), qPrintable(line));
    }
    // The cleared keys read back as their table defaults: the host default, and YES for reset
    // after write.
    QCOMPARE(cleared.get_setting(DEVICE_HOST_KEY), SettingValue(DEVICE_HOST_DEFAULT));
    QCOMPARE(cleared.get_setting(DEVICE_RESET_AFTER_WRITE_KEY), SettingValue(DeviceReset::YES));

    cleared.sync();
    // After the clearing, only the ten initial keys remain in the file. Geometry, state, recent
    // folder, check-before-write and other/leftover are all gone.
    QSettings raw(store.path(), QSettings::IniFormat);
    QStringList keys = raw.allKeys();
    keys.sort();
    QStringList expected_keys = INITIAL_KEYS_IN_ORDER;
    expected_keys.sort();
    QCOMPARE(keys, expected_keys);
}

void TestSettings::enum_members_round_trip_data() {
    QTest::addColumn<SettingValue>("value");
    QTest::addColumn<QString>("enum_text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");

    struct Row {
        SettingValue value;
        const char* enum_text;
        const char* name;
        const char* text;
        int position;
    };
    // position is the member's index in enum_members of its enum, for example 3 for TCPSERVER.
    const Row rows[] = {
        {DeviceInterface::SERIAL, "DeviceInterface", "SERIAL", "Serial", 0},
        {DeviceInterface::ETHERNET, "DeviceInterface", "ETHERNET", "Ethernet", 1},
        {DeviceReset::YES, "DeviceReset", "YES", "Yes", 0},
        {DeviceReset::NO, "DeviceReset", "NO", "No", 1},
        {DeviceYesNo::YES, "DeviceYesNo", "YES", "Yes", 0},
        {DeviceYesNo::NO, "DeviceYesNo", "NO", "No", 1},
        {DeviceIpMode::UDPCLIENT, "DeviceIpMode", "UDPCLIENT", "UDP Client", 0},
        {DeviceIpMode::TCPCLIENT, "DeviceIpMode", "TCPCLIENT", "TCP Client", 1},
        {DeviceIpMode::UDPSERVER, "DeviceIpMode", "UDPSERVER", "UDP Server", 2},
        {DeviceIpMode::TCPSERVER, "DeviceIpMode", "TCPSERVER", "TCP Server", 3},
    };
    for (const Row& row : rows) {
        // Each row is named like "DeviceInterface.SERIAL".
        QTest::addRow("%s.%s", row.enum_text, row.name)
            << row.value << QString::fromLatin1(row.enum_text) << QString::fromLatin1(row.name)
            << QString::fromLatin1(row.text) << row.position;
    }
}

void TestSettings::enum_members_round_trip() {
    QFETCH(SettingValue, value);
    QFETCH(QString, enum_text);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(int, position);

    // The member's texts, and its place among the radio buttons.
    std::visit(
        [&](auto member) {
            using T = decltype(member);
            // Only enum alternatives of the variant are checked. Text, bytes or no value fail the
            // row.
            if constexpr (std::is_enum_v<T>) {
                QCOMPARE(enum_name<T>(), enum_text);
                QCOMPARE(member_name(member), name);
                QCOMPARE(value_text(member), text);
                QCOMPARE(member_from_name<T>(name), std::optional<T>(member));
                QCOMPARE(member_from_value_text<T>(text), std::optional<T>(member));
                const std::vector<T> members = enum_members<T>();
                // The bound is checked first, so a position outside the list fails the row instead
                // of reading past it.
                QVERIFY(position < int(members.size()));
                QCOMPARE(members[size_t(position)], member);
            } else {
                QFAIL("not an enum member");
            }
        },
        value.variant());
    // A QCOMPARE failure returns only from the lambda, so the failure is checked here to stop the
    // case.
    if (QTest::currentTestFailed()) {
        return;
    }
    // A member's text form is the enum name and the member name joined by a dot, such as
    // "DeviceReset.NO".
    QCOMPARE(*value.text_form(), enum_text + QLatin1Char('.') + name);

    // Through the store and the disk, under a key that holds another enum's member by default.
    const SettingsStore store = fresh_file_store();
    {
        // An empty table, so the store holds only the member written here, whatever enum it
        // belongs to.
        Settings writer(nullptr, {}, false, store);
        writer.set_setting(DEVICE_CHECK_SN_BEFORE_WRITE_KEY, value);
        QCOMPARE(writer.get_setting(DEVICE_CHECK_SN_BEFORE_WRITE_KEY), value);
        writer.sync();
    }
    Settings reader(nullptr, {}, false, copy_from_disk(store));
    // "unread" would only come back if the stored member could not be read.
    const SettingValue back = reader.get_setting(DEVICE_CHECK_SN_BEFORE_WRITE_KEY, QStringLiteral("unread"));
    QCOMPARE(back, value);
}

void TestSettings::members_of_different_enums_never_compare_equal() {
    const SettingsStore store = fresh_file_store();
    QList<SettingValue> reread;
    {
        Settings writer(nullptr, {}, false, store);
        for (int i = 0; i < ALL_MEMBERS.size(); ++i) {
            // Each member is stored under its own index, from members/0 to members/9.
            writer.set_setting(QStringLiteral("members/%1").arg(i), ALL_MEMBERS[i]);
        }
        writer.sync();
    }
    Settings reader(nullptr, {}, false, copy_from_disk(store));
    for (int i = 0; i < ALL_MEMBERS.size(); ++i) {
        reread << reader.get_setting(QStringLiteral("members/%1").arg(i));
    }
    for (int i = 0; i < ALL_MEMBERS.size(); ++i) {
        for (int j = 0; j < ALL_MEMBERS.size(); ++j) {
            // Equality holds only at equal indexes, for the members in memory and for the ones
            // read from disk. For example, DeviceReset::YES and DeviceYesNo::YES share the name
            // YES but never compare equal.
            QCOMPARE(ALL_MEMBERS[i] == ALL_MEMBERS[j], i == j);
            QCOMPARE(reread[i] == ALL_MEMBERS[j], i == j);
        }
        // Neither the value text nor the name is the member.
        const QString text = *ALL_MEMBERS[i].text_form();
        // "DeviceReset.YES" gives "YES": plain text with the member's name is not the member.
        QVERIFY(ALL_MEMBERS[i] != SettingValue(text.mid(text.indexOf(QLatin1Char('.')) + 1)));
    }
    QVERIFY(SettingValue(DeviceReset::YES) != DeviceYesNo::YES);
    QVERIFY(SettingValue(QStringLiteral("Yes")) != DeviceYesNo::YES);
    // A reader that expects a DeviceYesNo member sees none in a DeviceReset member.
    QVERIFY(!SettingValue(DeviceReset::YES).member<DeviceYesNo>());
    QCOMPARE(SettingValue(DeviceReset::YES).member<DeviceReset>(),
             std::optional<DeviceReset>(DeviceReset::YES));
}

void TestSettings::value_text_lookup_is_exact_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("is_interface");
    QTest::newRow("exact") << QStringLiteral("Ethernet") << true;
    QTest::newRow("lower case") << QStringLiteral("ethernet") << false;
    QTest::newRow("trailing space") << QStringLiteral("Ethernet ") << false;
    QTest::newRow("member name") << QStringLiteral("ETHERNET") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestSettings::value_text_lookup_is_exact() {
    QFETCH(QString, text);
    QFETCH(bool, is_interface);
    // Only the exact value text "Ethernet" finds a member. Case, trailing spaces, the member's
    // name and empty text find none.
    QCOMPARE(member_from_value_text<DeviceInterface>(text).has_value(), is_interface);
    // None of these texts names a DeviceIpMode member.
    QVERIFY(!member_from_value_text<DeviceIpMode>(text));
}

void TestSettings::stored_forms_read_back_data() {
    // A settings file as another program version, or a person, may leave it: the raw line under [device],
    // the default asked with, and what the read must yield.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<SettingValue>("fallback");
    QTest::addColumn<SettingValue>("expected");

    const SettingValue fallback = DeviceInterface::ETHERNET;
    // In the INI format an unquoted comma list reads as a list of strings. The three items
    // "mirelo", the enum and the member form the stored mark of a member.
    QTest::newRow("member") << QByteArray("value=mirelo, DeviceInterface, SERIAL") << fallback
                            << SettingValue(DeviceInterface::SERIAL);
    QTest::newRow("no value") << QByteArray("value=mirelo, NoValue") << fallback << SettingValue(NoValue{});
    // The quotes keep the commas inside one text.
    QTest::newRow("quoted text with commas")
        << QByteArray("value=\"9600,8,N,1\"") << fallback << SettingValue(QStringLiteral("9600,8,N,1"));
    // In the INI format a leading "@@" stands for a single "@".
    QTest::newRow("escaped at sign") << QByteArray("value=@@home") << fallback
                                     << SettingValue(QStringLiteral("@home"));
    QTest::newRow("empty text") << QByteArray("value=") << fallback << SettingValue(QString());
    // The ByteArray form with an escaped zero reads as the four bytes a, b, zero and c.
    QTest::newRow("byte array") << QByteArray("value=@ByteArray(ab\\0c)") << fallback
                                << SettingValue(QByteArray("ab\0c", 4));

    // A member mark whose enum or member is unknown, whose member belongs to another enum, or
    // whose item count is not three yields the fallback.
    QTest::newRow("unknown member") << QByteArray("value=mirelo, DeviceInterface, FIBRE") << fallback
                                    << fallback;
    QTest::newRow("unknown enum") << QByteArray("value=mirelo, DeviceColour, RED") << fallback << fallback;
    QTest::newRow("member of another enum's name")
        << QByteArray("value=mirelo, DeviceReset, ETHERNET") << fallback << fallback;
    QTest::newRow("marker without member")
        << QByteArray("value=mirelo, DeviceInterface") << fallback << fallback;
    QTest::newRow("marker with extra field")
        << QByteArray("value=mirelo, DeviceInterface, SERIAL, 2") << fallback << fallback;
    // A plain list without the mark is not text either, so the fallback text comes back.
    QTest::newRow("unquoted list") << QByteArray("value=9600,8,N,1")
                                   << SettingValue(QStringLiteral("fallback"))
                                   << SettingValue(QStringLiteral("fallback"));
    // Other typed forms of the INI format are not setting values, so the read yields the fallback.
    QTest::newRow("invalid") << QByteArray("value=@Invalid()") << fallback << fallback;
    QTest::newRow("point") << QByteArray("value=@Point(1 2)") << fallback << fallback;
    QTest::newRow("size") << QByteArray("value=@Size(3 4)") << SettingValue(DeviceIpMode::UDPSERVER)
                          << SettingValue(DeviceIpMode::UDPSERVER);
}

void TestSettings::stored_forms_read_back() {
    QFETCH(QByteArray, line);
    QFETCH(SettingValue, fallback);
    QFETCH(SettingValue, expected);

    const QString path = fresh_file_path();
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is written by hand before any Settings opens it, so the line is parsed exactly as
    // written.
    file.write("[device]\n" + line + "\n");
    file.close();

    Settings settings(nullptr, {}, false, SettingsStore::file(path));
    // The key counts as present even in the rows where its value cannot be used.
    QVERIFY(settings.contains(QStringLiteral("device/value")));
    QCOMPARE(settings.get_setting(QStringLiteral("device/value"), fallback), expected);
}

void TestSettings::set_and_get_log_forms_data() {
    QTest::addColumn<SettingValue>("value");
    QTest::addColumn<QString>("set_line");
    QTest::addColumn<QString>("get_line");

    // set_setting logs at INFO, and any value other than printable ASCII text shows as
    // <binary_data>. get_setting logs at DEBUG, where members and no value show their text form.
    const QString binary_set = QStringLiteral("set_setting: k/v = <binary_data>");
    const QString binary_get = QStringLiteral("get_setting: k/v = <binary_data>");
    QTest::newRow("text") << SettingValue(QStringLiteral("9600,8,N,1"))
                          << QStringLiteral("set_setting: k/v = 9600,8,N,1")
                          << QStringLiteral("get_setting: k/v = 9600,8,N,1");
    QTest::newRow("punctuation and braces")
        << SettingValue(QStringLiteral("a{}b~!")) << QStringLiteral("set_setting: k/v = a{}b~!")
        << QStringLiteral("get_setting: k/v = a{}b~!");
    // Tabs, line ends and form feeds still count as text that can be shown.
    QTest::newRow("white space") << SettingValue(QStringLiteral("a b\tc\r\n\v\f"))
                                 << QStringLiteral("set_setting: k/v = a b\tc\r\n\v\f")
                                 << QStringLiteral("get_setting: k/v = a b\tc\r\n\v\f");
    QTest::newRow("empty text") << SettingValue(QString()) << QStringLiteral("set_setting: k/v = ")
                                << QStringLiteral("get_setting: k/v = ");
    QTest::newRow("control character") << SettingValue(QStringLiteral("a\x01")) << binary_set << binary_get;
    QTest::newRow("not ASCII") << SettingValue(QStringLiteral("COM\u00e9")) << binary_set << binary_get;
    QTest::newRow("interface member") << SettingValue(DeviceInterface::ETHERNET) << binary_set
                                      << QStringLiteral("get_setting: k/v = DeviceInterface.ETHERNET");
    QTest::newRow("yes/no member") << SettingValue(DeviceYesNo::YES) << binary_set
                                   << QStringLiteral("get_setting: k/v = DeviceYesNo.YES");
    QTest::newRow("no value") << SettingValue(NoValue{}) << binary_set
                              << QStringLiteral("get_setting: k/v = None");
    QTest::newRow("printable bytes") << SettingValue(QByteArray("abc")) << binary_set << binary_get;
}

void TestSettings::set_and_get_log_forms() {
    QFETCH(SettingValue, value);
    QFETCH(QString, set_line);
    QFETCH(QString, get_line);

    Settings settings(nullptr, {}, false, fresh_file_store());
    // DEBUG is captured too, to show that a set writes nothing at DEBUG and a get writes nothing
    // at INFO.
    LogCapture capture(LOG_DEBUG);
    settings.set_setting(QStringLiteral("k/v"), value);
    QCOMPARE(logged(capture, QStringLiteral("INFO")), QStringList{set_line});
    QCOMPARE(logged(capture, QStringLiteral("DEBUG")), QStringList());
    capture.clear();
    // The stored value comes back, not the fallback "unused".
    QCOMPARE(settings.get_setting(QStringLiteral("k/v"), QStringLiteral("unused")), value);
    QCOMPARE(logged(capture, QStringLiteral("DEBUG")), QStringList{get_line});
    QCOMPARE(logged(capture, QStringLiteral("INFO")), QStringList());
}

void TestSettings::default_log_forms_data() {
    QTest::addColumn<SettingValue>("fallback");
    QTest::addColumn<QString>("line");
    // A read that falls back logs at INFO with "(default)", in the same forms as a set.
    QTest::newRow("text") << SettingValue(QStringLiteral("/home/user"))
                          << QStringLiteral("get_setting: file/recent_dir = /home/user (default)");
    QTest::newRow("member") << SettingValue(DeviceYesNo::NO)
                            << QStringLiteral("get_setting: file/recent_dir = DeviceYesNo.NO (default)");
    QTest::newRow("bytes") << SettingValue(QByteArray("geometry"))
                           << QStringLiteral("get_setting: file/recent_dir = <binary_data> (default)");
    QTest::newRow("control character")
        << SettingValue(QStringLiteral("\x1b[0m"))
        << QStringLiteral("get_setting: file/recent_dir = <binary_data> (default)");
}

void TestSettings::default_log_forms() {
    QFETCH(SettingValue, fallback);
    QFETCH(QString, line);
    Settings settings(nullptr, {}, false, fresh_file_store());
    LogCapture capture(LOG_DEBUG);
    QCOMPARE(settings.get_setting(FILE_RECENT_DIR, fallback), fallback);
    // The line is the only message, even with DEBUG captured.
    QCOMPARE(capture.messages(), QStringList{QStringLiteral("INFO:") + line});
}

void TestSettings::window_geometry_and_state_survive_a_restart() {
    // The geometry contains the text of the INI byte-array form and the state contains zero bytes.
    // Both must come back byte for byte.
    const QByteArray geometry("\x01\xd9\xd0\xcb\x00\x03@ByteArray(", 17);
    const QByteArray state("\x00\x00\x00\xff\x00\x00\x00\x00\xfd", 9);
    const SettingsStore store = fresh_file_store();
    FakeWindow closing(geometry, state);
    Settings settings(&closing, application_init_settings(), false, store);
    // save_settings stores the window's current geometry and state and flushes them to disk.
    settings.save_settings();

    // What reached the disk when the window closed, without waiting for the settings to end.
    FakeWindow opening("new geometry", "new state");
    // A copy of the disk file shows what the save wrote, with the first object still alive.
    Settings restarted(&opening, application_init_settings(), false, copy_from_disk(store));
    restarted.load_settings();
    // Each one is restored exactly once, with the saved bytes.
    QCOMPARE(opening.geometry_restores, 1);
    QCOMPARE(opening.state_restores, 1);
    QCOMPARE(opening.geometry, geometry);
    QCOMPARE(opening.state, state);
}

void TestSettings::first_run_leaves_the_window_as_it_is() {
    FakeWindow window("own geometry", "own state");
    Settings settings(&window, application_init_settings(), false, fresh_file_store());
    LogCapture capture(LOG_INFO);
    // Nothing is stored yet, so both reads fall back and are logged. The window keeps its own
    // geometry and state.
    settings.load_settings();
    QCOMPARE(window.geometry, QByteArray("own geometry"));
    QCOMPARE(window.state, QByteArray("own state"));
    QCOMPARE(logged(capture, QStringLiteral("INFO")),
             (QStringList{QStringLiteral("get_setting: window/geometry = <binary_data> (default)"),
                          QStringLiteral("get_setting: window/state = <binary_data> (default)")}));
    // The fallback read stores nothing under the geometry key.
    QVERIFY(!settings.contains(WINDOW_GEOMETRY_KEY));
}

void TestSettings::stored_non_bytes_leave_the_window_as_it_is() {
    FakeWindow window("own geometry", "own state");
    Settings settings(&window, {}, false, fresh_file_store());
    // Text and no value are not bytes, so load_settings restores neither. Both counters stay at
    // zero.
    settings.set_setting(WINDOW_GEOMETRY_KEY, QStringLiteral("not a geometry"));
    settings.set_setting(WINDOW_STATE_KEY, NoValue{});
    settings.load_settings();
    QCOMPARE(window.geometry_restores, 0);
    QCOMPARE(window.state_restores, 0);
    QCOMPARE(window.geometry, QByteArray("own geometry"));
}

void TestSettings::without_window_nothing_is_saved() {
    const SettingsStore store = fresh_file_store();
    Settings settings(nullptr, application_init_settings(), false, store);
    // Without a window, save and load leave geometry and state unstored.
    settings.save_settings();
    settings.load_settings();
    QVERIFY(!settings.contains(WINDOW_GEOMETRY_KEY));
    QVERIFY(!settings.contains(WINDOW_STATE_KEY));
    // The flush still happened.
    Settings reread(nullptr, {}, false, copy_from_disk(store));
    // The copy holds the table's TCPSERVER default, so the save still wrote the store to disk.
    QCOMPARE(reread.get_setting(DEVICE_MODE_KEY), SettingValue(DeviceIpMode::TCPSERVER));
}

void TestSettings::two_objects_share_one_store() {
    Settings main_settings(nullptr, application_init_settings(), false, fresh_file_store());
    LogCapture capture(LOG_INFO);
    // An empty table creates no keys and logs nothing. store_location gives the same store as the
    // main object.
    Settings dialog(nullptr, {}, false, main_settings.store_location());
    QCOMPARE(capture.messages(), QStringList()); // no table: creates and reports nothing

    // Writes through either object are read at once by the other, with no sync in between.
    dialog.set_setting(DEVICE_INTERFACE_KEY, DeviceInterface::ETHERNET);
    dialog.set_setting(DEVICE_CHECK_SN_BEFORE_WRITE_KEY, DeviceYesNo::YES);
    QCOMPARE(main_settings.get_setting(DEVICE_INTERFACE_KEY), SettingValue(DeviceInterface::ETHERNET));
    QCOMPARE(main_settings.get_setting(DEVICE_CHECK_SN_BEFORE_WRITE_KEY), SettingValue(DeviceYesNo::YES));
    main_settings.set_setting(DEVICE_BAUD_KEY, QStringLiteral("19200,7,E,2"));
    QCOMPARE(dialog.get_setting(DEVICE_BAUD_KEY), SettingValue(QStringLiteral("19200,7,E,2")));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
