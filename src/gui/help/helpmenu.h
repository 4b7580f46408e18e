// The help menu: the About box and the help browser.
#pragma once

#include <QMenu>

namespace mirelo {

class HelpMenu : public QMenu {
    Q_OBJECT
public:
    explicit HelpMenu(QWidget* parent = nullptr);

    // The modal About box: name, version, rights, purpose, build identifier and the maker's web site.
    void help_about();
    // Opens a help browser on the start page, without blocking.
    void help_help();

    // The text of the About box.
    static QString about_text();
};

} // namespace mirelo
