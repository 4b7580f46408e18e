// Tab pages built from widget rows: column and grid layout with NEXTCOLUMN and SAMEROW, NONE rows,
// the tab colours that real edits and reads produce (also through a nested tab widget), the pause for
// the event loop after every page, and the pages of a whole definition.
#include "definitions/module.h"
#include "tabbar/tabbar.h"
#include "tabbar/tabbar_textitems.h"
#include "tabbar_test_support.h"

#include "app/errors.h"
#include "support/test_support.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace mirelo;
using namespace mirelo::testing;

namespace {

using State = TabBarState::State;

WidgetRow row(const QString& type, const QString& label, const QStringList& flags = {},
              const QStringList& texts = {QStringLiteral("x")}, bool editable = true) {
    WidgetRow r;
    r.widget = type;
    r.label = label;
    r.value_original = values(texts);
    r.value_current = values(texts);
    if (editable) {
        r.callback = [](const std::optional<QString>&, int) {
        };
    }
    if (!flags.isEmpty()) {
        r.flags = flags;
    }
    return r;
}

WidgetRow text(const QString& label, const QStringList& flags = {}) {
    return row(QStringLiteral("LINEEDIT"), label, flags);
}

struct Window {
    Window() : window(std::make_unique<QWidget>()), tabs(new DynamicTabBar(window.get())) {
        tabs->set_page_yield([this] { ++yields; });
        window->resize(900, 600);
        tabs->resize(window->size());
    }
    DynamicTabPage* page(int i) const { return tabs->pages().at(static_cast<std::size_t>(i)); }
    void show() {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    QString tab_sheet(int i) const { return tabs->colour_bar()->tab_style_sheet(i); }

    std::unique_ptr<QWidget> window;
    DynamicTabBar* tabs;
    int yields = 0;
};

// The widget item labelled `label` on the page.
QWidget* item_labelled(DynamicTabPage* page, const QString& label) {
    for (QWidget* widget : page->widget_items()) {
        auto* item = qobject_cast<WidgetBaseItem*>(widget);
        if (item != nullptr && item->label->text() == label) {
            return item;
        }
    }
    return nullptr;
}

// Where an item sits in the group box, as laid out.
QRect placed(DynamicTabPage* page, const QString& label) {
    QWidget* item = item_labelled(page, label);
    return QRect(item->mapTo(page->group_box(), QPoint(0, 0)), item->size());
}

bool sheet_has(const QString& sheet, const char* colour) {
    return sheet.contains(
        QStringLiteral("QTabBar::tab:!selected { background: %1;").arg(QLatin1String(colour)));
}

} // namespace

class TstTabPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void same_row_run_column_mode();
    void grid_positions_next_column();
    void grid_same_row_box();
    void none_rows_skipped_data();
    void none_rows_skipped();
    void next_column_starts_new_column();
    void unknown_widget_type();
    void yields_once_per_page();
    void read_error_reddens_new_tab();
    void edits_travel_to_tab();
    void nested_child_error_reddens_outer_tab();
    void commit_turns_tab_plain();
    void pages_scroll_under_their_tab_bar();
    void commit_keeps_values_nobody_edited_data();
    void commit_keeps_values_nobody_edited();
    void pages_of_definition_data();
    void pages_of_definition();
};

// A, B (SAMEROW), C (none), D (none): A, B and C share the first line, D stands alone below.
void TstTabPages::same_row_run_column_mode() {
    Window w;
    w.tabs->add_dynamic_tab(QStringLiteral("T"), QStringLiteral("G"),
                            {text("A", {"SAMEROW"}), text("B", {"SAMEROW"}), text("C"), text("D")}, {});
    w.show();
    DynamicTabPage* page = w.page(0);
    QVERIFY(!page->is_grid());
    const QRect a = placed(page, "A");
    const QRect b = placed(page, "B");
    const QRect c = placed(page, "C");
    const QRect d = placed(page, "D");
    QCOMPARE(b.top(), a.top());
    QCOMPARE(c.top(), a.top());
    QVERIFY(a.right() < b.left());
    QVERIFY(b.right() < c.left());
    QVERIFY(d.top() > a.bottom());
    QCOMPARE(d.left(), a.left());
}

