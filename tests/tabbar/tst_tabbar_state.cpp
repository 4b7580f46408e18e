// The tab state of pages and tab widgets: the machine's transitions, how a report travels from a control
// up to the top-level tabs, and the colours the tabs are painted in.
#include "tabbar/tabbar.h"

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QtTest>

#include <memory>

using namespace mirelo;

namespace {

using State = TabBarState::State;

// A top-level tab widget in a window that takes no reports, with `pages` empty pages.
struct Tabs {
    explicit Tabs(int pages = 2)
        : window(std::make_unique<QWidget>()), tabs(new DynamicTabBar(window.get())) {
        tabs->set_page_yield([] {});
        for (int i = 0; i < pages; ++i) {
            tabs->add_dynamic_tab(QStringLiteral("Tab %1").arg(i), QStringLiteral("Group %1").arg(i), {}, {});
        }
        window->resize(400, 300);
        // Room for every tab: a tab with a state icon beside its title is wider.
        tabs->resize(window->size());
    }
    DynamicTabPage* page(int i) const { return tabs->pages().at(static_cast<std::size_t>(i)); }

    std::unique_ptr<QWidget> window;
    DynamicTabBar* tabs;
};

// The colour in the middle of tab `index`, a little below its top edge (unselected tabs sit 2 px lower).
QColor tab_colour(TabBarColour* bar, int index) {
    const QImage image = bar->grab().toImage();
    const QRect rect = bar->tabRect(index);
    return image.pixelColor(rect.left() + 4, rect.top() + rect.height() - 5);
}

} // namespace

class TstTabBarState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void machine_data();
    void machine();
    void report_travel();
    void self_transition_paints_again();
    void nested_tab_bar_turns_outer_tab_red();
    void tab_colours_painted();
    void colour_outside_tabs_ignored();
    void group_label_default();
};

// Operations on a page with two controls (a, b) and the state it must be in after each.
void TstTabBarState::machine_data() {
    QTest::addColumn<QString>("operations");
    QTest::addColumn<QString>("states");
    // c: changed, e: error, u: unchanged; upper case a or b names the control.
    QTest::newRow("changed then back") << "ca ua"
                                       << "changed unchanged";
    QTest::newRow("changed then error then back") << "ca eb ua ub"
                                                  << "changed error error unchanged";
    QTest::newRow("changed over error stays error") << "eb ca ua"
                                                    << "error error error";
    QTest::newRow("error corrected to changed") << "eb ca cb"
                                                << "error error changed";
    QTest::newRow("error of one control moves to changed") << "ea ca"
                                                           << "error changed";
    QTest::newRow("unchanged stays unchanged") << "ua ub"
                                               << "unchanged unchanged";
    QTest::newRow("one changed of two back") << "ca cb ua ub"
                                             << "changed changed changed unchanged";
}

void TstTabBarState::machine() {
    QFETCH(QString, operations);
    QFETCH(QString, states);
    Tabs t(1);
    QObject a;
    QObject b;
    const QStringList ops = operations.split(QLatin1Char(' '));
    const QStringList expected = states.split(QLatin1Char(' '));
    QCOMPARE(ops.size(), expected.size());
    DynamicTabPage* page = t.page(0);
    for (int i = 0; i < ops.size(); ++i) {
        const QObject* control = ops[i][1] == QLatin1Char('a') ? &a : &b;
        switch (ops[i][0].toLatin1()) {
        case 'c':
            page->set_changed(control);
            break;
        case 'e':
            page->set_error(control);
            break;
        default:
            page->set_unchanged(control);
            break;
        }
        const State state = page->state().state();
        const QString name = state == State::changed ? QStringLiteral("changed")
                             : state == State::error ? QStringLiteral("error")
                                                     : QStringLiteral("unchanged");
        QVERIFY2(name == expected[i], qPrintable(QStringLiteral("after %1: %2").arg(ops[i], name)));
        // The tab widget follows its page.
        QCOMPARE(t.tabs->state().state(), state);
    }
}

void TstTabBarState::report_travel() {
    Tabs t(2);
    QObject a;
    QObject b;
    DynamicTabPage* page = t.page(1);
    page->set_changed(&a);
    QCOMPARE(t.tabs->state().items_changed(), std::vector<TabEntry>{1});
    QVERIFY(t.tabs->colour_bar()->tab_style_sheet(1).contains(QLatin1String("background: lightyellow")));
    page->set_error(&b);
    QCOMPARE(t.tabs->state().items_error(), std::vector<TabEntry>{1});
    QVERIFY(t.tabs->state().items_changed().empty());
    QVERIFY(t.tabs->colour_bar()->tab_style_sheet(1).contains(QLatin1String("background: red")));
    // A control on a page that holds an error is changed: the page is not entered again, the tab stays red.
    page->set_changed(&a);
    QCOMPARE(page->state().state(), State::error);
    QVERIFY(t.tabs->colour_bar()->tab_style_sheet(1).contains(QLatin1String("background: red")));
    // Leaving the error takes a guard that holds: with a still changed, an unchanged report of b does
    // not move the page; b reported as changed (corrected) does.
    page->set_unchanged(&b);
    QCOMPARE(page->state().state(), State::error);
    page->set_changed(&b);
    QCOMPARE(page->state().state(), State::changed);
    QVERIFY(t.tabs->colour_bar()->tab_style_sheet(1).contains(QLatin1String("background: yellow")));
    page->set_unchanged(&b);
    QCOMPARE(page->state().state(), State::changed);
    page->set_unchanged(&a);
    QCOMPARE(page->state().state(), State::unchanged);
    QCOMPARE(t.tabs->state().state(), State::unchanged);
    QVERIFY(t.tabs->colour_bar()->tab_style_sheet(1).contains(QLatin1String("background: lightgrey")));
    // The other page never took part.
    QVERIFY(t.tabs->colour_bar()->tab_style_sheet(0).contains(QLatin1String("background: lightgrey")));
}

