// The pages of every shipped demo definition, for every variant, built from a saved configuration: one
// element of every widget kind is edited on its page, and the edit must reach the model's value_current
// and the write commands that a changes-only write would send.
#include "definitions/module.h"
#include "file/module_codec.h"
#include "gallery_values.h"
#include "page_edits.h"
#include "tabbar/tabbar.h"
#include "tabbar/tabbar_widgetitem.h"
#include "tabbar_test_support.h"

#include "support/test_support.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QtTest>

#include <memory>

using namespace mirelo;
using testing::demo_variants;
using testing::Variant;

namespace {

// The model's widget that shares its value list with a page's item, and its item and group.
struct ModelPlace {
    Group* group = nullptr;
    ConfigItem* item = nullptr;
    WidgetItem* widget = nullptr;
};

ModelPlace find_in_model(ModuleData& data, const ValueListPtr& current) {
    for (const auto& group : data.groups) {
        for (const auto& item : group->config_items) {
            for (const auto& widget : item->widgets) {
                if (widget->value_current == current) {
                    return {group.get(), item.get(), widget.get()};
                }
            }
        }
    }
    return {};
}

std::vector<WidgetBaseItem*> items_of(DynamicTabBar& tabs) {
    std::vector<WidgetBaseItem*> items;
    for (DynamicTabPage* page : tabs.pages()) {
        for (QWidget* widget : page->widget_items()) {
            if (auto* item = qobject_cast<WidgetBaseItem*>(widget)) {
                items.push_back(item);
            } else if (auto* nested = qobject_cast<DynamicTabBar*>(widget)) {
                const auto inner = items_of(*nested);
                items.insert(items.end(), inner.begin(), inner.end());
            }
        }
    }
    return items;
}

} // namespace

class TstDemoPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void edit_each_kind_data();
    void edit_each_kind();
    void every_kind_covered();
    void joined_items_refuse_their_separator_data();
    void joined_items_refuse_their_separator();

private:
    QSet<QString> kinds_edited_;
};

void TstDemoPages::edit_each_kind_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("dfvn");
    const auto variants = demo_variants(test::source_path(QStringLiteral("modules")));
    QVERIFY(variants.size() >= 2);
    for (const Variant& v : variants) {
        QTest::newRow(qPrintable(QStringLiteral("%1/%2 dfvn %3").arg(v.device, v.name, v.dfvn)))
            << v.device << v.name << v.dfvn;
    }
}

