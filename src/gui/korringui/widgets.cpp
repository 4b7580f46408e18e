/*
 * Supplies the Discover window's widgets. HostLineEdit joins an editable address box and a port
 * field into ip:port. ConnectButtons turns its two buttons into connect_requested and
 * disconnect_requested and manages which button is enabled. DiscoveryTable fills rows in arrival
 * order and reports the chosen row's three texts, and DeviceData shows ten read-only fields that
 * fall back to their own labels. None of these widgets holds the link; they only emit signals and
 * take text.
 */
#include "widgets.h"

#include "korringui/messages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>

namespace mirelo::korringui {

namespace {

constexpr const char DEFAULT_PORT[] = "8000";
constexpr int TABLE_COLUMNS = 3;

// Lists the IPv4 addresses of every interface, including loopback, in the order QNetworkInterface
// gives them. If the list is empty, the constructor shows a placeholder entry instead.
QStringList local_ipv4_addresses() {
    QStringList addresses;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            addresses << address.toString();
        }
    }
    return addresses;
}

} // namespace

HostLineEdit::HostLineEdit(const QString& title, const std::optional<QString>& ip,
                           const std::optional<QString>& port, bool show_ip, bool show_port,
                           const QString& ip_tip, const QString& port_tip, QWidget* parent)
    : QGroupBox(title, parent), ip_(new QComboBox(this)), port_(new QLineEdit(this)) {
    ip_->setEditable(true);
    // NoInsert keeps typed text out of the list, so currentText returns what was typed without
    // adding an item.
    ip_->setInsertPolicy(QComboBox::NoInsert);
    // A given ip becomes the box's only entry; without one, the box offers the local IPv4
    // addresses.
    const QStringList addresses = ip ? QStringList{*ip} : local_ipv4_addresses();
    ip_->addItems(addresses.isEmpty() ? QStringList{QString::fromLatin1(NO_IP_ADDRESS_FOUND)} : addresses);
    ip_->setToolTip(ip_tip);
    ip_->setAccessibleName(title);
    // The text field of the editable box is what takes the focus and the typing.
    ip_->lineEdit()->setAccessibleName(title);
    ip_->lineEdit()->setAccessibleDescription(ip_tip);
    ip_->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    port_->setText(port.value_or(QString::fromLatin1(DEFAULT_PORT)));
    // Only integers from 1 to 65535 can be typed. An empty field still passes as intermediate
    // input, and get_host treats it as no host.
    port_->setValidator(new QIntValidator(1, 65535, port_));
    port_->setToolTip(port_tip);
    port_->setAccessibleName(title);

    auto* row = new QHBoxLayout(this);
    // A hidden part keeps its text and is still read by get_host, so a box built with show_ip
    // false still reports its preset ip together with the port.
    if (show_ip) {
        row->addWidget(ip_, 1);
    } else {
        ip_->hide();
    }
    if (show_port) {
        row->addWidget(port_, 1);
    } else {
        port_->hide();
    }
}

std::optional<QString> HostLineEdit::get_host() const {
    const QString ip = ip_->currentText();
    const QString port = port_->text();
    if (ip.isEmpty() || port.isEmpty()) {
        return std::nullopt;
    }
    return ip + QLatin1Char(':') + port;
}

// Enables or disables both fields without hiding them; a part hidden at construction stays hidden.
void HostLineEdit::show_widget(bool on) {
    ip_->setEnabled(on);
    port_->setEnabled(on);
}

ConnectButtons::ConnectButtons(const QString& title, QWidget* parent)
    : QGroupBox(title, parent), connect_(new QPushButton(QString::fromLatin1(DISCOVER_BUTTON), this)),
      disconnect_(new QPushButton(QString::fromLatin1(RESTART_BUTTON), this)) {
    // Restart starts disabled, and both click handlers leave it off, so only allow_restart turns
    // it on.
    disconnect_->setEnabled(false);
    auto* row = new QHBoxLayout(this);
    row->addWidget(connect_);
    row->addWidget(disconnect_);
    // Both buttons are disabled before the signal, so a second click cannot arrive during the
    // connect step.
    connect(connect_, &QPushButton::clicked, this, [this] {
        connect_->setEnabled(false);
        disconnect_->setEnabled(false);
        Q_EMIT connect_requested();
    });
    connect(disconnect_, &QPushButton::clicked, this, [this] {
        connect_->setEnabled(true);
        disconnect_->setEnabled(false);
        Q_EMIT disconnect_requested();
    });
}

void ConnectButtons::click_connect() {
    connect_->click();
}

// click() runs the same handler as a user's click: Discover comes back on and disconnect_requested
// is emitted. A disabled button ignores click(), so this does nothing while Restart is off.
void ConnectButtons::click_disconnect() {
    disconnect_->click();
}

void ConnectButtons::allow_restart(bool on) {
    disconnect_->setEnabled(on);
}