// A, B, C (NEXTCOLUMN), D in grid mode: A (0,0), B (1,0), C (0,1), D (1,1).
void TstTabPages::grid_positions_next_column() {
    Window w;
    w.tabs->add_dynamic_tab(QStringLiteral("T"), QStringLiteral("G"),
                            {text("A"), text("B"), text("C", {"NEXTCOLUMN"}), text("D")}, {"GRID"});
    DynamicTabPage* page = w.page(0);
    QVERIFY(page->is_grid());
    auto* grid = qobject_cast<QGridLayout*>(page->group_box()->layout());
    QVERIFY(grid != nullptr);
    QCOMPARE(grid->sizeConstraint(), QLayout::SetFixedSize);
    const QMap<QString, QPoint> expected{{"A", {0, 0}}, {"B", {1, 0}}, {"C", {0, 1}}, {"D", {1, 1}}};
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        int r = -1;
        int c = -1;
        int rs = 0;
        int cs = 0;
        grid->getItemPosition(grid->indexOf(item_labelled(page, it.key())), &r, &c, &rs, &cs);
        QCOMPARE(QPoint(r, c), it.value());
    }
    w.show();
    // In grid mode the items of both columns line up in grid rows.
    QCOMPARE(placed(page, "C").top(), placed(page, "A").top());
    QCOMPARE(placed(page, "D").top(), placed(page, "B").top());
}

void TstTabPages::grid_same_row_box() {
    Window w;
    w.tabs->add_dynamic_tab(QStringLiteral("T"), QStringLiteral("G"),
                            {text("A", {"SAMEROW"}), text("B"), text("C")}, {"GRID"});
    DynamicTabPage* page = w.page(0);
    auto* grid = qobject_cast<QGridLayout*>(page->group_box()->layout());
    QLayout* box = grid->itemAtPosition(0, 0)->layout();
    QVERIFY(box != nullptr);
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->itemAt(0)->widget(), item_labelled(page, "A"));
    QCOMPARE(box->itemAt(1)->widget(), item_labelled(page, "B"));
    QCOMPARE(grid->itemAtPosition(1, 0)->widget(), item_labelled(page, "C"));
}

void TstTabPages::none_rows_skipped_data() {
    QTest::addColumn<bool>("grid");
    QTest::newRow("column mode") << false;
    QTest::newRow("grid mode") << true;
}

// A NONE row flagged NEXTCOLUMN (or SAMEROW) makes nothing and starts no column.
void TstTabPages::none_rows_skipped() {
    QFETCH(bool, grid);
    Window w;
    WidgetRow none = row(QStringLiteral("NONE"), QStringLiteral("N"), {"NEXTCOLUMN"});
    WidgetRow none_same = row(QStringLiteral("NONE"), QStringLiteral("M"), {"SAMEROW"});
    w.tabs->add_dynamic_tab(QStringLiteral("T"), QStringLiteral("G"), {text("A"), none, none_same, text("B")},
                            grid ? QStringList{"GRID"} : QStringList{});
    w.show();
    DynamicTabPage* page = w.page(0);
    QCOMPARE(page->widget_items().size(), std::size_t(2));
    QCOMPARE(placed(page, "B").left(), placed(page, "A").left());
    QVERIFY(placed(page, "B").top() > placed(page, "A").bottom());
}

void TstTabPages::next_column_starts_new_column() {
    Window w;
    w.tabs->add_dynamic_tab(QStringLiteral("T"), QStringLiteral("G"),
                            {text("A"), text("B"), text("C", {"NEXTCOLUMN"})}, {});
    w.show();
    DynamicTabPage* page = w.page(0);
    QCOMPARE(page->group_box()->layout()->count(), 2); // two columns
    QCOMPARE(placed(page, "C").top(), placed(page, "A").top());
    QVERIFY(placed(page, "C").left() > placed(page, "A").right());
}

void TstTabPages::unknown_widget_type() {
    Window w;
    QVERIFY_EXCEPTION_THROWN(w.tabs->add_dynamic_tab(QStringLiteral("T"), QStringLiteral("G"),
                                                     {row(QStringLiteral("SLIDER"), QStringLiteral("S"))},
                                                     {}),
                             ModuleConfigError);
}

// Every page pauses once; the default pause lets pending events run.
void TstTabPages::yields_once_per_page() {
    Window w;
    for (int i = 0; i < 3; ++i) {
        w.tabs->add_dynamic_tab(QStringLiteral("T%1").arg(i), std::nullopt, {text("A")}, {});
    }
    QCOMPARE(w.yields, 3);

    DynamicTabBar plain;
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    plain.add_dynamic_tab(QStringLiteral("T"), std::nullopt, {}, {});
    QVERIFY(ran);
}

