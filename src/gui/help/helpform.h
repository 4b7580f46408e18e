// The help browser: the help pages compiled into the program, with Back and Home and the title of the page
// shown. Each request opens a new one, which deletes itself when closed.
#pragma once

#include <QDialog>
#include <QString>

class QAction;
class QLabel;
class QTextBrowser;

namespace mirelo {

class HelpForm : public QDialog {
    Q_OBJECT
public:
    // Opens on `page`, a file name under ":/help".
    explicit HelpForm(const QString& page, QWidget* parent = nullptr);

    // Shows the title of the page now in the browser.
    void updatePageTitle();

    QTextBrowser* browser() const { return textBrowser; }
    QLabel* page_label() const { return pageLabel; }
    QAction* back_action() const { return backAction; }
    QAction* home_action() const { return homeAction; }

private:
    QAction* backAction;
    QAction* homeAction;
    QLabel* pageLabel;
    QTextBrowser* textBrowser;
};

} // namespace mirelo
