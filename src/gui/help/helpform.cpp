/*
 * Shows one help page set in a non-modal dialog that deletes itself when it is closed. Back and
 * Home drive the text browser's own history. Back's enabled state follows the browser's
 * backwardAvailable signal. Each change of source updates the title label on the toolbar, and the
 * size is fitted to the screen.
 */
#include "help/helpform.h"

#include "app/messages.h"
#include "app/text_format.h"
#include "utils.h"
#include "utils/screen_fit.h"
#include "window_messages.h"

#include <QLabel>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

namespace mirelo {

HelpForm::HelpForm(const QString& page, QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_GroupLeader);

    // Created without a parent; adding it to the layout below makes the dialog its parent.
    textBrowser = new QTextBrowser;
    backAction = create_action(this, QString::fromLatin1(HELP_BACK_TEXT), {}, QKeySequence::Back,
                               QString::fromLatin1(HELP_BACK_ICON));
    homeAction = create_action(this, QString::fromLatin1(HELP_HOME_TEXT), {},
                               QKeySequence(QString::fromLatin1(HELP_HOME_KEY)), QString::fromLatin1(HELP_HOME_ICON));
    connect(backAction, &QAction::triggered, textBrowser, &QTextBrowser::backward);
    connect(homeAction, &QAction::triggered, textBrowser, &QTextBrowser::home);
    // Back looks usable only where there is a page to go back to.
    backAction->setEnabled(false);
    // Keeps Back in step with the browser's history from then on, after starting off disabled.
    connect(textBrowser, &QTextBrowser::backwardAvailable, backAction, &QAction::setEnabled);
    pageLabel = new QLabel;

    auto* toolBar = new QToolBar;
    toolBar->addAction(backAction);
    toolBar->addAction(homeAction);
    toolBar->addWidget(pageLabel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolBar);
    layout->addWidget(textBrowser, 1);

    // Connected before setSource, so the first page's title shows up in the label as well.
    connect(textBrowser, &QTextBrowser::sourceChanged, this, &HelpForm::updatePageTitle);
    // Relative names such as a page with an anchor are resolved against this search path.
    textBrowser->setSearchPaths({QString::fromLatin1(HELP_SEARCH_PATH)});
    // Links to outside addresses open in the desktop's browser instead of inside this one.
    textBrowser->setOpenExternalLinks(true);
    textBrowser->setSource(QUrl(page));

    // Smaller where the screen is: the window stays whole on a small screen or at a large scale factor.
    resize(fitted_size(this, QSize(HELP_FORM_WIDTH, HELP_FORM_HEIGHT)));
    setWindowTitle(format(HELP_FORM_TITLE, APP_NAME));
}

void HelpForm::updatePageTitle() {
    // The title comes from the loaded page's title element; a page without one leaves the label
    // empty.
    pageLabel->setText(textBrowser->documentTitle());
}

} // namespace mirelo
