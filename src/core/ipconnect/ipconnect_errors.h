// The failures of the connection layer. Every kind carries the system's own text, so that a device
// session can show it; the kinds let the session tell a time-out or a refusal at connect from a reset.
#pragma once

#include "app/errors.h"

#include <exception>

namespace mirelo {

// Any failure the system reported for a socket: a host that cannot be resolved, an address that cannot be
// bound, a receive or send that failed. The kinds below are the ones a session reports on their own.
MIRELO_DECLARE_ERROR(SocketSystemError, MireloError);
// A connection attempt got no answer within the system's connect time-out.
MIRELO_DECLARE_ERROR(ConnectTimeoutError, SocketSystemError);
// The peer refused the connection (nothing listens on that port).
MIRELO_DECLARE_ERROR(ConnectionRefusedError, SocketSystemError);
// The peer reset or closed an open connection.
MIRELO_DECLARE_ERROR(ConnectionResetError, SocketSystemError);
// The peer sent more than the connection holds for its reader: the link is closed as one that was lost,
// and whoever uses it handles it so.
MIRELO_DECLARE_ERROR(ReceiveOverflowError, ConnectionResetError);

// Raises the kind that matches a system error number (errno, or Winsock's own number on Windows), with
// the system's text for it.
[[noreturn]] void throw_socket_error(int error_number);
// The message of a recorded failure, as the console lines and the session's reports show it.
QString failure_text(const std::exception_ptr& error);

} // namespace mirelo
