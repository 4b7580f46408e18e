#include "safety/write_verify.h"

#include "app/errors.h"
#include "app/interaction.h"
#include "app/logging.h"
#include "app/text_format.h"
#include "device/device.h"
#include "model/module_data.h"
#include "operations/module_functions_messages.h"
#include "safety/safety_messages.h"
#include "safety/written_items.h"

namespace mirelo {

namespace {

QString text_of(const char* text) {
    return QString::fromUtf8(text);
}

// The read-back takes values as a read does, but leaves the store of the read alone: no attribute narrows
// or renames what a widget offers beyond what it offers already.
class NoAttributes : public AttributeStore {
public:
    std::optional<QString> get_attribute(const QString&) const override { return std::nullopt; }
};

std::optional<QString> at(const ValueList& values, int position) {
    if (position < 0 || std::size_t(position) >= values.size()) {
        return std::nullopt;
    }
    return values[std::size_t(position)];
}

// The answers of a read command as a widget takes them: an answer where the command passed on a match,
// none elsewhere.
ValueList answers_of(const CommandResult& result) {
    ValueList answers;
    for (std::size_t k = 0; k < result.size(); ++k) {
        const bool usable = result.passed[k] && (k >= result.matched.size() || result.matched[k]);
        answers.push_back(usable ? result.responses[k] : std::nullopt);
    }
    return answers;
}

// The device-side values a read would give the widget from these answers: the same value pattern, range
// and inlined place, applied to a widget of its own so that the model's widget keeps its values.
ValueList device_values_read(const WidgetItem& widget, const ValueList& answers) {
    WidgetOptions options;
    options.label = widget.label;
    options.value_re = widget.value_re;
    options.widget = widget.widget;
    options.value_range = widget.range;
    options.value_map = widget.map;
    options.read_array_inlined = widget.read_array_inlined;
    WidgetItem scratch(options, widget.value_re);
    try {
        scratch.set_value(answers, NoAttributes());
    } catch (const MireloError&) {
        // An answer the value pattern finds nothing in holds no value.
        return {};
    }
    return scratch.mapped_value;
}

// One written item to read back: the item and its write command's result.
struct Check {
    ConfigItem* item = nullptr;
    const CommandResult* written = nullptr;
};

bool element_sent(const CommandResult& result, std::size_t k) {
    return k < result.size() && result.passed[k] && (k >= result.matched.size() || result.matched[k]) &&
           result.cmds[k].has_value();
}

// The items of a written group whose write commands ran and match the data the item holds now (the
// results hold the texts sent; an item the write left out holds data of an earlier write, if any).
std::vector<Check> checks_of(const WrittenGroup& written, const std::optional<QString>& item_filter,
                             const Device& device) {
    std::vector<Check> checks;
    const std::vector<ConfigItem*> items = write_list_items(*written.group, item_filter);
    if (items.size() != written.results.size()) {
        logging::warning(QStringLiteral("read-back of tab {}: {} write results for {} items"),
                         written.group->name, int(written.results.size()), int(items.size()));
        return checks;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        ConfigItem* item = items[i];
        const CommandResult& result = written.results[i];
        if (!item->_write_cmd || !item->_write_cmd->data || skipped_on_link(*item->_write_cmd, device)) {
            continue;
        }
        const SimpleCommand& command = *item->_write_cmd;
        const WriteData& data = *command.data;
        if (data.size() != result.size()) {
            continue;
        }
        bool any = false;
        bool same = true;
        for (std::size_t k = 0; k < data.size(); ++k) {
            const auto& [position, text] = data[k];
            const std::optional<QString>& sent = result.cmds[k];
            same = same && sent && position >= 0 && position < command.array.count() &&
                   *sent == ModuleData::fill_cmd(command.cmd, command.array.at(position), text);
            any = any || element_sent(result, k);
        }
        if (same && any && !item->widgets.empty()) {
            checks.push_back(Check{item, &result});
        }
    }
    return checks;
}

// Compares what one item sent with what its read-back gave; adds the mismatches to the report.
int compare_item(const Check& check, const CommandResult& read, FailureReport& report) {
    const ConfigItem& item = *check.item;
    const CommandResult& written = *check.written;
    const WriteData& data = *item._write_cmd->data;
    const ValueList answers = answers_of(read);
    const bool inlined = item.read_array_inlined.has_value();
    std::vector<const WidgetItem*> widgets;
    for (const auto& widget : item.widgets) {
        widgets.push_back(widget.get());
        if (inlined) {
            break; // an inlined item writes its first widget whole
        }
    }
    std::vector<ValueList> read_back;
    for (const WidgetItem* widget : widgets) {
        read_back.push_back(device_values_read(*widget, answers));
    }
    int compared = 0;
    for (std::size_t k = 0; k < data.size(); ++k) {
        if (!element_sent(written, k)) {
            continue;
        }
        std::vector<int> positions;
        if (inlined) {
            for (std::size_t p = 0; p < widgets.front()->mapped_value.size(); ++p) {
                positions.push_back(int(p));
            }
        } else {
            positions.push_back(data[k].first);
        }
        for (std::size_t w = 0; w < widgets.size(); ++w) {
            for (const int p : positions) {
                const std::optional<QString> sent = at(widgets[w]->mapped_value, p);
                const std::optional<QString> held = at(read_back[w], p);
                ++compared;
                if (sent == held) {
                    continue;
                }
                logging::warning(text_of(VERIFY_LOG_MISMATCH), report.group_name, widgets[w]->label, p, sent,
                                 held);
                FailureRow row;
                row.command = *written.cmds[k];
                row.index = int(k);
                const std::size_t answer_at = inlined ? 0 : std::size_t(p);
                if (answer_at < read.responses.size()) {
                    row.response = read.responses[answer_at].value_or(QString());
                }
                row.compared = true;
                row.written = sent;
                row.read_back = held;
                report.rows.push_back(row);
            }
        }
    }
    return compared;
}

} // namespace

VerifyResult verify_written(ModuleData& data, Device& device, const WrittenGroups& written,
                            ProgressBox* box) {
    VerifyResult result;
    if (box != nullptr) {
        box->set_text(text_of(VERIFY_PROGRESS));
        box->add_progress_bar(int(written.groups.size()));
    }
    const bool set_up = data.run_setup_read_on_cmds(device).passed;
    if (!set_up) {
        logging::warning(text_of(VERIFY_LOG_SETUP_FAILED));
    }
    int progress = 0;
    for (const WrittenGroup& group_written : written.groups) {
        if (box != nullptr) {
            box->set_progress_bar(++progress);
        }
        Group& group = *group_written.group;
        const std::vector<Check> checks = checks_of(group_written, written.item_filter, device);
        if (checks.empty()) {
            continue;
        }
        CommandResults reads(checks.size());
        // Without the read set-up nothing is read: every element then compares with no value.
        if (set_up && (!group.setup_tcpip || data.run_setup_tcpip_on_cmds(device).passed)) {
            std::vector<SimpleCommand*> commands;
            for (const Check& check : checks) {
                commands.push_back(&check.item->read_cmd);
            }
            reads = data.run_cmds(commands, device);
        }
        if (group.setup_tcpip) {
            data.run_setup_tcpip_off_cmds(device);
        }
        FailureReport report;
        report.operation = text_of(MF_OPERATION_VERIFY);
        report.group_name = group.name;
        for (std::size_t c = 0; c < checks.size() && c < reads.size(); ++c) {
            result.compared += compare_item(checks[c], reads[c], report);
        }
        if (!report.rows.isEmpty()) {
            result.mismatches.push_back(report);
        }
    }
    data.run_setup_read_off_cmds(device);
    if (box != nullptr) {
        box->add_progress_bar(0);
    }
    int differ = 0;
    for (const FailureReport& report : result.mismatches) {
        differ += int(report.rows.size());
    }
    logging::info(text_of(VERIFY_LOG_DONE), result.compared, differ);
    return result;
}

} // namespace mirelo
