// A small configuration built in memory for the tests of the review and the comparison: groups with link
// and at-home flags, a plain item, an indexed one, an item of two widgets (one with a range and map), an
// inlined one, a calibration item, a read-only item and a command the TCP/IP link leaves out; every
// value as a read would leave it. Edits go in as a page makes them.
#pragma once

#include "model/module_data.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace mirelo::test {

inline CommandOptions command(const QString& text, const QStringList& flags = {},
                              const std::optional<QStringList>& array = std::nullopt) {
    CommandOptions o;
    o.cmd = text;
    o.flags = flags;
    o.array = array;
    o.response = QStringLiteral("OK");
    return o;
}

inline QStringList indexed(int first, int last) {
    return {QStringLiteral("INDEXED"), QString::number(first), QString::number(last)};
}

// Adds a widget holding `values` as read: device-side values through the range where it has one.
inline WidgetItem& add_widget(ConfigItem& item, const QString& label, const QStringList& values,
                              const std::optional<QStringList>& range = std::nullopt,
                              const std::optional<QStringList>& map = std::nullopt) {
    WidgetOptions o;
    o.label = label;
    o.widget = range ? QStringLiteral("COMBOBOX") : QStringLiteral("LINEEDIT");
    o.value_range = range;
    o.value_map = map;
    o.readonly = item.readonly;
    o.read_array_inlined = item.read_array_inlined;
    WidgetItem& widget = item.add_widget(o);
    for (const QString& value : values) {
        QString device = value;
        if (range && map) {
            device = range->at(map->indexOf(value));
        }
        widget.mapped_value.push_back(device);
        widget.value_original->push_back(value);
        widget.value_current->push_back(value);
    }
    return widget;
}

// radio (tab "Radio"): Power "500"; Points at indices 1..4; Mode (Off/On) with Level, joined;
//   Serial (read-only); Trim, whose write command the TCP/IP link leaves out.
// net (no label, NOTONSERIAL): Address.
// home (tab "Home", ONLYATHOME): Hours.
// lists (tab "Lists"): Names, inlined, three positions.
// calibration (tab "Calibration", ISCALIBRATIONGROUP): Offset (ISCALIBRATIONITEM), Date.
inline std::unique_ptr<ModuleData> safety_model() {
    auto data = std::make_unique<ModuleData>(QStringLiteral("1.0"), QStringLiteral("test"));
    data->device_sn = QStringLiteral("00123456");
    Group& radio = data->add_group(QStringLiteral("radio"), QStringLiteral("Radio"), QStringLiteral("radio"));
    add_widget(radio.add_config_item(command("+PWR?\r"), command("+PWR={data}\r")), "Power", {"500"});
    add_widget(radio.add_config_item(command("+CAL?{index}\r", {}, indexed(1, 4)),
                                     command("+CAL={index},{data}\r", {}, indexed(1, 4))),
               "Points", {"10", "20", "30", "40"});
    ConfigItem& mode = radio.add_config_item(command("+MODE?\r"), command("+MODE={data}\r"));
    add_widget(mode, "Mode", {"Off"}, QStringList{"0", "1"}, QStringList{"Off", "On"});
    add_widget(mode, "Level", {"3"});
    add_widget(radio.add_config_item(command("+SN?\r", {QStringLiteral("READONLY")})), "Serial",
               {"00123456"});
    add_widget(
        radio.add_config_item(command("+TRIM?\r"), command("+TRIM={data}\r", {QStringLiteral("NOTONTCPIP")})),
        "Trim", {"0"});

    Group& net = data->add_group(QStringLiteral("net"), std::nullopt, QStringLiteral("net"),
                                 {QStringLiteral("NOTONSERIAL")});
    add_widget(net.add_config_item(command("+IP?\r"), command("+IP={data}\r")), "Address", {"10.0.0.1"});

    Group& home = data->add_group(QStringLiteral("home"), QStringLiteral("Home"), QStringLiteral("home"),
                                  {QStringLiteral("ONLYATHOME")});
    add_widget(home.add_config_item(command("+HRS?\r"), command("+HRS={data}\r")), "Hours", {"48"});

    Group& lists = data->add_group(QStringLiteral("lists"), QStringLiteral("Lists"), QStringLiteral("lists"));
    add_widget(lists.add_config_item(command("+NAMES?\r", {}, QStringList{"INLINED", "0", "3"}),
                                     command("+NAMES={data}\r")),
               "Names", {"a", "b", "c"});

    Group& calibration =
        data->add_group(QStringLiteral("calibration"), QStringLiteral("Calibration"),
                        QStringLiteral("calibration"), {QStringLiteral("ISCALIBRATIONGROUP")});
    add_widget(calibration.add_config_item(command("+OFS?\r", {QStringLiteral("ISCALIBRATIONITEM")}),
                                           command("+OFS={data}\r")),
               "Offset", {"-5"});
    add_widget(calibration.add_config_item(command("+DATE?\r"), command("+DATE={data}\r")), "Date",
               {"2026-01-01"});
    return data;
}

// The widget of that label in the group of that name, or null.
inline WidgetItem* find_widget(ModuleData& data, const QString& group, const QString& label) {
    for (const auto& g : data.get_groups()) {
        if (g->name != group) {
            continue;
        }
        for (const auto& item : g->config_items) {
            for (const auto& widget : item->widgets) {
                if (widget->label == label) {
                    return widget.get();
                }
            }
        }
    }
    return nullptr;
}

// Applies edits "group/label[position]=value" as a page does: the current value, then the callback.
inline void apply(ModuleData& data, const QStringList& edits) {
    for (const QString& edit : edits) {
        const QString where = edit.section(QLatin1Char('='), 0, 0);
        const QString value = edit.section(QLatin1Char('='), 1);
        const QString group = where.section(QLatin1Char('/'), 0, 0);
        QString label = where.section(QLatin1Char('/'), 1);
        int position = 0;
        if (label.endsWith(QLatin1Char(']'))) {
            position = label.section(QLatin1Char('['), 1).chopped(1).toInt();
            label = label.section(QLatin1Char('['), 0, 0);
        }
        WidgetItem* widget = find_widget(data, group, label);
        Q_ASSERT(widget != nullptr);
        (*widget->value_current)[std::size_t(position)] = value;
        widget->callback(value, position);
    }
}

} // namespace mirelo::test
