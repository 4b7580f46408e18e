// The stored login of the gateway discovery: the user name and password every read-configuration request
// carries, kept among the settings (never built into the program, never logged in clear). The Discover
// window and the headless front end read it here; the window's login dialog changes it.
#pragma once

#include "packet_data.h"

namespace mirelo {
class Settings;
} // namespace mirelo

namespace mirelo::korringui {

// The stored login; keys the store lacks are created with their initial values first. A stored value
// that is not text counts as its initial value.
GatewayLogin load_gateway_login(Settings& settings);

// Stores the login. Throws ValueError, before anything is stored, when a part does not fit its field
// (more than 6 bytes in UTF-8); the message never holds the login.
void store_gateway_login(Settings& settings, const GatewayLogin& login);

} // namespace mirelo::korringui
