/*
 * Builds the objects a command needs only when first asked for, and in a chain: functions() calls
 * settings() and safety(), so its first call creates all three. settings() opens the user's store
 * or the --settings file. When link options are given, it first copies that store into a temporary
 * folder owned by the context and applies the options there. That folder lives exactly as long as
 * the context. The link console sends connection-layer lines to the log, and also to standard
 * error with --verbose.
 */
#include "cli_context.h"

#include "app/logging.h"
#include "operations/module_functions.h"
#include "safety/safety_observer.h"
#include "settings/settings.h"

#include <QSettings>

#include <cstdio>
#include <mutex>

namespace mirelo::cli {

namespace {

// A --settings file takes the place of the platform's native store for the whole run.
SettingsStore store_of(const CliArguments& args) {
    return args.settings_file ? SettingsStore::file(*args.settings_file) : SettingsStore::native();
}

// A private INI copy of every key of `from`, so that this run's overrides stay out of the user's store.
SettingsStore private_copy(const SettingsStore& from, const QString& folder) {
    // The copy is an INI file inside `folder`, so the folder must outlive the returned store.
    const SettingsStore copy = SettingsStore::file(folder + QStringLiteral("/settings.ini"));
    const std::unique_ptr<QSettings> source = from.open();
    const std::unique_ptr<QSettings> target = copy.open();
    // Keys are copied one by one with their stored values. An empty source gives an empty copy.
    for (const QString& key : source->allKeys()) {
        target->setValue(key, source->value(key));
    }
    // Writes the copy to disk before the store is handed on, so it holds every key when it is
    // opened again.
    target->sync();
    return copy;
}

} // namespace

IpConsole link_console_of(const CliArguments& args) {
    // Standard output carries what a command promises (tool answers, JSON), never these lines.
    const bool verbose = args.verbose;
    return [verbose](const QString& line) {
        logging::info(QStringLiteral("{}"), line);
        if (verbose) {
            // Lines come from the receiver's thread too: each goes out whole.
            static std::mutex mutex;
            const QByteArray bytes = line.toLocal8Bit() + '\n';
            std::lock_guard<std::mutex> lock(mutex);
            std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
            std::fflush(stderr);
        }
    };
}

CliContext::CliContext(const CliArguments& arguments, const QString& dir, const ToolIdentity& tool,
                       ConsoleInteraction& user)
    : args(arguments), module_dir(dir), identity(tool), console(user) {}

CliContext::~CliContext() = default;

Settings& CliContext::settings() {
    if (!settings_) {
        SettingsStore store = store_of(args);
        // Only link options call for a private copy. With none, the override loop below sets
        // nothing and the user's own store is used.
        if (!args.link.empty()) {
            scratch_ = std::make_unique<QTemporaryDir>();
            if (!scratch_->isValid()) {
                // settings_ is still empty after this throw, so a later call starts over.
                throw CommandExit{EXIT_FAILED,
                                  QStringLiteral("cannot create a temporary folder for the settings")};
            }
            store = private_copy(store, scratch_->path());
        }
        settings_ = std::make_unique<Settings>(nullptr, application_init_settings(), false, store);
        // The overrides are set after the copy is filled, so they replace the stored values for
        // this run only.
        for (const LinkOverride& change : args.link) {
            settings_->set_setting(change.key, change.value);
        }
    }
    return *settings_;
}

ModuleFunctions& CliContext::functions() {
    if (!functions_) {
        functions_ = std::make_unique<ModuleFunctions>(console, module_dir, settings(), identity.version,
                                                       identity.hash);
        functions_->set_link_console(link_console_of(args));
        // The same shared observer goes to the operations object, so its back-up messages follow
        // --quiet.
        functions_->set_session_observer(safety());
    }
    return *functions_;
}

const std::shared_ptr<SafetyObserver>& CliContext::safety() {
    if (!safety_) {
        ConsoleInteraction& user = console;
        const bool quiet = args.quiet;
        // Warnings always reach the console, while back-up notices are dropped with --quiet. Both
        // callbacks hold the console by reference, so it must outlive the observer.
        safety_ = std::make_shared<SafetyObserver>(
            [&user](const QString& text) { user.message(QStringLiteral("warning: ") + text); },
            [&user, quiet](const BackupResult& saved) {
                if (!quiet) {
                    user.message(QStringLiteral("Back-up saved: ") + saved.path);
                }
            });
    }
    return safety_;
}

} // namespace mirelo::cli
