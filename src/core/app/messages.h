// The messages table: user texts and log texts of the application shell, named by family and written
// exactly as the user and the log show them. Patterns hold "{}" fields filled with mirelo::format.
#pragma once

namespace mirelo {

// Application identity.
inline constexpr const char APP_ORGANIZATION_NAME[] = "Quarlen Ltd";
inline constexpr const char APP_NAME[] = "Quarlen Configuration Tool";
inline constexpr const char APP_SHORT_NAME[] = "mirelo";
inline constexpr const char APP_WINDOW_TITLE[] = "{} ({})";

} // namespace mirelo