// An item that reports an error while its page is built colours the tab as soon as it is added.
void TstTabPages::read_error_reddens_new_tab() {
    Window w;
    w.tabs->add_dynamic_tab(QStringLiteral("Fine"), QStringLiteral("G"), {text("A")}, {});
    w.tabs->add_dynamic_tab(
        QStringLiteral("Broken"), QStringLiteral("G"),
        {row(QStringLiteral("LINEEDIT"), QStringLiteral("B"), {}, {QString::fromLatin1(MISSING)})}, {});
    QCOMPARE(w.page(1)->state().state(), State::error);
    QVERIFY(sheet_has(w.tab_sheet(1), "red"));
    QVERIFY(w.tab_sheet(1).contains(QLatin1String("QTabBar::tab:selected { background: lightpink;")));
    QVERIFY(sheet_has(w.tab_sheet(0), "lightgrey"));
}

// Changed, then error held by another control, then back: the tab follows the page's state.
void TstTabPages::edits_travel_to_tab() {
    Window w;
    w.tabs->add_dynamic_tab(QStringLiteral("Other"), QStringLiteral("G"), {text("X")}, {});
    w.tabs->add_dynamic_tab(QStringLiteral("Edited"), QStringLiteral("G"),
                            {row(QStringLiteral("LINEEDIT"), QStringLiteral("A"), {},
                                 {QStringLiteral("one"), QString::fromLatin1(MISSING)})},
                            {});
    w.tabs->setCurrentIndex(1);
    w.show();
    auto* item = qobject_cast<TextItem*>(w.page(1)->widget_items().front());
    QVERIFY(item != nullptr);
    QVERIFY(sheet_has(w.tab_sheet(1), "red"));
    // A changed control on a page that holds an error leaves the tab red.
    retype(item->text_items[0], QStringLiteral("two"));
    QCOMPARE(w.page(1)->state().state(), State::error);
    QVERIFY(sheet_has(w.tab_sheet(1), "red"));
    // Correcting the error (a value typed where none was read) turns page and tab yellow.
    retype(item->text_items[1], QStringLiteral("three"));
    QCOMPARE(w.page(1)->state().state(), State::changed);
    QVERIFY(sheet_has(w.tab_sheet(1), "yellow"));
    QCOMPARE(w.tabs->state().state(), State::changed);
    // The first control back to its value: the second is still changed (against nothing read).
    retype(item->text_items[0], QStringLiteral("one"));
    QCOMPARE(w.page(1)->state().state(), State::changed);
    QVERIFY(sheet_has(w.tab_sheet(1), "yellow"));
    QVERIFY(sheet_has(w.tab_sheet(0), "lightgrey"));
}

void TstTabPages::nested_child_error_reddens_outer_tab() {
    Window w;
    w.tabs->add_dynamic_tab(QStringLiteral("First"), QStringLiteral("G"), {text("A")}, {});
    w.tabs->add_dynamic_tab(QStringLiteral("Outer"), QStringLiteral("Outer"),
                            {text("B"), row(QStringLiteral("TABBAR"), QStringLiteral("Sub"))}, {});
    auto* nested = w.page(1)->findChild<NewTabBar*>();
    QVERIFY(nested != nullptr);
    nested->set_page_yield([] {});
    nested->add_dynamic_tab(QStringLiteral("Child"), QStringLiteral("C"), {text("C")}, {});
    QCOMPARE(w.page(1)->state().state(), State::unchanged);
    nested->add_dynamic_tab(
        QStringLiteral("Broken child"), QStringLiteral("C"),
        {row(QStringLiteral("LINEEDIT"), QStringLiteral("D"), {}, {QString::fromLatin1(MISSING)})}, {});
    QVERIFY(sheet_has(nested->colour_bar()->tab_style_sheet(1), "red"));
    QVERIFY(sheet_has(nested->colour_bar()->tab_style_sheet(0), "lightgrey"));
    QCOMPARE(w.page(1)->state().items_error(), std::vector<TabEntry>{0});
    QVERIFY(sheet_has(w.tab_sheet(1), "red"));
    QVERIFY(sheet_has(w.tab_sheet(0), "lightgrey"));
}

