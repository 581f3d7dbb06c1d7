/*
 * Gives records tests a throwaway environment and repeatable records to put into it. A test takes
 * a ScratchDir, then a TestDatabase or a PrivateServer, turns its Target into a RecorderConfig
 * with configFor, and hands the recorder made from it to a scripted session built from makeBlock
 * and the two coefficient images. Databases and servers are made in constructors and undone in
 * destructors, so the ScratchDir has to be declared first and outlive what stands in it. Generated
 * names come from unique(), which keeps tests running side by side apart, while measured values
 * come from seeded noise.
 */
#include "tests/records/records_fixture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include "tests/qt_message_filter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

// Before main: the expected notes of Qt stay out of every run's output.
[[maybe_unused]] static const bool kQtNotesFiltered = tk6v::testsupport::installQtNoteFilter();

namespace tk6v::records::testing {

namespace {

std::atomic<int> counter{0};

// The process id separates test programs running at once, the counter separates calls within one
// program, and the random part covers a process id used again while leftovers remain. With the
// counter at 7, process 4242 may get tk6v_test_4242_7_31337, which PostgreSQL takes as an
// identifier without quotes; a database prefix must keep to such characters.
std::string unique(const char* prefix) {
    return std::string(prefix) + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
           std::to_string(std::random_device{}() % 100000);
}

// Runs statements on the server's own database as its administrator.
bool onServer(const Target& admin, const std::vector<std::string>& statements, std::string& error) {
    const QString name = QString::fromStdString(unique("tk6v-admin-"));
    // The braces below end the lifetime of db and its queries before removeDatabase: Qt warns
    // about a connection removed while handles to it remain, and leaves them unusable.
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
        db.setHostName(QString::fromStdString(admin.host));
        db.setPort(admin.port);
        db.setDatabaseName(QString::fromStdString(admin.database));
        db.setUserName(QString::fromStdString(admin.user));
        if (!db.open()) {
            error = db.lastError().text().toStdString();
            ok = false;
        }
        // Statements go out one by one, as CREATE DATABASE and DROP DATABASE refuse to run inside
        // a transaction block. The first failure, a failed open included, ends the loop and leaves
        // its text in error.
        for (const std::string& sql : statements) {
            if (!ok)
                break;
            QSqlQuery q(db);
            if (!q.exec(QString::fromStdString(sql))) {
                error = q.lastError().text().toStdString();
                ok = false;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

std::optional<Target> adminTarget() {
    const char* url = std::getenv("TK6V_TEST_PG");
    if (url == nullptr || *url == '\0')
        return std::nullopt;
    std::string error;
    return parseTarget(url, error);
}

// Binding to port 0 lets the kernel choose a free loopback port, getsockname reads which one, and
// closing the socket gives it up for the server to bind. Returns 0 when no port could be had.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

int serverScript(const std::string& arguments) {
    const std::string command = std::string(TK6V_PG_SERVER_SCRIPT) + " " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str());
}

// Population standard deviation and the protocol's figures, simply.
ChannelResult resultOf(const std::vector<double>& v, double un, double permErr) {
    double mean = 0;
    for (double x : v)
        mean += x;
    mean /= static_cast<double>(v.size());
    double lo = v[0], hi = v[0];
    for (double x : v) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    ChannelResult r;
    r.un = un;
    r.ux = mean;
    r.dus = mean - un;
    // When the lowest reading lies farther from un, its distance is taken as a positive figure;
    // otherwise hi - un is used, sign and all. Readings that all equal 0.9 against un = 1 are a
    // tie and give -0.1, so pass has to compare magnitudes.
    r.dumax = std::abs(lo - un) > std::abs(hi - un) ? std::abs(lo - un) : hi - un;
    r.axs = r.dus * 100 / std::abs(un);
    r.axmax = r.dumax * 100 / std::abs(un);
    r.an = std::abs(permErr * 100 / un);
    r.digits = 3;
    r.pass = !(std::abs(r.axmax) > r.an);
    return r;
}

// Gains are 4-byte floats after 4 leading bytes, polarity varying fastest, then range, then
// channel. Channel 1, range 2, polarity 0 is float 1 + 0 + 4 + 6 = 11, at byte 44.
void setGain(CoefficientImage& image, int channel, int range, int polarity, float gain) {
    const std::size_t offset = 4 * static_cast<std::size_t>(1 + polarity + 2 * range + 6 * channel);
    std::memcpy(image.data() + offset, &gain, sizeof gain);
}

constexpr double kPermErr[] = {0, 0.0004, 0.003, 0.02};

} // namespace

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

void PrintTo(Backend backend, std::ostream* os) {
    *os << (backend == Backend::Sqlite ? "Sqlite" : "Postgres");
}

ScratchDir::ScratchDir() {
    path_ = std::filesystem::temp_directory_path() / unique("tk6v-records-");
    std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

std::string postgresUnavailable() {
    if (!adminTarget())
        return "TK6V_TEST_PG names no PostgreSQL server (scripts/test starts one when Debian's postgresql is "
               "installed)";
    if (!QSqlDatabase::isDriverAvailable("QPSQL"))
        return "the Qt SQL driver QPSQL is not installed (Debian: libqt6sql6-psql)";
    return {};
}

// For Sqlite this only names a file in dir; nothing is created yet. For Postgres,
// postgresUnavailable() must have come back empty, since the administrator's target is
// dereferenced here; only the database name is then changed.
TestDatabase::TestDatabase(Backend backend, const std::filesystem::path& dir) {
    if (backend == Backend::Sqlite) {
        target_.kind = Target::Kind::Sqlite;
        target_.file = dir / "records.sqlite";
        return;
    }
    target_ = *adminTarget();
    target_.database = unique("tk6v_test_");
    std::string error;
    if (!onServer(*adminTarget(), {"CREATE DATABASE " + target_.database}, error))
        ADD_FAILURE() << "cannot create the test database: " << error;
}

TestDatabase::~TestDatabase() {
    if (target_.kind != Target::Kind::Postgres)
        return;
    std::string error;
    // This runs on the administrator's own database because PostgreSQL cannot drop the one a
    // connection is using. FORCE ends sessions still open on it, and IF EXISTS covers a creation
    // that failed.
    if (!onServer(*adminTarget(), {"DROP DATABASE IF EXISTS " + target_.database + " WITH (FORCE)"}, error))
        ADD_FAILURE() << "cannot drop the test database: " << error;
}

std::string TestDatabase::setting() const {
    if (target_.kind == Target::Kind::Sqlite)
        return "sqlite:" + target_.file.string();
    return "postgresql://" + target_.user + "@" + target_.host + ":" + std::to_string(target_.port) + "/" +
           target_.database;
}

// Port 0 skips the script altogether. The constructor neither throws nor reports a test failure,
// so a test has to look at ok() before it uses the server.
PrivateServer::PrivateServer(const std::filesystem::path& dir) : dir_(dir / "pg"), port_(freePort()) {
    ok_ = port_ != 0 && serverScript("init " + dir_.string() + " " + std::to_string(port_)) == 0;
}

PrivateServer::~PrivateServer() {
    serverScript("destroy " + dir_.string());
}

bool PrivateServer::stop() {
    return serverScript("stop " + dir_.string()) == 0;
}
bool PrivateServer::start() {
    return serverScript("start " + dir_.string()) == 0;
}

Target PrivateServer::target() const {
    Target t;
    t.kind = Target::Kind::Postgres;
    t.host = "127.0.0.1";
    t.port = port_;
    t.database = "postgres";
    t.user = "postgres";
    return t;
}

void execOn(const Target& target, const std::vector<std::string>& statements) {
    const QString name = QString::fromStdString(unique("tk6v-exec-"));
    {
        const bool postgres = target.kind == Target::Kind::Postgres;
        QSqlDatabase db = QSqlDatabase::addDatabase(postgres ? "QPSQL" : "QSQLITE", name);
        db.setDatabaseName(QString::fromStdString(postgres ? target.database : target.file.string()));
        if (postgres) {
            db.setHostName(QString::fromStdString(target.host));
            db.setPort(target.port);
            db.setUserName(QString::fromStdString(target.user));
        }
        if (!db.open())
            ADD_FAILURE() << db.lastError().text().toStdString();
        for (const std::string& sql : statements) {
            QSqlQuery q(db);
            if (!q.exec(QString::fromStdString(sql)))
                ADD_FAILURE() << sql << ": " << q.lastError().text().toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

RecorderConfig configFor(const Target& target, const std::filesystem::path& spool) {
    RecorderConfig c;
    c.target = target;
    c.spoolDir = spool;
    c.user = "метролог";
    c.bench = "стенд-1";
    c.programVersion = "1.7.1";
    c.mathCrc = "1A2B3C4D";
    c.retry = std::chrono::milliseconds(50);
    // No grace at the end: tests destroy a recorder while its database is away and expect to find
    // the records still in the spool.
    c.shutdownGrace = std::chrono::milliseconds(0);
    return c;
}

// rangeCode runs from 1 to 3 and picks the permitted error, a tenth of which is the spread of the
// noise: 0.0003 at range 2. With applied 1 and offset 0.0008 the channels centre on 1.0008,
// 1.0016, 1.0024 and so on.
MeasurementBlock makeBlock(int rangeCode, double applied, double offset, unsigned seed) {
    MeasurementBlock b;
    b.rangeCode = rangeCode;
    b.applied = applied;
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, kPermErr[rangeCode] / 10);
    std::array<std::vector<double>, kChannels> perChannel;
    // Samples are the outer loop, so channel c of sample i sits at i * kChannels + c in readings.
    // The noise is drawn in that order too: swapping the loops would change the seeded blocks.
    for (int i = 0; i < 100; ++i)
        for (int c = 0; c < kChannels; ++c) {
            const double v = applied + offset * (c + 1) + noise(gen);
            b.readings.push_back(v);
            perChannel[c].push_back(v);
        }
    for (int c = 0; c < kChannels; ++c) {
        b.permErr[c] = kPermErr[rangeCode];
        b.channels[c] = resultOf(perChannel[c], applied, kPermErr[rangeCode]);
    }
    return b;
}

CoefficientImage defaultImage() {
    CoefficientImage image{};
    image[0] = 1;
    for (int c = 0; c < kChannels; ++c)
        for (int r = 0; r < 3; ++r)
            for (int p = 0; p < 2; ++p)
                setGain(image, c, r, p, static_cast<float>(0.0013427734375 / std::pow(10.0, 2 - r)));
    return image;
}

// The factor depends on channel and polarity, not on range: 1.001 for channel 0, polarity 0, and
// 1.0041 for channel 3, polarity 1.
CoefficientImage calibratedImage() {
    CoefficientImage image = defaultImage();
    for (int c = 0; c < kChannels; ++c)
        for (int r = 0; r < 3; ++r)
            for (int p = 0; p < 2; ++p)
                setGain(image, c, r, p,
                        gainOf(image, c, r, p) * static_cast<float>(1.0 + 0.001 * (c + 1) + 0.0001 * p));
    return image;
}

ModuleIdentity testModule() {
    return {"VXI carrier \"ВК-1\"", "VXI0::2::INSTR", 2, 2};
}

// The list returned is written by hand, one kind for each recording call in the same order, twelve
// in all. Tests take its size as the number of records, so both have to change together.
std::vector<std::string> recordScriptedSession(Recorder& recorder) {
    recorder.moduleOpened(testModule(), defaultImage());
    // As found: channel 4 reads 4 × 0.8 mV high at 1 V, outside 0.3 %.
    recorder.measurement(makeBlock(2, 1.0, 0.0008, 1));
    recorder.coefficientsWritten(calibratedImage(), 0);
    recorder.measurement(makeBlock(2, 1.0, 0.00005, 2));
    recorder.measurement(makeBlock(3, 10.0, 0.0001, 3));
    recorder.selfTest(0, "Самоконтроль пройден успешно");
    recorder.check({1,
                    "R изоляции гальванической развязки измерит.частей кан.от корпуса крейта",
                    {{"канал 1", "500"}, {"канал 2", "0"}, {"канал 3", "300"}, {"канал 4", "-1"}},
                    {}});
    recorder.check({2,
                    "R изоляции гальванической развязки входных линий в выкл.состоянии",
                    {{"1 - 2", "200"}, {"1 - 3", "0"}},
                    {}});
    recorder.check({3, "основных технических характеристик", {}, {{"самоконтроль", "Самоконтроль пройден успешно"}}});
    // The power agrees with the readings: 0.3 A × 12 V + 0.5 A × 5 V = 3.6 + 2.5 = 6.1 W.
    recorder.check({4,
                    "токов, потребляемых по цепям питания и суммарной потребляемой мощности",
                    {{"I_12, мА", "300"}, {"U_12, В", "12"}, {"I_5, мА", "500"}, {"U_5, В", "5"}},
                    {{"Pсум, Вт", "6.1"}}});
    recorder.check({8,
                    "периода семплирования",
                    {{"время испытания, с", "0.1"}},
                    {{"время измерения, с", "0.10"}, {"кол-во семплов", "4000"}, {"период, с", "2.505e-05"}}});
    recorder.moduleClosed();
    return {kOpened, kMeasurement, kCoefficients, kMeasurement, kMeasurement, kSelfTest,
            kCheck,  kCheck,       kCheck,        kCheck,       kCheck,       kClosed};
}

bool stored(Recorder& recorder) {
    return recorder.waitStored(std::chrono::seconds(20));
}

} // namespace tk6v::records::testing

namespace tk6v::records::testing {

void recordCalibrationSession(Recorder& recorder) {
    recorder.moduleOpened(testModule(), defaultImage());
    recorder.conditions({calibrationStandard().serial, 21.5, 45.0, {}});
    recorder.measurement(makeBlock(2, 1.0, 0.0008, 11));
    recorder.coefficientsWritten(calibratedImage(), 0);
    unsigned seed = 12;
    // Six points, 0.1, 1 and 10 with either sign, each with its own seed from 12 to 17. The offset
    // step of 0.00001 is small beside the smallest permitted error, 0.0004.
    for (int range = 1; range <= 3; ++range)
        for (double sign : {1.0, -1.0})
            recorder.measurement(makeBlock(range, sign * std::pow(10.0, range - 2), 0.00001, seed++));
    recorder.selfTest(0, "Самоконтроль пройден успешно");
    recorder.moduleClosed();
}

// The due date lies far ahead, so the standard does not run out under tests that compare it with
// the current day.
StandardRow calibrationStandard() {
    return {0,
            "калибратор напряжения Н4-7",
            "1234",
            "С-ГЭ/05-03-2026/5551",
            "ФБУ \"Ростест-Москва\"",
            "2026-03-05",
            "2099-03-04",
            {20, 2e-6, 2}};
}

} // namespace tk6v::records::testing
