// The two Help menu entries for reporting a fault: "Record traffic..." switches the traffic trace into a
// file on and off, "Save support bundle..." packs everything someone at a desk needs into one zip file.
// They only ask the user and show results; the trace and the bundle are made in the core.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QWidget;

namespace mirelo {

class Interaction;
class LinkLog;
class ModuleData;
class ModuleFunctions;
class Settings;

inline constexpr char SUPPORT_RECORD_TEXT[] = "Record &traffic...";
inline constexpr char SUPPORT_BUNDLE_TEXT[] = "Save support &bundle...";
inline constexpr char SUPPORT_RECORD_TITLE[] = "Record Traffic to File";
inline constexpr char SUPPORT_RECORD_FILTER[] = "Traffic Traces (*.txt);;All Files (*)";
inline constexpr char SUPPORT_RECORD_EXTENSION[] = ".txt";
inline constexpr char SUPPORT_RECORDING[] = "Recording the traffic to {}";
inline constexpr char SUPPORT_RECORDING_STOPPED[] = "Traffic recording stopped";
inline constexpr char SUPPORT_RECORD_REFUSED[] = "Could not record the traffic to {}: {}";
inline constexpr char SUPPORT_TRACE_HEADER[] = "mirelo {} ({}) traffic trace";

class SupportActions : public QObject {
    Q_OBJECT
public:
    // `shown` gives the configuration the window shows, or null. All references must outlive this object.
    SupportActions(QWidget* window, Interaction& interaction, LinkLog& traffic, Settings& settings,
                   std::function<const ModuleData*()> shown);

    // The device operations whose settings and definitions a bundle describes; null: no bundle can be made.
    void set_functions(ModuleFunctions* functions) { functions_ = functions; }

    // Checkable; checked while the traffic is recorded.
    QAction* record_traffic_action() const { return record_; }
    QAction* save_bundle_action() const { return bundle_; }

    // Recording on (the user picks the file) or off.
    void record_traffic_request();
    // Records into `path` from now on; tells the user when the file cannot be written.
    bool start_recording(const QString& path);
    void save_bundle_request();
    // Writes the bundle to `path`; tells the user how it went.
    bool save_bundle(const QString& path);

private:
    QString start_folder() const;

    QWidget* window_;
    Interaction& interaction_;
    LinkLog& traffic_;
    Settings& settings_;
    std::function<const ModuleData*()> shown_;
    ModuleFunctions* functions_ = nullptr;
    QAction* record_;
    QAction* bundle_;
};

} // namespace mirelo
