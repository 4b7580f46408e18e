// The pages of every shipped demo definition, for every variant, built from a saved configuration: one
// element of every widget kind is edited on its page, and the edit must reach the model's value_current
// and the write commands that a changes-only write would send.
#include "definitions/module.h"
#include "file/module_codec.h"
#include "gallery_values.h"
#include "page_edits.h"
#include "tabbar/tabbar.h"
#include "tabbar/tabbar_widgetitem.h"

#include "support/test_support.h"

#include <QFile>
#include <QLabel>
#include <QSet>
#include <QtTest>

#include <memory>

using namespace mirelo;

namespace {

struct Variant {
    QString device;
    QString name;
    QString dfvn;
};

std::vector<Variant> demo_variants() {
    std::vector<Variant> variants;
    const QString dir = test::source_path(QStringLiteral("modules"));
    Module index(dir, QStringLiteral("t"), QStringLiteral("t"));
    for (const QString& device : index.get_available_devices()) {
        Module module(dir, QStringLiteral("t"), QStringLiteral("t"));
        module.get_module_basic(device);
        for (const SimpleCommand& command : module.device_variant_cmds) {
            variants.push_back(
                {device, command.variant_name.value_or(QString()), command.variant_dfvn.value_or(QString())});
        }
    }
    return variants;
}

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

private:
    QSet<QString> kinds_edited_;
};

void TstDemoPages::edit_each_kind_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("dfvn");
    const auto variants = demo_variants();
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

QTEST_MAIN(TstDemoPages)
#include "tst_demo_pages.moc"
