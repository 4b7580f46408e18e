// The device simulator as a separate process, for tests that talk to it over a real link: started with
// the given arguments, its endpoint read from its first line, stopped and reaped when the object goes.
// With a record name it also records every command it receives in a file of the test's scratch folder.
// Targets that include this define MIRELO_DEVSIM_PATH and link mirelo_devsim_lib.
#pragma once

#include "command_record.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace mirelo::test {

inline constexpr int SIMULATOR_START_MS = 10000;
inline constexpr int RECORD_WAIT_MS = 5000;
// How long a record must stay unchanged to count as complete.
inline constexpr int SETTLE_MS = 300;

class SimulatorProcess {
public:
    explicit SimulatorProcess(const QStringList& arguments) : SimulatorProcess(QString(), arguments) {}
    SimulatorProcess(const QString& record_name, const QStringList& arguments) {
        QStringList all = arguments;
        if (!record_name.isEmpty()) {
            record_ = scratch_dir() + QLatin1Char('/') + record_name;
            QFile::remove(record_);
            all << QStringLiteral("--record") << record_;
        }
        process_.setProgram(QStringLiteral(MIRELO_DEVSIM_PATH));
        process_.setArguments(all);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (process_.waitForStarted(SIMULATOR_START_MS)) {
            while (!process_.canReadLine() && process_.waitForReadyRead(SIMULATOR_START_MS)) {
            }
            endpoint_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
        }
    }
    ~SimulatorProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(SIMULATOR_START_MS);
        }
    }
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // The pty path, or host:port of a network link.
    QString endpoint() const { return endpoint_; }
    // The port of a network link's endpoint.
    quint16 port() const { return static_cast<quint16>(endpoint_.section(QLatin1Char(':'), 1).toUInt()); }
    // The commands recorded so far, in quoted form.
    QStringList commands() const { return devsim::CommandRecord::read_commands(record_); }
    // The commands once at least `count` arrived (or the bound passed).
    QStringList commands_when(int count, int bound_ms = RECORD_WAIT_MS) const {
        QElapsedTimer timer;
        timer.start();
        QStringList got = commands();
        while (got.size() < count && timer.elapsed() < bound_ms) {
            QTest::qWait(20);
            got = commands();
        }
        return got;
    }
    // The commands once at least `count` arrived and then nothing more for `quiet_ms`: for a check that
    // nothing beyond the expected commands reached the device, without waiting out the whole bound for
    // one more that never comes in a passing test. Once the sender has finished, what it sent last is
    // recorded within milliseconds.
    QStringList commands_settled(int count, int quiet_ms = SETTLE_MS, int bound_ms = RECORD_WAIT_MS) const {
        QStringList got = commands_when(count, bound_ms);
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < quiet_ms) {
            QTest::qWait(20);
            const QStringList now = commands();
            if (now.size() != got.size()) {
                got = now;
                quiet.restart();
            }
        }
        return got;
    }

private:
    QProcess process_;
    QString endpoint_;
    QString record_;
};

} // namespace mirelo::test