// After a write the model commits its values and the page compares again: the tab turns plain.
void TstTabPages::commit_turns_tab_plain() {
    Window w;
    WidgetRow r = row(QStringLiteral("LINEEDIT"), QStringLiteral("A"));
    w.tabs->add_dynamic_tab(QStringLiteral("T"), QStringLiteral("G"), {r}, {});
    w.show();
    auto* item = qobject_cast<TextItem*>(w.page(0)->widget_items().front());
    retype(item->text_items[0], QStringLiteral("y"));
    QVERIFY(sheet_has(w.tab_sheet(0), "yellow"));
    *r.value_original = *r.value_current; // what the model's commit does
    w.page(0)->commit_changes();
    QCOMPARE(w.page(0)->state().state(), State::unchanged);
    QVERIFY(sheet_has(w.tab_sheet(0), "lightgrey"));
    QCOMPARE(look_of(item->text_items[0]), QStringLiteral("plain"));
}

// A page whose items do not fit scrolls on its own, under a tab bar that stays in view; a page whose items
// fit shows no scroll bar, however tall the other pages are.
void TstTabPages::pages_scroll_under_their_tab_bar() {
    Window w;
    w.window->resize(500, 300);
    w.tabs->resize(w.window->size());
    std::vector<WidgetRow> tall;
    for (int i = 0; i < 30; ++i) {
        tall.push_back(text(QStringLiteral("Row %1").arg(i)));
    }
    w.tabs->add_dynamic_tab(QStringLiteral("Short"), QStringLiteral("G"), {text("A")}, {});
    w.tabs->add_dynamic_tab(QStringLiteral("Tall"), QStringLiteral("G"), tall, {});
    w.show();
    PageScrollArea* short_area = w.page(0)->scroll_area();
    QVERIFY(short_area != nullptr);
    QVERIFY(!short_area->verticalScrollBar()->isVisible());
    QVERIFY(!short_area->horizontalScrollBar()->isVisible());
    // The tab widget does not grow to its tallest page: it is what scrolls, not what holds it.
    QVERIFY2(w.tabs->minimumSizeHint().height() < 300,
             qPrintable(QString::number(w.tabs->minimumSizeHint().height())));

    QTest::mouseClick(w.tabs->tabBar(), Qt::LeftButton, {}, w.tabs->tabBar()->tabRect(1).center());
    QCOMPARE(w.tabs->currentIndex(), 1);
    PageScrollArea* area = w.page(1)->scroll_area();
    QScrollBar* bar = area->verticalScrollBar();
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);
    const QPoint tabs_at = w.tabs->tabBar()->mapTo(w.window.get(), QPoint(0, 0));
    QWidget* first = item_labelled(w.page(1), QStringLiteral("Row 0"));
    QWidget* last = item_labelled(w.page(1), QStringLiteral("Row 29"));
    const int first_top = first->mapTo(w.window.get(), QPoint(0, 0)).y();
    QVERIFY(last->mapTo(area->viewport(), QPoint(0, last->height())).y() > area->viewport()->height());
    area->setFocus();
    for (int i = 0; i < 20 && bar->value() < bar->maximum(); ++i) {
        QTest::keyClick(area, Qt::Key_PageDown);
    }
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(w.tabs->tabBar()->mapTo(w.window.get(), QPoint(0, 0)), tabs_at);
    QVERIFY(first->mapTo(w.window.get(), QPoint(0, 0)).y() < first_top);
    // The last row has come into view.
    QVERIFY(last->mapTo(area->viewport(), QPoint(0, last->height())).y() <= area->viewport()->height());
}

void TstTabPages::commit_keeps_values_nobody_edited_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QStringList>("range");
    QTest::addColumn<QString>("value");
    struct Kind {
        const char* name;
        const char* type;
        QStringList flags;
        QStringList range;
        const char* unrecognised;
    };
    const QStringList bits{"BITCOUNT=4", "BITOFFSET=0"};
    const std::vector<Kind> kinds{
        {"CAPMSG", "CAPMSG", {}, {}, "XX9999999 x Tick"},
        {"CAPONLY", "CAPONLY", {}, {}, "XX9999999 x"},
        {"CAPMSG free form", "CAPMSG", {"ALLOWFREEFORM"}, {}, "XX9999999 x Tick"},
        {"LINEEDIT", "LINEEDIT", {"DIVIDE=10", "DECIMALGUI=1"}, {}, "n/a"},
        {"CHECKBOX", "CHECKBOX", {}, {"off", "on"}, "Illegal"},
        {"SELECT", "SELECT", {}, {"one", "two"}, "nine"},
        {"COMBOBOX", "COMBOBOX", {}, {"one", "two"}, "nine"},
        {"DECBITS", "DECBITS", bits, {"b0", "b1", "b2", "b3"}, "12z"},
        {"HEXBITS", "HEXBITS", bits, {"b0", "b1", "b2", "b3"}, "xyz"},
    };
    for (const Kind& kind : kinds) {
        for (const QString& value : {QString::fromLatin1(MISSING), QString::fromLatin1(kind.unrecognised)}) {
            const char* what = value == QLatin1String(MISSING) ? "missing" : "unrecognised";
            QTest::newRow(
                qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(kind.name), QLatin1String(what))))
                << QString::fromLatin1(kind.type) << kind.flags << kind.range << value;
        }
    }
}

