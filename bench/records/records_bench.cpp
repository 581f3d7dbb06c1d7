// What the records cost the operator and what a history costs the reader.
//
// MeasurementWithRecords: START on the measurement page of the running
// program, on the real clock and the default bench, with records off and on
// in turn in the same run; the figure is the time on over the time off (goal
// at most 1.02). With records on, the block goes to the records after its
// protocol table, and the database stores it on the records thread.
//
// HistoryOf10000Sessions: "tk6v-records history" of a module with 10,000
// sessions in an SQLite database that holds 50,000 sessions of five modules;
// the figure is the command's time in the process in milliseconds (goal at
// most 30 ms). The same on PostgreSQL when TK6V_TEST_PG names a server (goal
// at most 60 ms).
//
// HistoryAsAWholeCommand: the same history as the built tk6v-records run from
// start to exit, its output to /dev/null, beside "tk6v-records --version" in
// the same run; the figure is the command's time in milliseconds (goal at
// most 50 ms), and its ratio over the start alone.

#include <benchmark/benchmark.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/t_tk6v/state.h"
#include "bench/app/offscreen.h"
#include "bench/app/running_program.h"
#include "platform/clock/clock.h"
#include "platform/ui/operator.h"
#include "platform/ui/ui.h"
#include "records/recorder.h"
#include "records/records.h"
#include "records/store.h"
#include "resources/t_tk6v.h"
#include "sim/bench/bench.h"
#include "tools/tk6v-records/commands.h"

