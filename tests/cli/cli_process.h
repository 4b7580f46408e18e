// One run of the command-line front end as a separate process, with a settings file of its own in the
// scratch folder: its exit status and what it wrote to standard output and standard error.
#pragma once

#include "settings/settings.h"
#include "settings/settings_keys.h"
#include "support/test_support.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

namespace mirelo::test {

inline constexpr int CLI_FINISH_MS = 60000;

struct CliResult {
    int status = -1;
    QString out;
    QString err;
};

// A settings file that no other run uses.
inline QString fresh_settings() {
    static int counter = 0;
    const QString path = scratch_dir() + QStringLiteral("/cli-settings-%1.ini").arg(++counter);
    QFile::remove(path);
    return path;
}

// A settings file whose back-ups go to a folder of the test's own.
inline QString settings_with_backups(const QString& folder) {
    const QString path = fresh_settings();
    Settings settings(nullptr, {}, false, SettingsStore::file(path));
    settings.set_setting(QString::fromLatin1(BACKUP_FOLDER_KEY), folder);
    settings.sync();
    return path;
}

class CliProcess {
public:
    explicit CliProcess(const QStringList& arguments, const QString& settings = fresh_settings()) {
        process.setProgram(QStringLiteral(MIRELO_CLI_PATH));
        process.setArguments(QStringList{QStringLiteral("--settings"), settings} + arguments);
        process.setWorkingDirectory(scratch_dir());
        // Arguments outside ASCII reach the program as the UTF-8 they are, whatever the test's locale.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        process.setProcessEnvironment(environment);
        process.start();
    }
    ~CliProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(CLI_FINISH_MS);
        }
    }

    CliResult finish() {
        CliResult result;
        if (!process.waitForFinished(CLI_FINISH_MS) || process.exitStatus() != QProcess::NormalExit) {
            return result;
        }
        result.status = process.exitCode();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    QProcess process;
};

inline CliResult run_cli(const QStringList& arguments, const QString& settings = fresh_settings()) {
    CliProcess cli(arguments, settings);
    return cli.finish();
}

} // namespace mirelo::test