// After a write the window commits every item. An element that nobody edited keeps its value, missing
// or not understood, and its look: nothing is announced, so nothing is written over it later.
void TstTabPages::commit_keeps_values_nobody_edited() {
    QFETCH(QString, type);
    QFETCH(QStringList, flags);
    QFETCH(QStringList, range);
    QFETCH(QString, value);
    Window w;
    WidgetRow r = row(type, QStringLiteral("Item"), flags, {value, value});
    if (!range.isEmpty()) {
        r.map = range;
    }
    int calls = 0;
    r.callback = [&calls](const std::optional<QString>&, int) {
        ++calls;
    };
    const ValueList before = *r.value_current;
    w.tabs->add_dynamic_tab(QStringLiteral("T"), QStringLiteral("G"), {r}, {});
    w.show();
    DynamicTabPage* page = w.page(0);
    const State state = page->state().state();
    const QString sheet = w.tab_sheet(0);
    page->commit_changes();
    page->commit_changes();
    QCOMPARE(*r.value_current, before);
    QCOMPARE(*r.value_original, before);
    QCOMPARE(calls, 0);
    QCOMPARE(page->state().state(), state);
    QCOMPARE(w.tab_sheet(0), sheet);
}

// The gallery definition: one page per group, child groups inside the nested tab widget of their
// parent, which the parent group keeps as its tab bar. A child whose parent is missing is logged and
// gets no page; the other groups are still shown (the window builds its pages the same way).
void TstTabPages::pages_of_definition_data() {
    QTest::addColumn<QString>("orphan"); // the child group whose parent is renamed away, or none
    QTest::addColumn<QStringList>("children");
    QTest::newRow("every parent present") << QString() << QStringList{"Child A", "Child B"};
    QTest::newRow("a group whose parent is missing") << "Child A" << QStringList{"Child B"};
}

void TstTabPages::pages_of_definition() {
    QFETCH(QString, orphan);
    QFETCH(QStringList, children);
    Module module(test::fixture_path(QStringLiteral("gallery")), QStringLiteral("t"), QStringLiteral("t"));
    module.get_module_basic(QStringLiteral("Gallery"));
    module.device_variant = QStringLiteral("G1");
    module.device_dfvn = QStringLiteral("1");
    module.get_module_full();
    Window w;
    std::vector<Group*> groups;
    for (const auto& group : module.groups) {
        if (group->name == orphan) {
            group->parent = QStringLiteral("No such group");
        }
        groups.push_back(group.get());
    }
    test::LogCapture log(LOG_TRACE);
    add_group_pages(*w.tabs, groups);
    QStringList top;
    for (int i = 0; i < w.tabs->count(); ++i) {
        top << w.tabs->tabText(i);
    }
    QCOMPARE(top, (QStringList{"Text", "Choices", "Pagers", "Bits", "Grid", "Nested"}));
    Group* nested_group = module.groups.at(5).get();
    auto* nested = qobject_cast<NewTabBar*>(nested_group->tabbar.data());
    QVERIFY(nested != nullptr);
    QStringList nested_titles;
    for (int i = 0; i < nested->count(); ++i) {
        nested_titles << nested->tabText(i);
    }
    QCOMPARE(nested_titles, children);
    QCOMPARE(w.page(5)->group_box()->title(), QStringLiteral("Nested pages"));
    QVERIFY(w.page(4)->is_grid());
    QCOMPARE(w.yields, 6); // the nested pages pause through their own tab widget
    QVERIFY(log.contains(QStringLiteral("Adding tab Second child")));
    QVERIFY(log.contains(QStringLiteral("Found parent Nested pages for group Second child")));
    QCOMPARE(log.contains(QStringLiteral("No parent found for group First child")), !orphan.isEmpty());
}

QTEST_MAIN(TstTabPages)
#include "tst_tab_pages.moc"
