/*
 * Builds the rich-text label shown on the empty page area. It names the Device setup, Device read
 * and File read entries with their menu titles and their current keys. Every title, entry name and
 * key comes from the given menu's actions, is cleaned of mnemonic markers and is HTML-escaped
 * before being put into the text.
 */
#include "first_start_hint.h"

#include "app/text_format.h"
#include "setup/menu.h"
#include "window_messages.h"

#include <QAction>
#include <QKeySequence>

namespace mirelo {

namespace {

// "Device > Read device (Ctrl+R)": the entry's place in the menus and its key as this system writes it.
QString entry(const SetupMenu& menu, const QAction* action) {
    QString name = action->text();
    // Mnemonic markers are dropped, so "&Read" shows as "Read".
    name.remove(QLatin1Char('&'));
    QString title = menu.title();
    title.remove(QLatin1Char('&'));
    // Escaped because the label renders rich text; a key such as "Ctrl+<" would otherwise be read
    // as markup.
    return format(FIRST_START_ENTRY, title.toHtmlEscaped(), name.toHtmlEscaped(),
                  action->shortcut().toString(QKeySequence::NativeText).toHtmlEscaped());
}

} // namespace

FirstStartHint::FirstStartHint(const SetupMenu& menu, QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("first_start_hint"));
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A margin of one line height keeps the spacing in step with the font size.
    setMargin(fontMetrics().height());
    setText(text_for(menu));
    setAccessibleName(QString::fromLatin1(FIRST_START_NAME));
}

QString FirstStartHint::text_for(const SetupMenu& menu) {
    return format(FIRST_START_TEXT, entry(menu, menu.get_device_setup()), entry(menu, menu.get_device_read()),
                  entry(menu, menu.get_file_read()), QString::fromLatin1(KEY_HELP));
}

} // namespace mirelo
