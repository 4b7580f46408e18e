// Speed of the definition-file reader on a generated definition of 5,000 items: reading the text, listing
// each item's widgets by filter as the full stage does, and looking values up.
#include "definitions/module_configparser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <cstdio>

using namespace mirelo;

namespace {

constexpr int ITEMS = 5000;

// `groups` sections sharing the items evenly; every item has a read and a write command, two widgets and
// an attribute, and every widget its definition.
QString definition(int groups) {
    QString text;
    QTextStream out(&text);
    out << "[DEFAULT]\ncmd_wait_ms = 0\n";
    const int per_group = ITEMS / groups;
    for (int g = 0; g < groups; ++g) {
        out << "[group" << g << "]\n";
        for (int i = 0; i < per_group; ++i) {
            const QString c = QStringLiteral("config%1").arg(i, 4, 10, QLatin1Char('0'));
            out << c << "_dfvns = 12,13\n"
                << c << "_read_cmd = AT+R" << i << "?\\r\n"
                << c << "_read_response = ^OK (.*)\\r$\n"
                << c << "_write_cmd = AT+W" << i << "={data}\\r\n"
                << c << "_write_response = ^OK\\r$\n"
                << c << "_widget1 = w" << i << "a\n"
                << c << "_widget2 = w" << i << "b\n"
                << c << "_attribute1 = a" << i << "\n"
                << "w" << i << "a_label = Value %(w" << i << "a_widget)s\n"
                << "w" << i << "a_widget = LINEEDIT\n"
                << "w" << i << "b_label = Other\n"
                << "w" << i << "b_widget = COMBOBOX\n"
                << "w" << i << "b_range = 0,1,2\n"
                << "a" << i << "_name = attr" << i << "\n";
        }
    }
    out.flush();
    return text;
}

// Reads the definition and walks it the way the full stage does; returns the number of values read.
qint64 walk(const QString& text, qint64& read_ms, qint64& walk_ms) {
    QElapsedTimer timer;
    timer.start();
    ModuleConfigParser parser;
    parser.read_string(text, QStringLiteral("bench.ini"));
    read_ms = timer.restart();
    qint64 values = 0;
    for (const QString& section : parser.sections()) {
        QStringList items = parser.options(section, QStringLiteral("config[0-9]{1,4}_dfvns$"));
        items.sort();
        for (QString item : items) {
            item.chop(6);
            values += parser.get_config(section, item + QStringLiteral("_read_cmd"))->size() > 0;
            values += parser.get_config(section, item + QStringLiteral("_read_response"))->size() > 0;
            values += parser.get_config(section, item + QStringLiteral("_write_cmd"))->size() > 0;
            values += parser.get_config(section, item + QStringLiteral("_cmd_wait_ms"), QStringLiteral("0"))
                          .has_value();
            const QStringList widgets =
                parser.options(section, item + QStringLiteral("_widget[0-9]{1,3}$"), true);
            for (const QString& widget : widgets) {
                values += parser.get_config(section, widget + QStringLiteral("_label"))->size() > 0;
                values += parser.get_config(section, widget + QStringLiteral("_widget"))->size() > 0;
                values += parser.get_config(section, widget + QStringLiteral("_range"), std::nullopt, false)
                              .has_value();
            }
            values += parser.options(section, item + QStringLiteral("_attribute[0-9]{1,3}$"), true).size();
        }
    }
    walk_ms = timer.elapsed();
    return values;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (const int groups : {50, 1}) {
        const QString text = definition(groups);
        qint64 read_ms = 0;
        qint64 walk_ms = 0;
        const qint64 values = walk(text, read_ms, walk_ms);
        std::printf("read_%d_sections: %lld ms\n", groups, static_cast<long long>(read_ms));
        std::printf("walk_%d_sections: %lld ms\n", groups, static_cast<long long>(walk_ms));
        std::printf("values_%d_sections: %lld count\n", groups, static_cast<long long>(values));
    }
    return 0;
}