namespace {

using tk6v::clock::Duration;
using namespace tk6v::records;
namespace op = tk6v::ui::op;

constexpr double kMeasurementGoal = 1.02;
constexpr double kHistoryGoalMs = 30;
constexpr double kHistoryOnPostgresGoalMs = 60;
constexpr double kWholeCommandGoalMs = 50;

std::filesystem::path scratch(const char* name) {
    const auto dir = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// The program with the first carrier picked, on the real clock.
class Program : public tk6v::bench::RunningProgram<tk6v::clock::SteadyClock> {
public:
    Program() : RunningProgram("tk6v-records-bench-" + std::to_string(::getpid()) + ".log") {}
};

void MeasurementWithRecords(benchmark::State& state) {
    const auto dir = scratch("tk6v-records-bench");
    RecorderConfig config;
    config.target.kind = Target::Kind::Sqlite;
    config.target.file = dir / "records.sqlite";
    config.spoolDir = dir / "spool";
    config.user = "bench";
    config.bench = "bench";
    config.programVersion = "1.7.1";
    config.mathCrc = loadedMathCrc();
    {
        Recorder recorder(config);
        install(&recorder); // the program opens its module with records on
        Program p;
        if (!p.ok() || !recorder.sessionOpen()) {
            install(nullptr);
            state.SkipWithError("the program did not open the module");
            return;
        }
        Duration off{}, on{};
        for (auto _ : state) {
            Duration onNow{};
            for (bool records : {false, true}) {
                install(records ? &recorder : nullptr);
                if (!op::selectTab(panels.mp, panels.tab, 1) || !op::type(panels.pp, PP_U, "1.0") ||
                    !op::press(panels.pp, PP_RELE_SWITCH)) {
                    state.SkipWithError("the operator could not set the measurement up");
                    break;
                }
                const Duration start = p.clock().now();
                const bool pressed = op::press(panels.pp, PP_START);
                const Duration took = p.clock().now() - start;
                if (!pressed) {
                    state.SkipWithError("the operator could not press START");
                    break;
                }
                (records ? on : off) += took;
                if (records)
                    onNow = took;
            }
            state.SetIterationTime(tk6v::clock::toSeconds(onNow));
        }
        install(nullptr);
        const bool storedAll = recorder.waitStored(std::chrono::seconds(10));
        const double ratio = tk6v::clock::toSeconds(on) / tk6v::clock::toSeconds(off);
        state.counters["on_over_off"] = ratio;
        state.counters["measurement_off_s"] = tk6v::clock::toSeconds(off) / static_cast<double>(state.iterations());
        state.counters["within_goal"] = ratio <= kMeasurementGoal && storedAll ? 1 : 0;
    } // the recorder closes its session into the spool before the directory goes
    std::filesystem::remove_all(dir);
}

// Five modules of 10,000 sessions each, written straight into the database:
// every session opened, one block measured, coefficients written, closed.
bool fillHistory(const Target& target) {
    std::string error;
    auto store = Store::open(target, error);
    if (!store)
        return false;
    QSqlDatabase& db = store->database();
    db.transaction();
    QSqlQuery module(db), session(db), record(db);
    module.prepare("INSERT INTO modules (bench, carrier, resource, crate_la, carrier_slot, slot)"
                   " VALUES ('bench', 'VXI', ?, 2, 3, ?)");
    session.prepare("INSERT INTO sessions (session_key, module_id, opened_at, closed_at, os_user, bench,"
                    " program_version, math_crc, as_found, as_left, verdict, summary)"
                    " VALUES (?, ?, ?, ?, 'bench', 'bench', '1.7.1', '00000000', ?, ?, 'Норма', ?)");
    record.prepare("INSERT INTO records (record_key, session_id, seq, kind, recorded_at, os_user, bench,"
                   " program_version, math_crc, outcome, body) VALUES (?, ?, ?, ?, ?, 'bench', 'bench', '1.7.1',"
                   " '00000000', ?, '{}')");
    // Each session finds what the one before left and writes new gains.
    auto imageOfSession = [](int i) {
        QByteArray image(static_cast<qsizetype>(kImageSize), '\0');
        image[0] = 1;
        for (int w = 1; w <= 24; ++w) {
            const float gain = 0.0013427734375f * (1.0f + 1e-6f * static_cast<float>(i + w));
            std::memcpy(image.data() + 4 * w, &gain, sizeof gain);
        }
        return image;
    };
    const char* kinds[] = {kOpened, kMeasurement, kCoefficients, kClosed};
    const char* outcomes[] = {"", "до 1B: Норма", "записаны", ""};
    long long sessionId = 0;
    for (int m = 1; m <= 5; ++m) {
        module.addBindValue(QString("VXI0::%1::INSTR").arg(m));
        module.addBindValue(m);
        if (!module.exec())
            return false;
    }
    // Interleaved as benches would make them, so that one module's sessions are spread out.
    for (int i = 0; i < 10000; ++i)
        for (int m = 1; m <= 5; ++m) {
            ++sessionId;
            const QString key = QString("s%1").arg(sessionId);
            const QString at = QString("2026-01-01T00:00:%1.000Z").arg(i % 60, 2, 10, QChar('0'));
            for (const QVariant& v :
                 {QVariant(key), QVariant(m), QVariant(at), QVariant(at), QVariant(imageOfSession(i)),
                  QVariant(imageOfSession(i + 1)),
                  QVariant(at + "\tmeasurement\tдо 1B: Норма\n" + at + "\tcoefficients\tзаписаны\n")})
                session.addBindValue(v);
            if (!session.exec())
                return false;
            for (int k = 0; k < 4; ++k) {
                for (const QVariant& v : {QVariant(QString("%1-%2").arg(key).arg(k)), QVariant(sessionId), QVariant(k),
                                          QVariant(kinds[k]), QVariant(at), QVariant(QString::fromUtf8(outcomes[k]))})
                    record.addBindValue(v);
                if (!record.exec())
                    return false;
            }
        }
    return db.commit();
}

// Where the history goes: counted and let go, as a terminal or a pipe takes it.
struct LineCounter : std::streambuf {
    std::size_t lines = 0;
    int_type overflow(int_type c) override {
        lines += c == '\n';
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        lines += static_cast<std::size_t>(std::count(s, s + n, '\n'));
        return n;
    }
};

void historyOf10000Sessions(benchmark::State& state, const Target& target, const std::string& setting, double goalMs) {
    if (!fillHistory(target)) {
        state.SkipWithError("the history database could not be filled");
        return;
    }
    const std::vector<std::string> args = {"--database", setting, "history", "3"};
    std::size_t lines = 0;
    std::chrono::duration<double, std::milli> took{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        LineCounter counter;
        std::ostream out(&counter);
        std::ostringstream err;
        if (tk6v::recordstool::run(args, out, err) != 0) {
            state.SkipWithError(err.str().c_str());
            return;
        }
        lines = counter.lines;
        took += std::chrono::steady_clock::now() - start;
    }
    const double ms = took.count() / static_cast<double>(state.iterations());
    state.counters["history_ms"] = ms;
    state.counters["within_goal"] = ms <= goalMs ? 1 : 0;
    state.counters["lines"] = static_cast<double>(lines);
}

void HistoryOf10000Sessions(benchmark::State& state) {
    const auto dir = scratch("tk6v-history-bench");
    Target target;
    target.kind = Target::Kind::Sqlite;
    target.file = dir / "records.sqlite";
    historyOf10000Sessions(state, target, "sqlite:" + target.file.string(), kHistoryGoalMs);
    std::filesystem::remove_all(dir);
}

// The built tool run to its end, its output to /dev/null; -1 when it fails.
double commandMs(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string tool = TK6V_RECORDS_TOOL;
    argv.push_back(tool.data());
    std::vector<std::string> words = args;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = -1;
    const bool ran = ::posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) == 0 &&
                     ::waitpid(pid, &status, 0) == pid;
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    posix_spawn_file_actions_destroy(&actions);
    return ran && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took.count() : -1;
}

void HistoryAsAWholeCommand(benchmark::State& state) {
    const auto dir = scratch("tk6v-history-command-bench");
    Target target;
    target.kind = Target::Kind::Sqlite;
    target.file = dir / "records.sqlite";
    if (!fillHistory(target)) {
        state.SkipWithError("the history database could not be filled");
        return;
    }
    const std::vector<std::string> history = {"--database", "sqlite:" + target.file.string(), "history", "3"};
    std::vector<double> whole, start;
    for (auto _ : state) {
        const double w = commandMs(history);
        const double v = commandMs({"--version"});
        if (w < 0 || v < 0) {
            state.SkipWithError("tk6v-records failed");
            break;
        }
        whole.push_back(w);
        start.push_back(v);
    }
    std::filesystem::remove_all(dir);
    if (whole.empty())
        return;
    // Medians: one run that met another process is no figure of the command.
    const auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double ms = median(whole);
    state.counters["whole_ms"] = ms;
    state.counters["start_ms"] = median(start);
    state.counters["over_start"] = ms / median(start);
    state.counters["within_goal"] = ms <= kWholeCommandGoalMs ? 1 : 0;
}

// Runs one statement on the server's own database as its administrator.
bool onServer(const Target& admin, const QString& sql) {
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "tk6v-bench-admin");
        db.setHostName(QString::fromStdString(admin.host));
        db.setPort(admin.port);
        db.setDatabaseName(QString::fromStdString(admin.database));
        db.setUserName(QString::fromStdString(admin.user));
        ok = db.open() && QSqlQuery(db).exec(sql);
        db.close();
    }
    QSqlDatabase::removeDatabase("tk6v-bench-admin");
    return ok;
}

