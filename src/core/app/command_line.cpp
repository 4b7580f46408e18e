/*
 * Parses the program's options with QCommandLineParser into Arguments or a CommandLineExit, then
 * sets up logging and writes the first lines of the log. parse_command_line settles help and
 * version before it checks positional arguments and option values. Every rejection returns status
 * 2, with the help text and one error line for standard error. setup_logging needs a level name
 * that log_level_from_name accepts, or it throws.
 */
#include "command_line.h"

#include "errors.h"
#include "logging.h"
#include "messages.h"
#include "utils.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace mirelo {

namespace {

QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

const QString OPTION_VERSION = QStringLiteral("version");
const QString OPTION_HELP = QStringLiteral("help");
const QString OPTION_LOGFILE = QStringLiteral("logfile");
const QString OPTION_LOGLEVEL = QStringLiteral("loglevel");
const QString OPTION_CLEAR_SETTINGS = QStringLiteral("clear-settings");
const QString OPTION_MODULE_DIR = QStringLiteral("module-dir");
const QString OPTION_PALETTE = QStringLiteral("palette");

void add_options(QCommandLineParser& parser) {
    // Compacted short options let "-hv" be read as -h followed by -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // -h and --help are plain options here; parse_command_line answers them itself with the help
    // text on standard output.
    parser.addOption({{QStringLiteral("h"), OPTION_HELP}, QStringLiteral("show this help message and exit")});
    parser.addOption({{QStringLiteral("v"), OPTION_VERSION}, text(ARG_HELP_VERSION)});
    parser.addOption(
        {{QStringLiteral("l"), OPTION_LOGFILE}, text(ARG_HELP_LOGFILE), QStringLiteral("LOGFILE")});
    // --loglevel has a default value, so parser.value returns one even when the option is absent.
    parser.addOption(
        {OPTION_LOGLEVEL, text(ARG_HELP_LOGLEVEL), QStringLiteral("LOGLEVEL"), text(ARG_LOGLEVEL_DEFAULT)});
    parser.addOption({OPTION_CLEAR_SETTINGS, text(ARG_HELP_CLEAR_SETTINGS)});
    parser.addOption({OPTION_MODULE_DIR, text(ARG_HELP_MODULE_DIR), QStringLiteral("MODULE_DIR")});
    parser.addOption({OPTION_PALETTE, text(ARG_HELP_PALETTE), QStringLiteral("PALETTE")});
}

// The error line names the program by its file name alone; a program path /opt/x/mirelo gives
// mirelo.
CommandLineExit rejected(const QCommandLineParser& parser, const QString& program, const QString& reason) {
    const QString line = format(text(ARG_ERROR_LINE), QFileInfo(program).fileName(), reason);
    return CommandLineExit{2, QString(), parser.helpText() + line + QLatin1Char('\n')};
}

} // namespace

QString readable_dir(const QString& path) {
    const QFileInfo info(path);
    if (!info.isDir()) {
        throw ValueError(format(text(ARG_NOT_A_VALID_PATH), path));
    }
    if (!info.isReadable()) {
        throw ValueError(format(text(ARG_NOT_A_READABLE_DIR), path));
    }
    return path;
}

QStringList with_dev_defaults(const QStringList& arguments, const QString& version, const QString& home) {
    // Only an empty argument list, under a version text holding the development marker, is
    // replaced; any argument given keeps the list as it is.
    if (!arguments.isEmpty() || !version.contains(text(APP_DEV_MARKER))) {
        return arguments;
    }
    const QString logfile = QDir::toNativeSeparators(QDir(home).filePath(text(APP_DEV_LOGFILE_NAME)));
    return {QStringLiteral("--loglevel=trace"), QStringLiteral("--logfile=") + logfile};
}

CommandLineResult parse_command_line(const QString& program, const QStringList& arguments,
                                     const QString& default_module_dir, const QString& version) {
    QCommandLineParser parser;
    add_options(parser);
    // The parser expects the program name as its first element, so it is put in front of the
    // arguments.
    if (!parser.parse(QStringList(program) + arguments)) {
        return rejected(parser, program, parser.errorText());
    }
    // Help wins over version, and both come before the positional and value checks below, so
    // "--help --palette=x" still shows help with status 0.
    if (parser.isSet(OPTION_HELP)) {
        return CommandLineExit{0, parser.helpText(), QString()};
    }
    if (parser.isSet(OPTION_VERSION)) {
        return CommandLineExit{0, version + QLatin1Char('\n'), QString()};
    }
    if (!parser.positionalArguments().isEmpty()) {
        return rejected(
            parser, program,
            format(text(ARG_UNEXPECTED_ARGUMENTS), parser.positionalArguments().join(QLatin1Char(' '))));
    }
    Arguments args;
    if (parser.isSet(OPTION_LOGFILE)) {
        args.logfile = parser.value(OPTION_LOGFILE);
    }
    args.loglevel = parser.value(OPTION_LOGLEVEL);
    args.clear_settings = parser.isSet(OPTION_CLEAR_SETTINGS);
    if (parser.isSet(OPTION_PALETTE)) {
        args.palette = parser.value(OPTION_PALETTE);
        // Only the two palette names pass; any other text is rejected with a line naming the
        // option and the value.
        if (args.palette != text(ARG_PALETTE_DARK) && args.palette != text(ARG_PALETTE_LIGHT)) {
            return rejected(parser, program,
                            format(text(ARG_ERROR_OPTION), QStringLiteral("--") + OPTION_PALETTE,
                                   format(text(ARG_INVALID_PALETTE), args.palette)));
        }
    }
    if (parser.isSet(OPTION_MODULE_DIR)) {
        try {
            args.module_dir = readable_dir(parser.value(OPTION_MODULE_DIR));
        } catch (const ValueError& e) {
            return rejected(
                parser, program,
                format(text(ARG_ERROR_OPTION), QStringLiteral("--") + OPTION_MODULE_DIR, e.message()));
        }
    } else {
        args.module_dir = default_module_dir;
    }
    return args;
}

int log_level_from_name(const QString& name) {
    const std::optional<int> level = LogFacility::instance().level_number(name);
    if (!level) {
        // The "%s" in the message text is replaced directly with the name as typed, not through
        // format.
        throw ValueError(text(ARG_INVALID_LOG_LEVEL).replace(QLatin1String("%s"), name));
    }
    return *level;
}

void setup_logging(const Arguments& args) {
    const int level = log_level_from_name(args.loglevel);
    LogFacility& log = LogFacility::instance();
    // Clearing the filters first keeps a repeated set-up from stacking a PICKLE filter left from
    // an earlier one.
    log.clear_filters();
    if (level == LOG_PICKLE) {
        // The dump alone: nothing but PICKLE records reach the file.
        log.set_line_format(LogLineFormat::Short);
        const LogLevelFilter only_pickle(LOG_PICKLE);
        log.add_filter([only_pickle](const LogRecord& record) { return only_pickle.filter(record); });
    } else {
        log.set_line_format(LogLineFormat::Long);
    }
    log.set_level(level);
    // An absent log file passes an empty path to open_file.
    log.open_file(args.logfile.value_or(QString()));
}

void write_start_lines(const QString& program, const QStringList& arguments) {
    logging::info(text(LOG_SESSION_STARTED), get_timestamp());
    logging::info(text(LOG_COMMAND), program);
    for (const QString& argument : arguments) {
        logging::info(text(LOG_ARGUMENT), argument);
    }
    // qVersion reports the Qt library loaded at run time, which can differ from the one the
    // program was built against.
    logging::debug(text(LOG_QT_VERSION), qVersion());
}

} // namespace mirelo
