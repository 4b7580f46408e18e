#include "ipconnect_errors.h"

#include <cerrno>

namespace mirelo {

void throw_socket_error(int error_number) {
    const QString text = qt_error_string(error_number);
    switch (error_number) {
    case ETIMEDOUT:
        throw ConnectTimeoutError(text);
    case ECONNREFUSED:
        throw ConnectionRefusedError(text);
    case ECONNRESET:
    case EPIPE:
    case ECONNABORTED:
        throw ConnectionResetError(text);
    default:
        throw SocketSystemError(text);
    }
}

QString failure_text(const std::exception_ptr& error) {
    if (!error) {
        return QString();
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return error_message(e);
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

} // namespace mirelo