// The same on the PostgreSQL server TK6V_TEST_PG names (scripts/test's kind),
// in a database of its own for the run.
void HistoryOf10000SessionsOnPostgres(benchmark::State& state) {
    const char* url = std::getenv("TK6V_TEST_PG");
    std::string error;
    const auto admin = url != nullptr ? parseTarget(url, error) : std::nullopt;
    if (!admin) {
        state.SkipWithError("TK6V_TEST_PG names no PostgreSQL server");
        return;
    }
    Target target = *admin;
    target.database = "tk6v_history_bench_" + std::to_string(::getpid());
    if (!onServer(*admin, QString::fromStdString("CREATE DATABASE " + target.database))) {
        state.SkipWithError("the benchmark's database could not be created");
        return;
    }
    historyOf10000Sessions(state, target,
                           "postgresql://" + target.user + "@" + target.host + ":" + std::to_string(target.port) + "/" +
                               target.database,
                           kHistoryOnPostgresGoalMs);
    onServer(*admin, QString::fromStdString("DROP DATABASE " + target.database + " WITH (FORCE)"));
}

BENCHMARK(MeasurementWithRecords)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(HistoryOf10000Sessions)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(HistoryAsAWholeCommand)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(HistoryOf10000SessionsOnPostgres)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

TK6V_BENCHMARK_MAIN()
