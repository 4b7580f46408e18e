/*
 * Fills a module's configuration widgets with sample values for the gallery. Each widget type gets
 * a short list of display values, usually valid ones first and then one that is wrong or absent.
 * fill_gallery_values hands these out per array element and also stores the device-side value
 * found through the widget's map and range. edit_gallery_pages walks every page, nested tab bars
 * included, and edits each element item.
 */
#include "gallery_values.h"

#include "model/module_data.h"
#include "page_edits.h"
#include "tabbar/tabbar.h"
#include "tabbar/tabbar_widgetitem.h"

#include <QStringList>

namespace mirelo {

namespace {

using Values = std::vector<std::optional<QString>>;

bool has(const WidgetItem& widget, const char* flag) {
    // The flags are joined with commas and searched as text, so a flag also counts when its name
    // is part of another flag's text.
    return widget.flags && widget.flags->join(QLatin1Char(',')).contains(QLatin1String(flag));
}

Values text_values(const WidgetItem& widget) {
    if (has(widget, WG_FLAG_DIVIDE) || has(widget, WG_FLAG_MULTIPLY)) {
        return {QStringLiteral("125"), QStringLiteral("250"), QStringLiteral("n/a")};
    }
    if (has(widget, WG_FLAG_ISIPADDRESS)) {
        return {QStringLiteral("10.0.0.20"), QStringLiteral("192.168.1.1"), std::nullopt};
    }
    if (has(widget, WG_FLAG_INPUTMASK)) {
        return {QStringLiteral("ABC-123"), QStringLiteral("XYZ-998"), std::nullopt};
    }
    return {QStringLiteral("Hilltop"), QStringLiteral("Valley"), std::nullopt};
}

Values values_for(const WidgetItem& widget) {
    const QString& type = widget.widget;
    // Without a map, the choices default to "0" and "1"; value() gives an empty string for a
    // missing index.
    const QStringList choices = widget.map.value_or(QStringList{QStringLiteral("0"), QStringLiteral("1")});
    if (type == QLatin1String(WIDGET_TYPE_LINEEDIT)) {
        return text_values(widget);
    }
    if (type == QLatin1String(WIDGET_TYPE_CHECKBOX)) {
        // Element 0 gets the second choice, element 1 the first, and element 2 a value outside the
        // map.
        return {choices.value(1), choices.value(0), QStringLiteral("Illegal")};
    }
    if (type == QLatin1String(WIDGET_TYPE_SELECT) || type == QLatin1String(WIDGET_TYPE_COMBOBOX)) {
        return {choices.value(1), choices.value(0), QStringLiteral("Bogus")};
    }
    if (type == QLatin1String(WIDGET_TYPE_CAPMSG)) {
        const QString bad = has(widget, WG_FLAG_ALLOWFREEFORM) ? QStringLiteral("XX9999999 x Tick Tock")
                                                               : QStringLiteral("cA1234567 1");
        return {QStringLiteral("CA1234567 1 Tick Tock"), QStringLiteral("cn0000008 3 Call 42"), bad};
    }
    if (type == QLatin1String(WIDGET_TYPE_CAPONLY)) {
        return {QStringLiteral("CA1234567 1"), QStringLiteral("Cn2000000 4"), QStringLiteral("CA3000000 1")};
    }
    if (type == QLatin1String(WIDGET_TYPE_DECBITS)) {
        return {QStringLiteral("200"), QStringLiteral("072"), std::nullopt};
    }
    if (type == QLatin1String(WIDGET_TYPE_HEXBITS)) {
        return {QStringLiteral("a5"), QStringLiteral("0a"), std::nullopt};
    }
    // Any other widget type gets one empty value, which every element then shares.
    return {QString()};
}

// The device-side value of a display value, as a read would have recorded it.
std::optional<QString> device_value(const WidgetItem& widget, const std::optional<QString>& display) {
    if (!display || !widget.range || !widget.map) {
        return display;
    }
    // With map {"0","1"} and range {"off","on"}, the display value "1" gives "on"; a display value
    // outside the map gives no value.
    const int at = widget.map->indexOf(*display);
    return at < 0 ? std::nullopt : std::optional<QString>(widget.range->value(at));
}

void edit_pages(DynamicTabBar& tabs) {
    for (DynamicTabPage* page : tabs.pages()) {
        for (QWidget* widget : page->widget_items()) {
            if (auto* item = qobject_cast<WidgetBaseItem*>(widget)) {
                edit_element(*item, 1);
            } else if (auto* nested = qobject_cast<DynamicTabBar*>(widget)) {
                edit_pages(*nested);
            }
        }
    }
}

} // namespace

void fill_gallery_values(ModuleData& module) {
    for (const auto& group : module.groups) {
        for (const auto& item : group->config_items) {
            const std::size_t elements =
                item->read_array_inlined
                    ? static_cast<std::size_t>(item->read_array_inlined->length)
                    : SimpleCommand::parse_array_indexed(item->read_array_indexed).indices().size();
            for (const auto& widget : item->widgets) {
                const Values values = values_for(*widget);
                for (std::size_t i = 0; i < elements; ++i) {
                    // The last value repeats for elements past the end of the list: five elements
                    // and three values give v0, v1, v2, v2, v2. Every list holds at least one
                    // value, so size() - 1 does not underflow.
                    const std::optional<QString> value = values.at(std::min(i, values.size() - 1));
                    widget->value_original->push_back(value);
                    widget->mapped_value.push_back(device_value(*widget, value));
                }
                *widget->value_current = *widget->value_original;
            }
        }
    }
}

void edit_gallery_pages(DynamicTabBar& tabs) {
    edit_pages(tabs);
}

} // namespace mirelo
