// The stored gateway login: created with its initial value on first use, changed and read back through
// the settings store, refused when it does not fit a request, and never written to the log or into an
// error report in clear.
#include "app/errors.h"
#include "app/exception_report.h"
#include "korringui/gateway_login.h"
#include "settings/settings.h"
#include "support/test_support.h"

#include <QSettings>
#include <QtTest>

using namespace mirelo;
using namespace mirelo::korringui;
using namespace mirelo::test;

namespace {

// Both strings are 6 bytes in UTF-8, which is exactly the limit in the refusal messages. They are
// distinctive enough that any copy of them in a log line or report is found by a plain substring
// search.
const QString SECRET_NAME = QStringLiteral("Qx9usr");
const QString SECRET_PASSWORD = QStringLiteral("Zq7!w");

// Each call returns a new name in the scratch directory (login-1.ini, login-2.ini, …). The
// function-local static counter lives for the whole run, so no two tests share a store.
QString settings_file() {
    static int count = 0;
    return scratch_dir() + QStringLiteral("/login-%1.ini").arg(++count);
}

// Fails on the first line containing any of the secrets and names that line. The failure message
// shows only the offending line, never the secret list itself.
void verify_nothing_in_clear(const QStringList& lines, const QStringList& secrets) {
    for (const QString& secret : secrets) {
        for (const QString& line : lines) {
            QVERIFY2(!line.contains(secret), qPrintable(QStringLiteral("in clear: ") + line));
        }
    }
}

} // namespace

class TestGatewayLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void first_use_creates_the_initial_login();
    void stored_login_reads_back_and_is_never_logged();
    void login_that_does_not_fit_is_refused_data();
    void login_that_does_not_fit_is_refused();
    void stored_non_text_counts_as_initial();
};

// With an empty settings file, loading returns "gamut" for both fields and also writes them to the
// store. The write is checked by reading the file through a separate QSettings. Both writes must
// be logged with <secret> in place of the value.
void TestGatewayLogin::first_use_creates_the_initial_login() {
    const QString path = settings_file();
    const LogCapture log(LOG_DEBUG);
    Settings settings(nullptr, {}, false, SettingsStore::file(path));

    const GatewayLogin login = load_gateway_login(settings);

    QCOMPARE(login.username, QStringLiteral("gamut"));
    QCOMPARE(login.password, QStringLiteral("gamut"));
    // Without the flush, the independent QSettings reader below could see a file that does not yet
    // hold the password.
    settings.sync();
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(DISCOVERY_PASSWORD_KEY).toString(),
             QStringLiteral("gamut"));
    QVERIFY(log.messages().contains(QStringLiteral("INFO:set_setting: discovery/username = <secret>")));
    QVERIFY(log.messages().contains(QStringLiteral("INFO:set_setting: discovery/password = <secret>")));
    verify_nothing_in_clear(log.lines(), {QStringLiteral("gamut")});
}

// The first Settings object is destroyed at the end of the block before the second one opens the
// same file. The login therefore reaches the reader through the file, not through shared memory.
void TestGatewayLogin::stored_login_reads_back_and_is_never_logged() {
    const QString path = settings_file();
    const LogCapture log(LOG_DEBUG);
    {
        Settings settings(nullptr, {}, false, SettingsStore::file(path));
        store_gateway_login(settings, GatewayLogin{SECRET_NAME, SECRET_PASSWORD});
    }
    Settings reopened(nullptr, {}, false, SettingsStore::file(path));
    const GatewayLogin login = load_gateway_login(reopened);

    QCOMPARE(login.username, SECRET_NAME);
    QCOMPARE(login.password, SECRET_PASSWORD);
    QVERIFY(log.messages().contains(QStringLiteral("DEBUG:get_setting: discovery/password = <secret>")));
    // Shows that loading found the stored key, so it did not overwrite it with the initial value.
    QVERIFY(log.messages().contains(QStringLiteral("INFO:init_settings: key discovery/password exists")));
    verify_nothing_in_clear(log.lines(), {SECRET_NAME, SECRET_PASSWORD});
}

void TestGatewayLogin::login_that_does_not_fit_is_refused_data() {
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    // "Qx9usrX" is 7 ASCII bytes. The password row is six characters, but é takes two bytes in
    // UTF-8, giving 7 bytes. This shows the limit counts bytes, not characters.
    QTest::newRow("user name of 7 bytes") << "Qx9usrX" << SECRET_PASSWORD << "user name longer than 6 bytes";
    QTest::newRow("password of 7 UTF-8 bytes")
        << SECRET_NAME << QStringLiteral("Zq7!w\u00e9") << "password longer than 6 bytes";
}

void TestGatewayLogin::login_that_does_not_fit_is_refused() {
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, message);
    const LogCapture log(LOG_DEBUG);
    Settings settings(nullptr, {}, false, SettingsStore::file(settings_file()));
    // Loading first guarantees a stored login exists, so the comparison after the refusal proves
    // the store was left untouched.
    const GatewayLogin before = load_gateway_login(settings);
    try {
        store_gateway_login(settings, GatewayLogin{username, password});
        QFAIL("the login was stored");
    } catch (const ValueError& error) {
        QCOMPARE(error.message(), message);
        // What the exception log would hold if the error escaped.
        const QString report = compose_exception_report(describe_error(std::current_exception()),
                                                        QDateTime::currentDateTime(), "1", "hash");
        // The report is built inside the catch, where std::current_exception still refers to the
        // ValueError. It must contain neither the refused name nor the refused password.
        verify_nothing_in_clear(QStringList{report}, {username, password});
    }
    const GatewayLogin after = load_gateway_login(settings);
    QCOMPARE(after.username, before.username);
    QCOMPARE(after.password, before.password);
    verify_nothing_in_clear(log.lines(), {username, password});
}

// A user name stored as a DeviceYesNo value rather than text is read as the initial "gamut". The
// text password beside it is still returned, so each field falls back independently.
void TestGatewayLogin::stored_non_text_counts_as_initial() {
    Settings settings(nullptr, {}, false, SettingsStore::file(settings_file()));
    settings.set_setting(DISCOVERY_USERNAME_KEY, DeviceYesNo::YES);
    settings.set_setting(DISCOVERY_PASSWORD_KEY, SECRET_PASSWORD);
    const GatewayLogin login = load_gateway_login(settings);
    QCOMPARE(login.username, QStringLiteral("gamut"));
    QCOMPARE(login.password, SECRET_PASSWORD);
}

QTEST_GUILESS_MAIN(TestGatewayLogin)

#include "tst_gateway_login.moc"