// rows is the row count that clear_table returns to. Entries fill these empty rows from the top
// before add_entry inserts new ones.
DiscoveryTable::DiscoveryTable(int rows, QWidget* parent)
    : QTableWidget(rows, TABLE_COLUMNS, parent), first_rows_(rows) {
    setHorizontalHeaderLabels({QString::fromLatin1(TABLE_HEADER_IP), QString::fromLatin1(TABLE_HEADER_NAME),
                               QString::fromLatin1(TABLE_HEADER_MAC)});
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAccessibleName(QString::fromLatin1(TABLE_ACCESSIBLE_NAME));
    setAccessibleDescription(QString::fromLatin1(TABLE_ACCESSIBLE_DESCRIPTION));
    // Tab leaves the table for the next control; the arrow keys move between the rows.
    setTabKeyNavigation(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The first rows fit at the window's smallest size, and more scroll; row numbers would only take
    // width from the entries.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(fontMetrics().height());
    // Each row is one text line tall plus 6 pixels, and the size is fixed.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    connect(this, &QTableWidget::itemSelectionChanged, this, &DiscoveryTable::selected_row);
    // Enter (or a double click) on a row asks for it again, as a new selection would: the keyboard's way
    // to repeat a request that got no answer.
    connect(this, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        // Pre-made empty rows have no item, so activating one emits nothing.
        if (index.isValid() && item(index.row(), 0) != nullptr) {
            emit_row(index.row());
        }
    });
}

void DiscoveryTable::add_entry(const QString& ip, const QString& name, const QString& mac) {
    // Example: with rows 10, the eleventh entry finds next_row_ 10 equal to rowCount and inserts a
    // row. The first ten entries only fill existing rows.
    if (next_row_ >= rowCount()) {
        insertRow(next_row_);
    }
    int column = 0;
    for (const QString& text : {ip, name, mac}) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        setItem(next_row_, column++, item);
    }
    ++next_row_;
}

void DiscoveryTable::clear_table() {
    // If clearSelection fires itemSelectionChanged, selected_row finds nothing selected and emits
    // nothing.
    clearSelection();
    clearContents();
    setRowCount(first_rows_);
    next_row_ = 0;
}

void DiscoveryTable::selected_row() {
    const QList<QTableWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    // With SelectRows, the selection holds the items of one row; the row of the first item is the
    // one reported.
    emit_row(selected.first()->row());
}

void DiscoveryTable::emit_row(int row) {
    // A missing cell reads as an empty string, so a row that is not fully filled still reports all
    // three columns.
    const auto text = [this, row](int column) {
        const QTableWidgetItem* cell = item(row, column);
        return cell ? cell->text() : QString();
    };
    Q_EMIT row_selected(row, text(0), text(1), text(2));
}

DeviceData::DeviceData(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
    auto* grid = new QGridLayout(this);
    const DeviceDataRow rows[] = {ROW_IP_TYPE,    ROW_IP_MODE,       ROW_MAC,         ROW_CURRENT_IP,
                                  ROW_LOCAL_PORT, ROW_REMOTE_SERVER, ROW_REMOTE_PORT, ROW_SUBNET_MASK,
                                  ROW_GATEWAY_IP, ROW_DNS_IP};
    for (const DeviceDataRow& row : rows) {
        const QString label = QString::fromLatin1(row.label);
        // Each field starts with its own label as its text, the same text restart puts back, so an
        // unread field shows what it stands for.
        auto* edit = new QLineEdit(label, this);
        edit->setReadOnly(true);
        // Out of the Tab order like every read-only field; a click still selects its text for copying, and a
        // screen reader reads it with the group.
        edit->setFocusPolicy(Qt::ClickFocus);
        edit->setToolTip(QString::fromLatin1(row.help));
        edit->setAccessibleName(label);
        auto* caption = new QLabel(label, this);
        caption->setBuddy(edit);
        // The grid row is the count of fields so far, so fields_ follows the order of rows[]. The
        // index constants the setters use must match that order.
        const int index = int(fields_.size());
        grid->addWidget(caption, index, 0);
        grid->addWidget(edit, index, 1);
        fields_.push_back(edit);
        labels_ << label;
    }
}

void DeviceData::restart() {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        fields_[i]->setText(labels_.at(int(i)));
    }
}

void DeviceData::set_text_ip_type(const QString& text) {
    fields_[IP_TYPE]->setText(text);
}
void DeviceData::set_text_work_mode(const QString& text) {
    fields_[IP_MODE]->setText(text);
}
void DeviceData::set_text_mac(const QString& text) {
    fields_[MAC]->setText(text);
}
void DeviceData::set_text_current_ip(const QString& text) {
    fields_[CURRENT_IP]->setText(text);
}
void DeviceData::set_text_local_port(const QString& text) {
    fields_[LOCAL_PORT]->setText(text);
}
void DeviceData::set_text_remote_server(const QString& text) {
    fields_[REMOTE_SERVER]->setText(text);
}
void DeviceData::set_text_remote_port(const QString& text) {
    fields_[REMOTE_PORT]->setText(text);
}
void DeviceData::set_text_subnet_mask(const QString& text) {
    fields_[SUBNET_MASK]->setText(text);
}
void DeviceData::set_text_gateway_ip(const QString& text) {
    fields_[GATEWAY_IP]->setText(text);
}
void DeviceData::set_text_dns_ip(const QString& text) {
    fields_[DNS_IP]->setText(text);
}

} // namespace mirelo::korringui
