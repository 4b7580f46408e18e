/*
 * Provides two support actions for the main window: recording the device traffic to a file, and
 * saving a support bundle. Each action asks for a file name, adds the filter's extension when none
 * was typed, and calls start_recording or save_bundle. Both report success in the status bar, and
 * report refusal in the log and an alert. The record action's check mark is set from the traffic
 * log's real state after every attempt.
 */
#include "help/support_actions.h"

#include "app/build_config.h"
#include "app/interaction.h"
#include "app/logging.h"
#include "app/text_format.h"
#include "app/unhandled_error.h"
#include "app/utils.h"
#include "bundle/support_bundle.h"
#include "device/link_log.h"
#include "operations/module_functions.h"
#include "settings/settings.h"
#include "settings/settings_keys.h"
#include "utils.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

namespace mirelo {

namespace {

QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

// A name typed without an extension gets the one the filter offers.
QString with_extension(const QString& path, const char* extension) {
    // Only a missing suffix is filled in: "trace" gets the extension, while "trace.txt" keeps its
    // own.
    return QFileInfo(path).suffix().isEmpty() ? path + text(extension) : path;
}

} // namespace

SupportActions::SupportActions(QWidget* window, Interaction& interaction, LinkLog& traffic,
                               Settings& settings, std::function<const ModuleData*()> shown)
    : QObject(window), window_(window), interaction_(interaction), traffic_(traffic), settings_(settings),
      shown_(std::move(shown)) {
    // The record action is the one whose check mark reflects whether recording runs.
    record_ = create_action(
        this, text(SUPPORT_RECORD_TEXT), [this](bool) { guarded([&] { record_traffic_request(); }); },
        QKeySequence(), QString(), QString(), true);
    bundle_ = create_action(this, text(SUPPORT_BUNDLE_TEXT),
                            [this](bool) { guarded([&] { save_bundle_request(); }); });
}

QString SupportActions::start_folder() const {
    const std::optional<QString> recent = settings_.get_setting(text(FILE_RECENT_DIR)).text();
    // An unset or empty saved folder falls back to the home folder.
    return recent && !recent->isEmpty() ? *recent : QDir::homePath();
}

void SupportActions::record_traffic_request() {
    logging::trace(QStringLiteral("Enter {}"), QStringLiteral("record_traffic_request"));
    // Works as a toggle: while recording, the trigger stops it; otherwise it asks for a file, and
    // a cancelled dialog starts nothing.
    if (traffic_.is_recording()) {
        traffic_.stop_recording();
        interaction_.set_status_bar_text(text(SUPPORT_RECORDING_STOPPED));
    } else if (const std::optional<QString> chosen = interaction_.choose_save_file(
                   text(SUPPORT_RECORD_TITLE), start_folder(), text(SUPPORT_RECORD_FILTER))) {
        start_recording(with_extension(*chosen, SUPPORT_RECORD_EXTENSION));
    }
    // Resets the check mark to the log's real state, so a cancelled dialog or a refused start does
    // not leave it showing on.
    record_->setChecked(traffic_.is_recording());
    logging::trace(QStringLiteral("Exit {}"), QStringLiteral("record_traffic_request"));
}

bool SupportActions::start_recording(const QString& path) {
    const QString header =
        format(text(SUPPORT_TRACE_HEADER), QString::fromUtf8(build::VERSION_TEXT), get_git_hash());
    // A returned text is the reason the recording was refused; no value means it started.
    const std::optional<QString> refused = traffic_.start_recording(path, header);
    record_->setChecked(!refused);
    if (refused) {
        const QString message = format(text(SUPPORT_RECORD_REFUSED), path, *refused);
        logging::warning(message);
        interaction_.show_alert(message);
        return false;
    }
    logging::info(text(SUPPORT_RECORDING), path);
    interaction_.set_status_bar_text(format(text(SUPPORT_RECORDING), path));
    return true;
}

void SupportActions::save_bundle_request() {
    logging::trace(QStringLiteral("Enter {}"), QStringLiteral("save_bundle_request"));
    if (const std::optional<QString> chosen =
            interaction_.choose_save_file(text(BUNDLE_SAVE_TITLE), start_folder(), text(BUNDLE_FILTER))) {
        save_bundle(with_extension(*chosen, BUNDLE_EXTENSION));
    }
    logging::trace(QStringLiteral("Exit {}"), QStringLiteral("save_bundle_request"));
}

bool SupportActions::save_bundle(const QString& path) {
    // Without the module functions no bundle can be collected, so nothing is written and false is
    // returned.
    if (functions_ == nullptr) {
        return false;
    }
    // shown_ is called at save time, so the bundle holds the configuration shown at that moment.
    const SupportBundle bundle = collect_support_bundle(*functions_, traffic_.last_session_text(), shown_());
    // A returned text is the reason the write failed; no value means the bundle was written.
    if (const std::optional<QString> refused = write_support_bundle(path, bundle)) {
        const QString message = format(text(BUNDLE_NOT_SAVED), path, *refused);
        logging::warning(message);
        interaction_.show_alert(message);
        return false;
    }
    logging::info(text(BUNDLE_SAVED), path);
    interaction_.set_status_bar_text(format(text(BUNDLE_SAVED), path));
    return true;
}

} // namespace mirelo
