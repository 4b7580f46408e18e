// The log sink of the device links: one line per transmitted or received chunk ("TX 'AT\r'"). Links call
// append() from any thread; receivers connect to line() and get the lines on their own thread, queued, in
// the order each thread produced them.
#pragma once

#include <QObject>
#include <QString>

namespace mirelo {

class LinkLog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void append(const QString& text) { Q_EMIT line(text); }

Q_SIGNALS:
    void line(const QString& text);
};

} // namespace mirelo
