/*
 * Generates the large benchmark definition as three INI text files in a given folder.
 * write_big_definition writes a modules.ini that names the device BIG_DEVICE_NAME and points at
 * base.ini and big.ini, then the fixed base text, then the text built by conf_file. conf_file
 * lists the groups and a Tools menu, then for each group emits BIG_ITEMS_PER_GROUP items through
 * item() into a section g<N>, followed by a section g<N>.TX2 with extra variant items and replaced
 * read commands. The files are written in that order, and writing stops at the first one that
 * fails.
 */
#include "big_definition.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace mirelo::bench {

namespace {

// Truncates any earlier file so that a rerun replaces its content; returns false only when the
// file cannot be opened, since the result of write is not checked.
bool write_file(const QString& path, const QString& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    f.write(text.toUtf8());
    return true;
}

// Each \\r in the source puts a backslash and an r into the file, not a carriage return; the two
// ID answers select the variant TX1 (dfvn 12) or TX2 (dfvn 13).
QString base_file() {
    return QStringLiteral("[configuration_parameters]\ncmd_wait_ms_default = 0\n"
                          "[special_commands]\nreset1_cmd = RESET\\r\nreset1_response = OK\\r\n"
                          "[setup_read_on]\nsetup1_cmd = CFG ON\\r\nsetup1_response = OK\\r\n"
                          "[setup_read_off]\nsetup1_cmd = CFG OFF\\r\nsetup1_response = OK\\r\n"
                          "[setup_write_on]\nsetup1_cmd = CFG W\\r\nsetup1_response = OK\\r\n"
                          "[setup_write_off]\nsetup1_cmd = CFG OFF\\r\nsetup1_response = OK\\r\n"
                          "[determine_device]\n"
                          "device1_cmd = ID?\\r\ndevice1_response = ID=TX1\ndevice1_variant = TX1\n"
                          "device1_dfvn = 12\ndevice1_sn_re = SN=(\\d+)\n"
                          "device2_cmd = ID?\\r\ndevice2_response = ID=TX2\ndevice2_variant = TX2\n"
                          "device2_dfvn = 13\ndevice2_sn_re = SN=(\\d+)\n");
}

// Emits one item under the key prefix c: its read and write commands, three widgets named w<i>a,
// w<i>b and w<i>c, and one attribute a<i>. For i = 7 the widgets are w7a, w7b and w7c, the
// commands are AT+R7? and AT+W7={data}, and the attribute is a7.
void item(QTextStream& out, const QString& c, int i, const QString& dfvns) {
    const QString w = QStringLiteral("w%1").arg(i);
    out << c << "_dfvns = " << dfvns << "\n"
        << c << "_read_cmd = AT+R" << i << "?\\r\n"
        << c << "_read_response = ^OK\n"
        << c << "_write_cmd = AT+W" << i << "={data}\\r\n"
        << c << "_write_response = ^OK\\r$\n"
        << c << "_read_array = INDEXED,0,3\n"
        << c << "_write_array = INDEXED,0,3\n"
        << c << "_widget1 = " << w << "a\n"
        << c << "_widget2 = " << w << "b\n"
        << c << "_widget3 = " << w << "c\n"
        << c << "_attribute1 = a" << i << "\n"
        << w << "a_label = Value " << i << "\n"
        << w << "a_widget = LINEEDIT\n"
        << w << "a_value = OK (\\d+),\n"
        << w << "a_help = Value\\tof item " << i << "\n"
        << w << "b_label = Mode\n"
        << w << "b_widget = COMBOBOX\n"
        << w << "b_value = ,(\\d)\n"
        << w << "b_range = 0,1,2\n"
        << w << "b_map = Off,Low,High\n"
        << w << "c_label = Flag\n"
        << w << "c_widget = CHECKBOX\n"
        << w << "c_flags = READONLY,NEXTCOLUMN\n"
        << w << "c_order = 5\n"
        << "a" << i << "_name = attr" << i << "\n"
        << "a" << i << "_value = A=(\\d+)\n";
}

QString conf_file() {
    QString text;
    QTextStream out(&text);
    out << "[configuration_parameters]\nresponse_wait_ms_default = 250\n[configuration_groups]\n";
    for (int g = 0; g < BIG_GROUPS; ++g) {
        out << "group" << g << "_name = Group " << g << "\ngroup" << g << "_section = g" << g << "\n";
    }
    out << "[configuration_menus]\nmenu1_name = Tools\nmenu1_section = tools\n"
        << "[tools]\ntool1_dfvns = 12,13\ntool1_cmd = REBOOT\\r\ntool1_response = OK\ntool1_widget1 = t1\n"
        << "t1_label = Reboot\nt1_widget = TOOLMENUENTRY\n";
    for (int g = 0; g < BIG_GROUPS; ++g) {
        out << "[g" << g << "]\n";
        for (int i = 0; i < BIG_ITEMS_PER_GROUP; ++i) {
            // Item prefixes are zero-padded to three digits, so i = 7 gives config007 and i = 499
            // gives config499.
            item(out, QStringLiteral("config%1").arg(i, 3, 10, QLatin1Char('0')), i, QStringLiteral("12,13"));
        }
        // The variant adds items and replaces some read commands.
        out << "[g" << g << ".TX2]\n";
        // Variant items continue the numbering after the base items, so with 500 base items the
        // first one is config500 with AT+R500?. Each pass also gives base item config00i the read
        // command AT+V<i>?, which replaces the read commands of the first ten base items in the
        // variant section.
        for (int i = 0; i < BIG_VARIANT_ITEMS_PER_GROUP; ++i) {
            item(out, QStringLiteral("config%1").arg(BIG_ITEMS_PER_GROUP + i, 3, 10, QLatin1Char('0')),
                 BIG_ITEMS_PER_GROUP + i, QStringLiteral("13"));
            out << QStringLiteral("config%1").arg(i, 3, 10, QLatin1Char('0')) << "_read_cmd = AT+V" << i
                << "?\\r\n";
        }
    }
    // Flushes the stream so that its buffered text reaches the string before the string is
    // returned.
    out.flush();
    return text;
}

} // namespace

// The && chain stops at the first failed write, so the later files are not written and any earlier
// ones stay on disk.
bool write_big_definition(const QString& dir) {
    const QDir folder(dir);
    return write_file(folder.filePath(QStringLiteral("modules.ini")),
                      QStringLiteral(
                          "[modules]\nmodule1_name = %1\nmodule1_conf = big.ini\nmodule1_base = base.ini\n")
                          .arg(QLatin1String(BIG_DEVICE_NAME))) &&
           write_file(folder.filePath(QStringLiteral("base.ini")), base_file()) &&
           write_file(folder.filePath(QStringLiteral("big.ini")), conf_file());
}

} // namespace mirelo::bench
