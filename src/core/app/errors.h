// The error kinds of the program. Every error records the call stack where it was raised, so that the
// unhandled-error handler can write it into the exception log.
#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <string>

namespace mirelo {

// The frames of the calling thread's stack, innermost first, without the frames of this function.
QStringList capture_call_stack(int skip_frames = 0);

class MireloError : public std::runtime_error {
public:
    explicit MireloError(const QString& message);

    QString message() const { return message_; }
    const char* what() const noexcept override { return what_.c_str(); }
    // The kind of the error as the exception log names it.
    virtual const char* type_name() const { return "MireloError"; }
    // Where the error was raised, innermost frame first.
    const QStringList& call_stack() const { return call_stack_; }

    // Where in the module definition files the fault lies, "FILE" or "FILE:LINE"; empty when unknown.
    // Set as the error passes out of the reading of the option or section it concerns, by the innermost
    // reader that knows the place.
    const QString& place() const { return place_; }
    void set_place(const QString& place) { place_ = place; }
    // Puts a context in front of the message ("option x in section [y]: ..."), for an error raised by a
    // step that did not know which part of the input it was working on.
    void prepend_message(const QString& context);

private:
    QString message_;
    std::string what_;
    QStringList call_stack_;
    QString place_;
};

#define MIRELO_DECLARE_ERROR(Name, Base)                                                                    \
    class Name : public Base {                                                                             \
    public:                                                                                                \
        using Base::Base;                                                                                  \
        const char* type_name() const override { return #Name; }                                           \
    }

// A value of the wrong kind or form: a number that is not a number, an unknown level name, ...
MIRELO_DECLARE_ERROR(ValueError, MireloError);
// A required entry that is not there.
MIRELO_DECLARE_ERROR(KeyError, MireloError);
// A programming error in the use of an interface (a name registered twice, ...).
MIRELO_DECLARE_ERROR(AttributeError, MireloError);
// A definition file cannot be read.
MIRELO_DECLARE_ERROR(ModuleFileError, MireloError);
// Definition content missing or malformed.
MIRELO_DECLARE_ERROR(ModuleConfigError, MireloError);
// A pattern in a definition does not compile.
MIRELO_DECLARE_ERROR(InvalidPatternError, MireloError);
// The serial link failed, or the device stopped answering.
MIRELO_DECLARE_ERROR(SerialLinkError, MireloError);
// The user cancelled a device session; it ends quietly.
MIRELO_DECLARE_ERROR(OperationAbortedError, MireloError);

// The name of any exception for the exception log: ours carry it, standard ones get their C++ name.
QString error_type_name(const std::exception& error);
// The message of any exception as text.
QString error_message(const std::exception& error);
// The recorded call stack of any exception: ours carry it; for others it is unknown (empty).
QStringList error_call_stack(const std::exception& error);

} // namespace mirelo
