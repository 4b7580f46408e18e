// mirelo-gallery: one page of every widget kind, built from a definition of its own (by default the page
// fixture of the tests) with values unchanged, changed and in error, for screenshots and by-eye review.
//   mirelo-gallery [--modules DIR] [--page NAME] [--palette dark|light]
// --page shows the page of the group NAME (a child page shows inside its parent's nested tab widget);
// --palette dark shows the pages in the Fusion style with a dark palette.
#include "definitions/module.h"
#include "app/palette.h"
#include "gallery_values.h"
#include "tabbar/tabbar.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QStyleFactory>

#include <cstdio>

using namespace mirelo;

namespace {

constexpr char GALLERY_DEVICE[] = "Gallery";
constexpr char GALLERY_VARIANT[] = "G1";
constexpr char GALLERY_DFVN[] = "1";

// Makes the page of the named group current, and every tab widget on the way to it.
bool show_page(DynamicTabBar& tabs, const QString& name) {
    for (int i = 0; i < tabs.count(); ++i) {
        if (tabs.tabText(i) == name) {
            tabs.setCurrentIndex(i);
            return true;
        }
        for (auto* nested : tabs.widget(i)->findChildren<DynamicTabBar*>()) {
            if (show_page(*nested, name)) {
                tabs.setCurrentIndex(i);
                return true;
            }
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mirelo-gallery"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("One page of every widget kind of the configuration pages."));
    parser.addHelpOption();
    const QCommandLineOption modules(QStringLiteral("modules"), QStringLiteral("Definition directory."),
                                     QStringLiteral("DIR"), QStringLiteral(MIRELO_GALLERY_MODULES));
    const QCommandLineOption page(QStringLiteral("page"), QStringLiteral("Page to show."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption palette(QStringLiteral("palette"), QStringLiteral("Palette: dark or light."),
                                     QStringLiteral("NAME"), QStringLiteral("light"));
    parser.addOption(modules);
    parser.addOption(page);
    parser.addOption(palette);
    parser.process(app);
    if (parser.value(palette) == QLatin1String("dark")) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(dark_palette());
    }

    Module module(parser.value(modules), QStringLiteral("gallery"), QStringLiteral("gallery"));
    try {
        module.get_module_basic(QString::fromLatin1(GALLERY_DEVICE));
        module.device_variant = QString::fromLatin1(GALLERY_VARIANT);
        module.device_dfvn = QString::fromLatin1(GALLERY_DFVN);
        module.get_module_full();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot read the gallery definition: %s\n", error.what());
        return 1;
    }
    fill_gallery_values(module);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("mirelo page gallery"));
    auto* tabs = new DynamicTabBar(&window);
    window.setCentralWidget(tabs);
    std::vector<Group*> groups;
    for (const auto& group : module.groups) {
        groups.push_back(group.get());
    }
    add_group_pages(*tabs, groups);
    edit_gallery_pages(*tabs);
    if (parser.isSet(page) && !show_page(*tabs, parser.value(page))) {
        std::fprintf(stderr, "no page %s\n", qPrintable(parser.value(page)));
        return 2;
    }
    window.resize(window.sizeHint().expandedTo(QSize(960, 640)));
    window.show();
    return QApplication::exec();
}
