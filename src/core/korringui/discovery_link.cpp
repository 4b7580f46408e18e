/*
 * Opens the discovery link as a broadcasting UDP client with the default receive time-out. Link
 * failures are worded by their kind, with help for the user.
 */
#include "discovery_link.h"

#include "app/errors.h"
#include "app/text_format.h"
#include "ipconnect/ipconnect.h"
#include "ipconnect/ipconnect_errors.h"
#include "messages.h"

namespace mirelo::korringui {

std::unique_ptr<CreateConnections> open_discovery_link(const QString& remote, const QString& local,
                                                       IpConsole console) {
    // With broadcast on, the connection layer swaps the remote host for the limited broadcast
    // address, so only the port in `remote` is used.
    return std::make_unique<CreateConnections>(QString::fromLatin1(UDPC), remote, local, true, std::nullopt,
                                               std::move(console));
}

QString link_failure_text(const std::exception& error) {
    if (!dynamic_cast<const SocketSystemError*>(&error)) {
        // The connection layer's own refusals (no port, for one) already read "Error: ...".
        return error_message(error) + QLatin1Char('\n');
    }
    const QString text = format(QString::fromLatin1(LINK_ERROR), error_message(error));
    // Time-out and refusal are sibling kinds, so the order of these two tests does not matter; a
    // reset or any other system failure falls through to the general help.
    if (dynamic_cast<const ConnectTimeoutError*>(&error)) {
        return text + QString::fromLatin1(HELP_TIMEOUT);
    }
    if (dynamic_cast<const ConnectionRefusedError*>(&error)) {
        return text + QString::fromLatin1(HELP_REFUSED);
    }
    return text + QString::fromLatin1(HELP_OTHER);
}

} // namespace mirelo::korringui
