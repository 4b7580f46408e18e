// The session runner, opening the device, identification and the user reports of ModuleFunctions. The
// requests built on top of the runner are in module_functions_requests.cpp.
#include "operations/module_functions.h"

#include "app/errors.h"
#include "app/logging.h"
#include "app/text_format.h"
#include "app/utils.h"
#include "definitions/module.h"
#include "operations/module_functions_messages.h"
#include "device/device.h"
#include "device/device_tcpip.h"
#include "device/link_text.h"
#include "file/file.h"
#include "app/interaction.h"
#include "ipconnect/ipconnect.h"
#include "ipconnect/ipconnect_errors.h"
#include "settings/settings.h"

#include <QCoreApplication>

namespace mirelo {

namespace {

QString text_of(const char* text) {
    return QString::fromUtf8(text);
}

// Every result of a command as the failure report takes it: absent answers and texts as empty text.
std::vector<QString> present_texts(const std::vector<std::optional<QString>>& texts) {
    std::vector<QString> result;
    result.reserve(texts.size());
    for (const auto& text : texts) {
        // An absent entry becomes empty text rather than being dropped, so the output has exactly
        // as many entries as the input.
        result.push_back(text.value_or(QString()));
    }
    return result;
}

} // namespace

OperationStep::~OperationStep() = default;

SessionObserver::~SessionObserver() = default;

QString connection_mode_for(DeviceIpMode device_role) {
    // The program always takes the role opposite to the device's.
    switch (device_role) {
    case DeviceIpMode::UDPCLIENT:
        return QString::fromLatin1(UDPS);
    case DeviceIpMode::UDPSERVER:
        return QString::fromLatin1(UDPC);
    case DeviceIpMode::TCPCLIENT:
        return QString::fromLatin1(TCPS);
    case DeviceIpMode::TCPSERVER:
        return QString::fromLatin1(TCPC);
    }
    // Reached only for a value outside the four enumerators. The empty mode it returns is not
    // checked here.
    return QString();
}

ModuleFunctions::ModuleFunctions(Interaction& window, const QString& module_dir, Settings& settings,
                                 const QString& tool_version, const QString& tool_hash, LinkLog* log_window,
                                 QObject* parent)
    : QObject(parent), log_window(log_window), settings(settings), module_dir(module_dir),
      tool_version(tool_version), tool_hash(tool_hash), window_(window) {
    // at_home is set before the file store and the first module are built. Nothing later in the
    // constructor reads it.
    at_home = check_at_home();
    file = std::make_unique<File>(&window, QString::fromLatin1(FILE_EXTENSION), &settings);
    module_ = create_module();
}

ModuleFunctions::~ModuleFunctions() = default;

std::shared_ptr<Module> ModuleFunctions::create_module() const {
    return std::make_shared<Module>(module_dir, tool_version, tool_hash);
}

void ModuleFunctions::set_status_bar_text(const std::optional<QString>& text) {
    window_.set_status_bar_text(text);
}

// Non-blocking probe: takes the lock and drops it at once, so the GUI thread never waits. The
// answer can be outdated by the time the caller acts on it.
bool ModuleFunctions::is_busy() const {
    if (!access_mutex_.tryLock()) {
        return true;
    }
    access_mutex_.unlock();
    return false;
}

// The returned AccessRelease owns the lock from here on. Destroying it or calling now() unlocks
// it.
std::unique_ptr<ModuleFunctions::AccessRelease> ModuleFunctions::hold_device() {
    if (!access_mutex_.tryLock()) {
        return nullptr;
    }
    return std::make_unique<AccessRelease>(access_mutex_);
}

// Only sets the flag. Steps and run_session read it between steps, so a command already sent is
// not interrupted.
void ModuleFunctions::cancel_operation() {
    must_cancel_ = true;
}

void ModuleFunctions::show_alert(const QString& text) {
    logging::warning(QStringLiteral("{}"), text);
    window_.show_alert(text);
}

// Each result of an entry adds its elements to the same report, so one box shows the whole group.
void ModuleFunctions::show_failures(const Failures& failures, const QString& operation) {
    for (const FailureEntry& entry : failures) {
        FailureReport report;
        report.operation = operation;
        report.group_name = entry.group_name;
        for (const CommandResult& result : entry.results) {
            report.add_failed_elements(result.passed, present_texts(result.responses),
                                       present_texts(result.cmds));
        }
        window_.show_failure(report);
    }
}

std::unique_ptr<Device> ModuleFunctions::open_device() {
    const SettingValue interface = settings.get_setting(QString::fromLatin1(DEVICE_INTERFACE_KEY));
    // Only an interface equal to SERIAL takes the serial path. Any other value, including an unset
    // one, goes on to the network link.
    if (interface == SettingValue(DeviceInterface::SERIAL)) {
        const QString port =
            settings.get_setting(QString::fromLatin1(DEVICE_PORT_KEY)).text().value_or(QString());
        const QString baud =
            settings.get_setting(QString::fromLatin1(DEVICE_BAUD_KEY)).text().value_or(QString());
        try {
            return Device::open_serial(port, baud, log_window.data());
        } catch (const SerialLinkError& error) {
            show_alert(format(text_of(MF_ERROR_SERIAL_OPEN), error.message()));
            return nullptr;
        }
    }

    const QString host =
        settings.get_setting(QString::fromLatin1(DEVICE_HOST_KEY)).text().value_or(QString());
    const QString local =
        settings.get_setting(QString::fromLatin1(DEVICE_LOCAL_KEY)).text().value_or(QString());
    const SettingValue role = settings.get_setting(QString::fromLatin1(DEVICE_MODE_KEY));
    // Empty when the stored mode is not a DeviceIpMode. The KeyError below is not caught here, and
    // run_session hands it on after cleaning up.
    const std::optional<DeviceIpMode> device_role = role.member<DeviceIpMode>();
    if (!device_role) {
        throw KeyError(format(QStringLiteral("no connection mode for the device mode {}"),
                              role.text_form().value_or(QStringLiteral("<binary_data>"))));
    }
    try {
        // The link is opened by this constructor. Timeouts and refusals are shown and end as null;
        // other connection errors pass out.
        auto link = std::make_unique<TcpIpDevice>(host, local, connection_mode_for(*device_role),
                                                  log_window.data(), link_console_);
        return std::make_unique<Device>(std::move(link), LinkKind::TcpIp);
    } catch (const ConnectTimeoutError& error) {
        show_alert(format(text_of(MF_ERROR_CONNECT_TIMEOUT), error.message()));
    } catch (const ConnectionRefusedError& error) {
        show_alert(format(text_of(MF_ERROR_CONNECT_REFUSED), error.message()));
    }
    return nullptr;
}

Module& ModuleFunctions::definition() {
    // The current data may have been replaced through set_module with data that is not a Module.
    // Definition reading needs the Module type.
    auto* current = dynamic_cast<Module*>(module_.get());
    if (current == nullptr) {
        throw AttributeError(QStringLiteral("the module data was not built from definition files"));
    }
    return *current;
}

bool ModuleFunctions::find_module_files() {
    const QString name =
        settings.get_setting(QString::fromLatin1(DEVICE_NAME_KEY)).text().value_or(QString());
    try {
        // Only the basic definition for the configured device name is loaded here. The full one
        // waits until the variant is known.
        definition().get_module_basic(name);
        return true;
    } catch (const ModuleFileError& error) {
        show_alert(format(text_of(MF_ERROR_MODULE_FILE), error.message()));
    } catch (const ModuleConfigError& error) {
        show_alert(format(text_of(MF_ERROR_MODULE_CONFIG), error.message()));
    }
    return false;
}

bool ModuleFunctions::find_module_variant(Device& device, bool reset_first) {
    const VariantResult variant = module_->find_device_variant(device, reset_first);
    if (!variant.found) {
        // have_response picks the message: MF_NO_VARIANT when the device answered but matched no
        // variant, MF_NO_RESPONSE when it never answered.
        show_alert(text_of(variant.have_response ? MF_NO_VARIANT : MF_NO_RESPONSE));
    }
    return variant.found;
}

bool ModuleFunctions::read_module_files() {
    // Errors from the full definition are not caught here. The function returns true only when the
    // read returned.
    definition().get_module_full();
    return true;
}

bool ModuleFunctions::get_module_metadata(ProgressBox& box, Device& device) {
    // The hook goes with the session, not with data that leaves it (the data replaced may be the window's).
    detach_keep_alive();
    module_ = create_module();
    // The new data holds nothing read yet, so its origin is None until a read or restore sets it.
    data_origin_ = DataOrigin::None;
    attach_keep_alive();
    if (!find_module_files() || must_cancel_) {
        // The empty message is deliberate: run_session catches OperationAbortedError silently,
        // because the failing step has already shown its alert.
        throw OperationAbortedError(QString());
    }
    // Resetting happens only when the setting equals DeviceReset::YES. In that case the box warns
    // first, since the identification then takes longer.
    const bool reset = settings.get_setting(QString::fromLatin1(DEVICE_RESET_BEFORE_READ_KEY)) ==
                       SettingValue(DeviceReset::YES);
    if (reset) {
        box.set_text(text_of(MF_RESETTING_WAIT));
    }
    if (!find_module_variant(device, reset) || must_cancel_) {
        throw OperationAbortedError(QString());
    }
    read_module_files();
    if (must_cancel_) {
        throw OperationAbortedError(QString());
    }
    return true;
}

void ModuleFunctions::attach_keep_alive() {
    // Only painting and timers: user input waits for the progress box's own updates, so no click can start
    // another request in the middle of a command.
    module_->set_keep_alive([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
}

void ModuleFunctions::detach_keep_alive() {
    // module_ can be null after set_module, so the hook is removed only when there is data.
    if (module_) {
        module_->set_keep_alive({});
    }
}

void ModuleFunctions::link_failed(const QString& text, std::unique_ptr<Device>& device,
                                  std::exception_ptr& remembered) {
    show_alert(format(text_of(MF_ERROR_LINK), text));
    if (device) {
        try {
            device->close();
        } catch (const ConnectionResetError& error) {
            show_alert(format(text_of(MF_ERROR_CLOSE_AFTER_LINK), error.message()));
        } catch (...) {
            remembered = std::current_exception();
        }
    }
    // No teardown runs on a link that failed.
    device.reset();
}

bool ModuleFunctions::run_operations(const std::vector<OperationStep*>& operations,
                                     const std::vector<OperationStep*>& teardown) {
    return run_session(operations, teardown) == SessionOutcome::Completed;
}

SessionOutcome ModuleFunctions::run_session(const std::vector<OperationStep*>& operations,
                                            const std::vector<OperationStep*>& teardown) {
    // A Busy result returns before the status bar or a progress box is touched, so nothing the
    // window shows changes.
    const std::unique_ptr<AccessRelease> held = hold_device();
    if (!held) {
        logging::info(text_of(MF_LOG_BUSY), QStringLiteral("run_operations"));
        return SessionOutcome::Busy;
    }
    // The flag is cleared for each session. A cancel left over from the last session would
    // otherwise stop this one at its first check.
    must_cancel_ = false;
    const QString connecting = text_of(MF_CONNECTING);
    set_status_bar_text(connecting);
    ProgressOptions options;
    options.cancel = true;
    // Cancel only raises the flag. Steps notice it at their own checks.
    options.on_cancel = [this] {
        cancel_operation();
    };
    std::unique_ptr<ProgressBox> box = window_.open_progress(connecting, options);

    std::unique_ptr<Device> device;
    bool completed = false;
    std::exception_ptr remembered;
    try {
        device = open_device();
        // A null device means opening failed and the user was told. completed stays false, so the
        // result is Failed, or Cancelled if a cancel came meanwhile.
        if (device) {
            const QString executing = text_of(MF_EXECUTING);
            set_status_bar_text(executing);
            box->set_text(executing);
            // Whatever an earlier session left in the data (a link lost before its clean-up, a restored
            // file) says nothing about the device behind this link.
            module_->start_link_session();
            attach_keep_alive();
            for (OperationStep* operation : operations) {
                operation->run(*box, *device);
            }
            completed = true;
        }
    } catch (const SerialLinkError& error) {
        link_failed(error.message(), device, remembered);
    } catch (const ConnectionResetError& error) {
        link_failed(error.message(), device, remembered);
    } catch (const OperationAbortedError&) {
        // The user cancelled, or a step has already told the user why it stopped.
    } catch (const LinkTextError& error) {
        // Refused before it was sent: the link is sound and is cleaned up as usual.
        show_alert(error.message());
    } catch (...) {
        // Other errors are held rather than thrown, so the teardown, close and lock release below
        // still run.
        remembered = std::current_exception();
    }

    // Kept apart from the operation error, which takes precedence when both occur.
    std::exception_ptr teardown_failure;
    set_status_bar_text(std::nullopt);
    // link_failed has already reset the device when the link broke, so no teardown runs over a
    // dead link.
    if (device) {
        // A link that fails during the clean-up is reported as one that fails before it, not as an error
        // of the program.
        try {
            for (OperationStep* operation : teardown) {
                operation->run(*box, *device);
            }
        } catch (const SerialLinkError& error) {
            link_failed(error.message(), device, teardown_failure);
        } catch (const ConnectionResetError& error) {
            link_failed(error.message(), device, teardown_failure);
        } catch (...) {
            teardown_failure = std::current_exception();
        }
    }
    if (device) {
        try {
            device->close();
        } catch (const SocketSystemError& error) {
            show_alert(format(text_of(MF_ERROR_CLOSE), error.message()));
        } catch (...) {
            // When both the teardown and the close fail, the teardown's error is the one kept.
            if (!teardown_failure) {
                teardown_failure = std::current_exception();
            }
        }
        device.reset();
    }
    // The progress box is stopped, the keep-alive detached and the lock released before any
    // rethrow. This way an exception does not leave the next request ending as Busy.
    box->set_running(false);
    box.reset();
    detach_keep_alive();
    held->now();

    // An operation error wins over a teardown or close error, which is then lost.
    if (remembered) {
        std::rethrow_exception(remembered);
    }
    if (teardown_failure) {
        std::rethrow_exception(teardown_failure);
    }
    if (completed) {
        // A cancel that came during the last step: what it stopped, if anything, is for the requests to say.
        return SessionOutcome::Completed;
    }
    // For example, the user cancels during the variant search, and get_module_metadata throws
    // OperationAbortedError. completed stays false and must_cancel_ is true, giving Cancelled. An
    // open failure without a cancel gives Failed.
    return must_cancel_ ? SessionOutcome::Cancelled : SessionOutcome::Failed;
}

QStringList ModuleFunctions::method_commands() const {
    return {};
}

bool ModuleFunctions::run_method_command(const QString& name, const std::shared_ptr<ModuleData>&) {
    // The class name comes from metaObject(), so a subclass reports its own name, not the base's.
    throw AttributeError(
        format(text_of(MF_UNKNOWN_METHOD), QString::fromLatin1(metaObject()->className()), name));
}

} // namespace mirelo
