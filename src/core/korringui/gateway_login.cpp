/*
 * Reads and writes the discovery login through the settings store, creating missing keys before
 * reading and checking the login before writing.
 */
#include "gateway_login.h"

#include "settings/settings.h"

namespace mirelo::korringui {

namespace {

QString stored_text(Settings& settings, const char* key, const char* initial) {
    const QString fallback = QString::fromUtf8(initial);
    // A missing key and a stored value that is not text both yield the initial value.
    return settings.get_setting(QString::fromLatin1(key), fallback).text().value_or(fallback);
}

} // namespace

GatewayLogin load_gateway_login(Settings& settings) {
    settings.init_settings(discovery_init_settings());
    return GatewayLogin{stored_text(settings, DISCOVERY_USERNAME_KEY, DISCOVERY_USERNAME_DEFAULT),
                        stored_text(settings, DISCOVERY_PASSWORD_KEY, DISCOVERY_PASSWORD_DEFAULT)};
}

void store_gateway_login(Settings& settings, const GatewayLogin& login) {
    // Checking first means a part that is too long leaves both stored values as they were.
    check_gateway_login(login);
    settings.set_setting(QString::fromLatin1(DISCOVERY_USERNAME_KEY), login.username);
    settings.set_setting(QString::fromLatin1(DISCOVERY_PASSWORD_KEY), login.password);
    settings.sync();
}

} // namespace mirelo::korringui
