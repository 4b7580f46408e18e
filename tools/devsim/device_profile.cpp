/*
 * Builds the parameter tables of the two simulated device families from small factories. Checks
 * are closures of type Accepts that receive the value and the ParameterStore, so one parameter's
 * check can read another's stored value. Builders such as plain, read_only, indexed and list fill
 * a ParameterSpec, and network, only_on and of_class adjust a copy of it. pager_encoder and
 * transmitter_4471 each return a new profile, by_name picks one of them by name, and variant and
 * parameter look entries up by key or by name.
 */
#include "device_profile.h"

#include "parameter_store.h"

#include <QRegularExpression>

#include <stdexcept>

namespace mirelo::devsim {

namespace {

using Accepts = std::function<bool(const QString&, const ParameterStore&)>;

// Default values are functions of the variant and the index; constant ignores both.
std::function<QString(const QString&, int)> constant(const QString& value) {
    return [value](const QString&, int) {
        return value;
    };
}

// An exact string match, so "01" or " 1" fails a check built on OFF_ON.
Accepts one_of(const QStringList& values) {
    return [values](const QString& value, const ParameterStore&) {
        return values.contains(value);
    };
}

// anchoredPattern makes the whole value match, not just a part of it: "0f" passes [0-9a-fA-F]{2}
// but "0ff" does not.
Accepts matches(const QString& pattern) {
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    return [re](const QString& value, const ParameterStore&) {
        return re.match(value).hasMatch();
    };
}

// Decimal whole numbers from low to high; also requires a multiple of `step` when given.
Accepts number_between(qlonglong low, qlonglong high, qlonglong step = 1) {
    return [=](const QString& value, const ParameterStore&) {
        // At most ten digits with an optional minus, so toLongLong cannot overflow; a plus sign,
        // spaces or an empty value fail here.
        static const QRegularExpression digits(QStringLiteral("^-?[0-9]{1,10}$"));
        if (!digits.match(value).hasMatch()) {
            return false;
        }
        const qlonglong n = value.toLongLong();
        // Example: FREQ's default 466075000 is 74572 × 6250 and passes, while 466076000 leaves a
        // remainder of 1000 and fails.
        return n >= low && n <= high && n % step == 0;
    };
}

// Counts QString characters (UTF-16 code units); an empty value passes.
Accepts text_up_to(int length) {
    return [length](const QString& value, const ParameterStore&) {
        return value.size() <= length;
    };
}

Accepts ipv4_address() {
    return [](const QString& value, const ParameterStore&) {
        const QStringList parts = value.split(QLatin1Char('.'));
        if (parts.size() != 4) {
            return false;
        }
        for (const QString& part : parts) {
            bool ok = false;
            const int octet = part.toInt(&ok);
            // Rejects empty parts as in "1..2.3", parts over three characters such as "0001", and
            // values outside 0 to 255 such as "256".
            if (!ok || part.isEmpty() || part.size() > 3 || octet < 0 || octet > 255) {
                return false;
            }
        }
        return true;
    };
}

// Two letters from the listed case pairs, a digit 0 to 2, six digits, a space and a digit 1 to 4,
// for example "CA0999999 4"; used through matches, the whole value must fit it.
const QString CAP_PATTERN = QStringLiteral("(CA|CN|ca|cn|Ca|Cn)[0-2][0-9]{6} [1-4]");

// Sets the name, a constant default and the check, leaving the other spec fields at their
// defaults.
ParameterSpec plain(const QString& name, const QString& default_value, Accepts accepts) {
    ParameterSpec spec;
    spec.name = name;
    spec.default_value = constant(default_value);
    spec.accepts = std::move(accepts);
    return spec;
}

// Sets no accepts function, so this spec's check stays empty.
ParameterSpec read_only(const QString& name, std::function<QString(const QString&, int)> default_value) {
    ParameterSpec spec;
    spec.name = name;
    spec.read_only = true;
    spec.default_value = std::move(default_value);
    return spec;
}

// These wrappers take the spec by value and return the changed copy, so they nest around the
// builders, as in only_on(plain(...), tx2).
ParameterSpec network(ParameterSpec spec) {
    spec.network = true;
    return spec;
}

ParameterSpec only_on(ParameterSpec spec, const QStringList& variants) {
    spec.variants = variants;
    return spec;
}

ParameterSpec of_class(ParameterSpec spec, ParameterClass value_class) {
    spec.value_class = value_class;
    return spec;
}

// The defaults function receives the index, so each index can start with its own value.
ParameterSpec indexed(const QString& name, int first, int last,
                      std::function<QString(const QString&, int)> defaults, Accepts accepts) {
    ParameterSpec spec;
    spec.name = name;
    spec.kind = ParameterKind::Indexed;
    spec.first = first;
    spec.last = last;
    spec.default_value = std::move(defaults);
    spec.accepts = std::move(accepts);
    return spec;
}

// Wraps the per-entry check: the value must split on commas into exactly size entries, each of
// them accepted. CHNAMES' "Main,Backup,Test,Spare" gives 4 entries and passes, "Main,Backup" gives
// 2 and fails, and an empty entry reaches the entry check as an empty string.
ParameterSpec list(const QString& name, int size, const QString& default_value, Accepts each) {
    ParameterSpec spec;
    spec.name = name;
    spec.kind = ParameterKind::List;
    spec.list_size = size;
    spec.default_value = constant(default_value);
    spec.accepts = [size, each](const QString& value, const ParameterStore& store) {
        const QStringList entries = value.split(QLatin1Char(','));
        if (entries.size() != size) {
            return false;
        }
        for (const QString& entry : entries) {
            if (!each(entry, store)) {
                return false;
            }
        }
        return true;
    };
    return spec;
}

const QStringList OFF_ON = {QStringLiteral("0"), QStringLiteral("1")};

} // namespace

// Builds a new pager encoder profile with the AT command prefix and two variant rows.
DeviceProfile DeviceProfile::pager_encoder() {
    DeviceProfile p;
    p.family_ = Family::PagerEncoder;
    p.name_ = QStringLiteral("pe20");
    p.prefix_ = QStringLiteral("AT");
    p.variants_ = {
        {QStringLiteral("TX1"), QStringLiteral("PE20"), QStringLiteral("12"), QStringLiteral("1.12")},
        {QStringLiteral("TX2"), QStringLiteral("PE20D"), QStringLiteral("14"), QStringLiteral("1.14")}};
    const QStringList tx2 = {QStringLiteral("TX2")};
    // TX2 starts at 7 and any other variant at 3; OPT and HWOPT both use this default.
    const auto hwopt_default = [](const QString& variant, int) {
        return variant == QLatin1String("TX2") ? QStringLiteral("7") : QStringLiteral("3");
    };
    // A channel may only use a baud rate whose option is fitted.
    const Accepts fitted_rate = [](const QString& value, const ParameterStore& store) {
        const int options = store.value(QStringLiteral("HWOPT")).toInt();
        const QStringList rates = {QStringLiteral("512"), QStringLiteral("1200"), QStringLiteral("2400")};
        const int bit = rates.indexOf(value);
        return bit >= 0 && (options & (1 << bit)) != 0;
    };
    // The push order is the table order; parameter() returns the first spec whose name matches.
    auto& t = p.parameters_;
    t.push_back(read_only(QStringLiteral("SN"), constant(QString()))); // filled from the serial number
    t.push_back(read_only(QStringLiteral("FW"), constant(QString()))); // filled from the variant
    t.push_back(plain(QStringLiteral("NAME"), QStringLiteral("Quarlen PE-20"), text_up_to(32)));
    t.push_back(read_only(QStringLiteral("OPT"), hwopt_default)); // mirrors HWOPT
    t.push_back(plain(QStringLiteral("BAUD"), QStringLiteral("9600"),
                      one_of({QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
                              QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                              QStringLiteral("57600"), QStringLiteral("115200")})));
    t.push_back(plain(QStringLiteral("FMT"), QStringLiteral("8N1"),
                      one_of({QStringLiteral("8N1"), QStringLiteral("7E1"), QStringLiteral("8E1")})));
    t.push_back(plain(QStringLiteral("FLOW"), QStringLiteral("0"), one_of(OFF_ON)));
    t.push_back(plain(QStringLiteral("ECHO"), QStringLiteral("0"), one_of(OFF_ON)));
    t.push_back(network(plain(QStringLiteral("DHCP"), QStringLiteral("0"), one_of(OFF_ON))));
    t.push_back(network(plain(QStringLiteral("IPADDR"), QStringLiteral("192.168.0.7"), ipv4_address())));
    t.push_back(network(plain(QStringLiteral("NETMASK"), QStringLiteral("255.255.255.0"), ipv4_address())));
    t.push_back(network(plain(QStringLiteral("GATEWAY"), QStringLiteral("192.168.0.1"), ipv4_address())));
    t.push_back(network(plain(QStringLiteral("TCPPORT"), QStringLiteral("8234"), number_between(1, 65535))));
    t.push_back(plain(QStringLiteral("IDLETMO"), QStringLiteral("300"), number_between(0, 86400)));
    t.push_back(plain(QStringLiteral("KEEPALIVE"), QStringLiteral("1"), one_of(OFF_ON)));
    t.push_back(read_only(QStringLiteral("PGCOUNT"), constant(QStringLiteral("0"))));
    t.push_back(plain(QStringLiteral("PGQUEUE"), QStringLiteral("0"), one_of(OFF_ON)));
    t.push_back(list(QStringLiteral("CHNAMES"), 4, QStringLiteral("Main,Backup,Test,Spare"),
                     matches(QStringLiteral("[^,]{1,12}"))));
    // Indices 1 and 2 start enabled, 3 and 4 disabled.
    t.push_back(indexed(
        QStringLiteral("CHEN"), 1, 4,
        [](const QString&, int index) { return index <= 2 ? QStringLiteral("1") : QStringLiteral("0"); },
        one_of(OFF_ON)));
    t.push_back(list(QStringLiteral("CHBAUD"), 4, QStringLiteral("512,1200,1200,512"), fitted_rate));
    t.push_back(plain(QStringLiteral("DEFCH"), QStringLiteral("1"), number_between(1, 4)));
    t.push_back(indexed(
        QStringLiteral("MSG"), 1, 8,
        [](const QString&, int index) {
            if (index == 1) {
                return QStringLiteral("CA1234567 1 Test page");
            }
            // For index 3 the first arg pads 2 to two digits, giving "ca0012302 2 Alarm input 2".
            return QStringLiteral("ca00123%1 2 Alarm input %2")
                .arg(index - 1, 2, 10, QLatin1Char('0'))
                .arg(index - 1);
        },
        text_up_to(52)));
    // Index 1 gives "CN0012340 1", which CAP_PATTERN accepts.
    t.push_back(indexed(
        QStringLiteral("TONE"), 1, 4,
        [](const QString&, int index) { return QStringLiteral("CN001234%1 1").arg(index - 1); },
        matches(CAP_PATTERN)));
    t.push_back(plain(QStringLiteral("TONEREP"), QStringLiteral("1"), number_between(1, 3)));
    t.push_back(
        plain(QStringLiteral("INEN"), QStringLiteral("0f"), matches(QStringLiteral("[0-9a-fA-F]{2}"))));
    // Three decimal digits from 000 to 255 with leading zeros required: "016" passes, "16" and
    // "256" fail.
    t.push_back(plain(QStringLiteral("INPOL"), QStringLiteral("000"),
                      matches(QStringLiteral("([01][0-9]{2}|2[0-4][0-9]|25[0-5])"))));
    t.push_back(plain(QStringLiteral("ALMACT"), QStringLiteral("016"),
                      matches(QStringLiteral("([01][0-9]{2}|2[0-4][0-9]|25[0-5])"))));
    t.push_back(plain(QStringLiteral("ALMCAP"), QStringLiteral("CA0999999 4"), matches(CAP_PATTERN)));
    t.push_back(plain(QStringLiteral("PWR"), QStringLiteral("250"), number_between(10, 250)));
    t.push_back(plain(QStringLiteral("FREQ"), QStringLiteral("466075000"),
                      number_between(100000000, 999999999, 6250)));
    t.push_back(plain(QStringLiteral("TEMPLIM"), QStringLiteral("110"), number_between(80, 130)));
    t.push_back(plain(QStringLiteral("TXMODE"), QStringLiteral("1"), number_between(0, 2)));
    t.push_back(only_on(plain(QStringLiteral("GPS"), QStringLiteral("1"), one_of(OFF_ON)), tx2));
    t.push_back(only_on(plain(QStringLiteral("PWR2"), QStringLiteral("250"), number_between(10, 250)), tx2));
    t.push_back(only_on(plain(QStringLiteral("FREQ2"), QStringLiteral("466087500"),
                              number_between(100000000, 999999999, 6250)),
                        tx2));
    t.push_back(only_on(plain(QStringLiteral("COMB"), QStringLiteral("0"), number_between(0, 2)), tx2));
    t.push_back(of_class(plain(QStringLiteral("MFGDATE"), QStringLiteral("2026-03-14"),
                               matches(QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2}"))),
                         ParameterClass::Factory));
    // plain only takes a constant default, so HWOPT's empty one is replaced by the
    // variant-dependent hwopt_default; the range 1 to 7 keeps at least one rate bit set.
    ParameterSpec hwopt =
        of_class(plain(QStringLiteral("HWOPT"), QString(), number_between(1, 7)), ParameterClass::Factory);
    hwopt.default_value = hwopt_default;
    t.push_back(hwopt);
    t.push_back(of_class(plain(QStringLiteral("BURNIN"), QStringLiteral("48"), number_between(0, 9999)),
                         ParameterClass::Factory));
    return p;
}

// Builds the 4471 profile with an empty command prefix; STATINT exists only on variant 31, and the
// CALPWR defaults of 1010 × index give 1010 to 4040, inside the 0 to 4095 check.
DeviceProfile DeviceProfile::transmitter_4471() {
    DeviceProfile p;
    p.family_ = Family::Transmitter4471;
    p.name_ = QStringLiteral("4471");
    p.prefix_ = QString();
    p.variants_ = {
        {QStringLiteral("30"), QStringLiteral("4471"), QStringLiteral("30"), QStringLiteral("3.0")},
        {QStringLiteral("31"), QStringLiteral("4471"), QStringLiteral("31"), QStringLiteral("3.1")}};
    auto& t = p.parameters_;
    t.push_back(read_only(QStringLiteral("SN"), constant(QString())));
    t.push_back(read_only(QStringLiteral("FW"), constant(QString())));
    t.push_back(plain(QStringLiteral("NAME"), QStringLiteral("Quarlen 4471"), text_up_to(32)));
    t.push_back(network(plain(QStringLiteral("IPADDR"), QStringLiteral("192.168.0.8"), ipv4_address())));
    t.push_back(network(plain(QStringLiteral("NETMASK"), QStringLiteral("255.255.255.0"), ipv4_address())));
    t.push_back(network(plain(QStringLiteral("GATEWAY"), QStringLiteral("192.168.0.1"), ipv4_address())));
    t.push_back(network(plain(QStringLiteral("UDPPORT"), QStringLiteral("8235"), number_between(1, 65535))));
    t.push_back(plain(QStringLiteral("REMOTE"), QStringLiteral("0"), one_of(OFF_ON)));
    t.push_back(only_on(plain(QStringLiteral("STATINT"), QStringLiteral("900"), number_between(0, 86400)),
                        {QStringLiteral("31")}));
    t.push_back(plain(QStringLiteral("PWR"), QStringLiteral("500"), number_between(50, 1000)));
    t.push_back(plain(QStringLiteral("FREQ"), QStringLiteral("466075000"),
                      number_between(100000000, 999999999, 6250)));
    t.push_back(plain(QStringLiteral("DEV"), QStringLiteral("4500"),
                      one_of({QStringLiteral("3500"), QStringLiteral("4000"), QStringLiteral("4500")})));
    t.push_back(plain(QStringLiteral("TXEN"), QStringLiteral("1"), one_of(OFF_ON)));
    t.push_back(of_class(indexed(
                             QStringLiteral("CALPWR"), 1, 4,
                             [](const QString&, int index) { return QString::number(1010 * index); },
                             number_between(0, 4095)),
                         ParameterClass::Calibration));
    t.push_back(of_class(plain(QStringLiteral("CALFRQ"), QStringLiteral("-120"), number_between(-5000, 5000)),
                         ParameterClass::Calibration));
    t.push_back(of_class(plain(QStringLiteral("CALTMP"), QStringLiteral("512"), number_between(0, 1000)),
                         ParameterClass::Calibration));
    t.push_back(of_class(read_only(QStringLiteral("CALDATE"), constant(QStringLiteral("2026-02-27"))),
                         ParameterClass::Factory));
    return p;
}

// Names are compared exactly and case-sensitively; anything else throws std::invalid_argument.
DeviceProfile DeviceProfile::by_name(const QString& name) {
    if (name == QLatin1String("pe20")) {
        return pager_encoder();
    }
    if (name == QLatin1String("4471")) {
        return transmitter_4471();
    }
    throw std::invalid_argument("unknown device family: " + name.toStdString());
}

// A linear search by key; the returned reference points into variants_ and lives as long as the
// profile.
const DeviceVariant& DeviceProfile::variant(const QString& key) const {
    for (const DeviceVariant& v : variants_) {
        if (v.key == key) {
            return v;
        }
    }
    throw std::invalid_argument("family " + name_.toStdString() + " has no variant " + key.toStdString());
}

// Returns a pointer into parameters_, valid while the profile lives and its table is unchanged, or
// nullptr for an unknown name.
const ParameterSpec* DeviceProfile::parameter(const QString& name) const {
    for (const ParameterSpec& spec : parameters_) {
        if (spec.name == name) {
            return &spec;
        }
    }
    return nullptr;
}

} // namespace mirelo::devsim