void TstDemoPages::edit_each_kind() {
    QFETCH(QString, device);
    QFETCH(QString, variant);
    QFETCH(QString, dfvn);

    // A configuration as a read would leave it, saved to a file and restored from it.
    Module module(test::source_path(QStringLiteral("modules")), QStringLiteral("t"), QStringLiteral("t"));
    module.get_module_basic(device);
    module.device_variant = variant;
    module.device_dfvn = dfvn;
    module.get_module_full();
    fill_gallery_values(module);
    const QString path = test::scratch_dir() + QStringLiteral("/demo.mrc");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(encode_module_data(module));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    RestoredModuleData restored = decode_module_data(file.readAll());
    ModuleData& data = *restored.data;

    QWidget window;
    auto* tabs = new DynamicTabBar(&window);
    tabs->set_page_yield([] {});
    std::vector<Group*> groups;
    for (const auto& group : data.groups) {
        groups.push_back(group.get());
    }
    add_group_pages(*tabs, groups);
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QSet<QString> kinds;
    for (WidgetBaseItem* item : items_of(*tabs)) {
        const QString kind = QString::fromLatin1(item->metaObject()->className());
        if (item->readonly || kinds.contains(kind) || item->element_count() == 0) {
            continue;
        }
        const ModelPlace place = find_in_model(data, item->value_current);
        QVERIFY2(place.widget != nullptr, qPrintable(kind + QLatin1Char(' ') + item->label->text()));
        // Element 1 holds a good value where there is one; a single element is good too.
        const int index = item->element_count() > 1 ? 1 : 0;
        const std::optional<QString> before =
            place.widget->value_current->at(static_cast<std::size_t>(index));
        QVERIFY2(edit_element(*item, index), qPrintable(kind + QLatin1Char(' ') + item->label->text()));
        const std::optional<QString> after = place.widget->value_current->at(static_cast<std::size_t>(index));
        QVERIFY2(after != before, qPrintable(kind + QLatin1Char(' ') + item->label->text()));
        // The write list of a changes-only write holds the item's command with data for that position.
        const std::vector<SimpleCommand*> writes = place.group->get_write_cmds(false);
        const SimpleCommand* write = place.item->_write_cmd ? &*place.item->_write_cmd : nullptr;
        QVERIFY(write != nullptr);
        QVERIFY2(std::find(writes.begin(), writes.end(), write) != writes.end(), qPrintable(kind));
        QVERIFY(write->data.has_value());
        // The device-side value the model recorded for the edit is what the write sends for it.
        const std::optional<QString> mapped = place.widget->mapped_value.at(static_cast<std::size_t>(index));
        QVERIFY(mapped.has_value());
        if (place.widget->range && place.widget->map) {
            QCOMPARE(*mapped,
                     place.widget->range->value(static_cast<int>(place.widget->map->indexOf(*after))));
        } else {
            QCOMPARE(mapped, after);
        }
        bool position_written = false;
        for (const auto& [position, text] : *write->data) {
            if (position == index) {
                position_written = true;
                QVERIFY2(text.split(place.item->value_join).contains(*mapped), qPrintable(text));
            }
        }
        QVERIFY2(position_written, qPrintable(kind + QLatin1Char(' ') + item->label->text()));
        kinds.insert(kind);
    }
    kinds_edited_.unite(kinds);
}

// Together the demo definitions use every kind of widget item that edits values.
void TstDemoPages::every_kind_covered() {
    const QSet<QString> expected{"mirelo::TextItem",    "mirelo::CheckItem",      "mirelo::SelectItem",
                                 "mirelo::ComboItem",   "mirelo::CapMsgItem",     "mirelo::CapOnlyItem",
                                 "mirelo::HexBitsItem", "mirelo::DecimalBitsItem"};
    QCOMPARE(kinds_edited_, expected);
}

// Every item of the demo definitions whose element values share one command with other values: the
// elements of an inlined list, or the widgets of one position.
void TstDemoPages::joined_items_refuse_their_separator_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("dfvn");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("label");
    int rows = 0;
    for (const Variant& v : demo_variants(test::source_path(QStringLiteral("modules")))) {
        Module module(test::source_path(QStringLiteral("modules")), QStringLiteral("t"), QStringLiteral("t"));
        module.get_module_basic(v.device);
        module.device_variant = v.name;
        module.device_dfvn = v.dfvn;
        module.get_module_full();
        for (const auto& group : module.groups) {
            for (const auto& item : group->config_items) {
                if (item->readonly || item->element_separators().isEmpty()) {
                    continue;
                }
                for (const auto& widget : item->widgets) {
                    QTest::newRow(qPrintable(
                        QStringLiteral("%1/%2 %3/%4").arg(v.device, v.name, group->name, widget->label)))
                        << v.device << v.name << v.dfvn << group->name << widget->label;
                    ++rows;
                }
            }
        }
    }
    QVERIFY(rows > 0);
}