// Entering the state a page is already in reports again, so the tab is painted again.
void TstTabBarState::self_transition_paints_again() {
    Tabs t(1);
    QObject a;
    QObject b;
    t.page(0)->set_changed(&a);
    t.tabs->colorTab(0, QStringLiteral("white"), QStringLiteral("lightgrey"));
    t.page(0)->set_changed(&b);
    QVERIFY(t.tabs->colour_bar()->tab_style_sheet(0).contains(QLatin1String("background: yellow")));
}

void TstTabBarState::nested_tab_bar_turns_outer_tab_red() {
    Tabs t(1);
    WidgetRow nested;
    nested.widget = QString::fromLatin1(WIDGET_TYPE_TABBAR);
    nested.label = QStringLiteral("Nested");
    t.tabs->add_dynamic_tab(QStringLiteral("Outer"), QStringLiteral("Outer group"), {nested}, {});
    DynamicTabPage* outer = t.page(1);
    QCOMPARE(outer->widget_items().size(), std::size_t(1));
    auto* inner_tabs = qobject_cast<NewTabBar*>(outer->widget_items().front());
    QVERIFY(inner_tabs != nullptr);
    inner_tabs->set_page_yield([] {});
    inner_tabs->add_dynamic_tab(QStringLiteral("Child A"), QStringLiteral("A"), {}, {});
    inner_tabs->add_dynamic_tab(QStringLiteral("Child B"), QStringLiteral("B"), {}, {});

    QObject control;
    inner_tabs->pages().at(1)->set_error(&control);
    QCOMPARE(inner_tabs->state().items_error(), std::vector<TabEntry>{1});
    QVERIFY(inner_tabs->colour_bar()->tab_style_sheet(1).contains(QLatin1String("background: red")));
    // The nested tab widget reports itself to its page as entry 0.
    QCOMPARE(outer->state().items_error(), std::vector<TabEntry>{0});
    QCOMPARE(t.tabs->state().items_error(), std::vector<TabEntry>{1});
    QVERIFY(t.tabs->colour_bar()->tab_style_sheet(1).contains(QLatin1String("background: red")));
    QVERIFY(t.tabs->colour_bar()->tab_style_sheet(0).isEmpty() ||
            t.tabs->colour_bar()->tab_style_sheet(0).contains(QLatin1String("background: lightgrey")));

    inner_tabs->pages().at(1)->set_unchanged(&control);
    QCOMPARE(outer->state().state(), State::unchanged);
    QVERIFY(t.tabs->colour_bar()->tab_style_sheet(1).contains(QLatin1String("background: lightgrey")));
}

void TstTabBarState::tab_colours_painted() {
    Tabs t(2);
    t.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    QObject a;
    t.page(1)->set_error(&a);
    TabBarColour* bar = t.tabs->colour_bar();
    QCOMPARE(tab_colour(bar, 0), QColor(QStringLiteral("white")));
    QCOMPARE(tab_colour(bar, 1), QColor(QStringLiteral("red")));
    t.tabs->setCurrentIndex(1);
    QCOMPARE(tab_colour(bar, 0), QColor(QStringLiteral("lightgrey")));
    QCOMPARE(tab_colour(bar, 1), QColor(QStringLiteral("lightpink")));
    t.page(1)->set_changed(&a);
    QCOMPARE(tab_colour(bar, 1), QColor(QStringLiteral("lightyellow")));
    t.tabs->setCurrentIndex(0);
    QCOMPARE(tab_colour(bar, 1), QColor(QStringLiteral("yellow")));
}

void TstTabBarState::colour_outside_tabs_ignored() {
    Tabs t(1);
    t.tabs->colorTab(1, QStringLiteral("red"), QStringLiteral("red"));
    t.tabs->colorTab(-1, QStringLiteral("red"), QStringLiteral("red"));
    QVERIFY(t.tabs->colour_bar()->tab_style_sheet(1).isEmpty());
    QVERIFY(t.tabs->colour_bar()->tab_style_sheet(-1).isEmpty());
}

void TstTabBarState::group_label_default() {
    Tabs t(0);
    t.tabs->add_dynamic_tab(QStringLiteral("Empty"), std::nullopt, {}, {});
    QCOMPARE(t.page(0)->group_box()->title(), QStringLiteral("Configuration Items"));
    QVERIFY(t.page(0)->widget_items().empty());
    QCOMPARE(t.tabs->tabText(0), QStringLiteral("Empty"));
}

QTEST_MAIN(TstTabBarState)
#include "tst_tabbar_state.moc"
