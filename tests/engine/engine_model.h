// Small builders of module data for the engine tests: command options, a module with short answer waits,
// and widget options.
#pragma once

#include "model/module_data.h"

#include <QByteArray>
#include <QList>

#include <memory>

namespace mirelo::test {

inline CommandOptions command(const QString& cmd, const std::optional<QString>& response,
                              const QStringList& flags = QStringList(),
                              const std::optional<QStringList>& array = std::nullopt,
                              const QVariant& cmd_wait_ms = QVariant(),
                              const QVariant& response_wait_ms = QVariant()) {
    CommandOptions o;
    o.cmd = cmd;
    o.flags = flags;
    o.array = array;
    o.response = response;
    o.cmd_wait_ms = cmd_wait_ms;
    o.response_wait_ms = response_wait_ms;
    return o;
}

// Answers are awaited 120 ms: silent commands still cost little, and a scripted device that a busy
// machine schedules late (the suite runs two test programs at a time) still answers in time.
inline std::unique_ptr<ModuleData> short_wait_module() {
    auto module = std::make_unique<ModuleData>(QStringLiteral("1.0"), QStringLiteral("abc123"));
    module->set_response_wait_ms_default(120);
    return module;
}

inline WidgetOptions widget(const QString& label, const std::optional<QString>& value_re = std::nullopt,
                            const std::optional<QStringList>& range = std::nullopt) {
    WidgetOptions o;
    o.label = label;
    o.value_re = value_re;
    o.widget = QStringLiteral("LINEEDIT");
    o.value_range = range;
    return o;
}

inline QList<QByteArray> byte_list(std::initializer_list<const char*> texts) {
    QList<QByteArray> out;
    for (const char* t : texts) {
        out << QByteArray(t);
    }
    return out;
}

inline std::vector<bool> flags(std::initializer_list<bool> list) {
    return std::vector<bool>(list);
}

} // namespace mirelo::test
