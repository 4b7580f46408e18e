/*
 * Turns a system error number into the connection layer's failure kinds, and gives the message of
 * a recorded failure. Time-out, refusal and reset numbers get their own kinds; every other number
 * becomes a plain SocketSystemError.
 */
#include "ipconnect_errors.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <winerror.h>
#else
#include <cerrno>
#endif

namespace mirelo {

void throw_socket_error(int error_number) {
    // The text is taken before the switch so that every kind thrown, the default included, carries
    // the system's wording.
    const QString text = qt_error_string(error_number);
    switch (error_number) {
#ifdef Q_OS_WIN
    // Winsock reports its own numbers rather than errno values.
    case WSAETIMEDOUT:
        throw ConnectTimeoutError(text);
    case WSAECONNREFUSED:
        throw ConnectionRefusedError(text);
    case WSAECONNRESET:
    case WSAESHUTDOWN:
    case WSAECONNABORTED:
    case WSAENETRESET:
        throw ConnectionResetError(text);
#else
    case ETIMEDOUT:
        throw ConnectTimeoutError(text);
    case ECONNREFUSED:
        throw ConnectionRefusedError(text);
    case ECONNRESET:
    case EPIPE:
    case ECONNABORTED:
        throw ConnectionResetError(text);
#endif
    default:
        throw SocketSystemError(text);
    }
}

QString failure_text(const std::exception_ptr& error) {
    if (!error) {
        return QString();
    }
    // Rethrowing is the only way to reach the exception held in the pointer; a failure not derived
    // from std::exception still gets a text.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return error_message(e);
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

} // namespace mirelo