// A separator typed into an element would split the list the device receives (four names sent as five):
// the entry refuses it with a warning and nothing is stored or written. An accepted edit writes the list
// with exactly as many parts as it has elements.
void TstDemoPages::joined_items_refuse_their_separator() {
    QFETCH(QString, device);
    QFETCH(QString, variant);
    QFETCH(QString, dfvn);
    QFETCH(QString, group);
    QFETCH(QString, label);
    Module module(test::source_path(QStringLiteral("modules")), QStringLiteral("t"), QStringLiteral("t"));
    module.get_module_basic(device);
    module.device_variant = variant;
    module.device_dfvn = dfvn;
    module.get_module_full();
    fill_gallery_values(module);
    ConfigItem* item = nullptr;
    WidgetItem* widget = nullptr;
    for (const auto& g : module.groups) {
        for (const auto& i : g->config_items) {
            for (const auto& w : i->widgets) {
                if (g->name == group && w->label == label) {
                    item = i.get();
                    widget = w.get();
                }
            }
        }
    }
    QVERIFY(widget != nullptr);
    // Every element holds a good value, as after a complete read, so that the list may be written.
    for (std::size_t i = 0; i < widget->value_current->size(); ++i) {
        (*widget->value_original)[i] = widget->value_original->front();
        (*widget->value_current)[i] = widget->value_original->front();
        widget->mapped_value[i] = widget->mapped_value.front();
    }
    QVERIFY(widget->value_current->size() >= 2);

    QWidget window;
    auto* tabs = new DynamicTabBar(&window);
    tabs->set_page_yield([] {});
    std::vector<Group*> groups;
    for (const auto& g : module.groups) {
        groups.push_back(g.get());
    }
    add_group_pages(*tabs, groups);
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WidgetBaseItem* page_item = nullptr;
    for (WidgetBaseItem* candidate : items_of(*tabs)) {
        if (candidate->value_current == widget->value_current) {
            page_item = candidate;
        }
    }
    QVERIFY(page_item != nullptr);
    // The page that holds the item is shown, and every page on the way to it.
    for (QWidget* w = page_item; w != nullptr; w = w->parentWidget()) {
        if (auto* page = qobject_cast<DynamicTabPage*>(w)) {
            QWidget* up = page->parentWidget();
            while (up != nullptr && qobject_cast<QTabWidget*>(up) == nullptr) {
                up = up->parentWidget();
            }
            QVERIFY(up != nullptr);
            static_cast<QTabWidget*>(up)->setCurrentWidget(page);
        }
    }
    QVERIFY(page_item->isVisible());

    // The entries that take free text, each typed into.
    std::vector<QLineEdit*> entries;
    for (QLineEdit* entry : page_item->findChildren<QLineEdit*>()) {
        if (entry->isVisible() && entry->isEnabled() && !entry->isReadOnly() &&
            entry->inputMask().isEmpty() && qobject_cast<QComboBox*>(entry->parentWidget()) == nullptr) {
            entries.push_back(entry);
        }
    }
    const bool takes_text = widget->widget == QLatin1String(WIDGET_TYPE_LINEEDIT) ||
                            widget->widget == QLatin1String(WIDGET_TYPE_CAPMSG);
    QCOMPARE(!entries.empty(), takes_text);
    const ValueList before = *widget->value_current;
    QSignalSpy updated(page_item, &WidgetBaseItem::value_updated);
    for (QLineEdit* entry : entries) {
        for (const QString& separator : item->element_separators()) {
            const QString shown = entry->text();
            const auto seen = testing::answer_next_box();
            testing::retype(entry, QStringLiteral("North") + separator + QStringLiteral("East"));
            QVERIFY2(seen().startsWith(QStringLiteral("Warning|'")), qPrintable(seen()));
            QVERIFY2(seen().contains(QStringLiteral("holds '%1', which separates").arg(separator)),
                     qPrintable(seen()));
            QCOMPARE(entry->text(), shown);
            QCOMPARE(*widget->value_current, before);
            QCOMPARE(updated.count(), 0);
            QVERIFY(item->get_write_cmd(false) == nullptr);
        }
    }

    QVERIFY(edit_element(*page_item, 1));
    QVERIFY(*widget->value_current != before);
    SimpleCommand* write = item->get_write_cmd(false);
    QVERIFY(write != nullptr);
    QVERIFY(write->data.has_value() && !write->data->empty());
    const int parts =
        item->read_array_inlined ? int(widget->value_current->size()) : int(item->widgets.size());
    for (const auto& [position, text] : *write->data) {
        for (const QString& separator : item->element_separators()) {
            QCOMPARE(int(text.split(separator).size()), parts);
        }
    }
}

QTEST_MAIN(TstDemoPages)
#include "tst_demo_pages.moc"
