// tk6v-records over a database the records layer filled: the modules, a
// history, exports, the certificate as a PDF, and one clear line for every
// bad command line or unknown number.

#include <QGuiApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/records/records_fixture.h"
#include "records/due.h"
#include "tools/tk6v-records/certificate_content.h"
#include "tools/tk6v-records/commands.h"
#include "tools/tk6v-records/session_view.h"

namespace tk6v::records::testing {
namespace {

// The certificate draws text: a QGuiApplication on the offscreen platform.
class GuiEnvironment : public ::testing::Environment {
public:
    // Runs once before the first test. The platform variable is set first because QGuiApplication
    // picks its platform plugin while it is being constructed. If an application already exists
    // this does nothing, app_ stays null and the delete in TearDown has no effect.
    void SetUp() override {
        if (QCoreApplication::instance() == nullptr) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            app_ = new QGuiApplication(argc_, argv_);
        }
    }
    void TearDown() override { delete app_; }

private:
    // QGuiApplication keeps references to argc and argv for as long as it lives, so these are
    // members and not locals of SetUp. argv ends with a null pointer, as main's does.
    int argc_ = 1;
    char name_[16] = "tool_test";
    char* argv_[2] = {name_, nullptr};
    QGuiApplication* app_ = nullptr;
};
// Registered while statics are initialised, before the tests are run, so that SetUp has made the
// application by the time a certificate is drawn. Google Test takes ownership of the environment
// and deletes it; the pointer is here just to give the call a place to run.
[[maybe_unused]] const auto* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// What one run of the tool gave: its exit code, standard output and standard error. From reader()
// on SQLite, a code of -1 means that the process could not be started or did not exit by itself.
struct Result {
    int code;
    std::string out;
    std::string err;
};

// Each test starts from a fresh database with two modules: module 1, whose scripted session is
// session 1, and module 2, whose session 2 has neither a measurement nor a write. What a test
// records itself therefore starts at session 3, and a new position becomes module 3. Many expected
// texts below rest on these numbers.
class ToolTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // The skip returns from SetUp at once, so the body does not run, but TearDown still does.
        // TearDown must therefore manage on PostgreSQL without db_, which is still null then.
        if (GetParam() == Backend::Postgres && !postgresUnavailable().empty())
            GTEST_SKIP() << postgresUnavailable();
        // The lab's settings of the test's own, none unless it writes them.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            oldConfig_ = old;
        ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
        db_ = std::make_unique<TestDatabase>(GetParam(), dir_.path());
        Recorder recorder(configFor(db_->target(), dir_.path() / "spool"));
        recordScriptedSession(recorder);
        // The same identity but for the slot, which is enough to make a second row of modules. It
        // is opened and closed with nothing between, so it serves as the module that was never
        // verified.
        ModuleIdentity other = testModule();
        other.slot = 4;
        recorder.moduleOpened(other, defaultImage());
        recorder.moduleClosed();
        // The tests read the database straight away, so the records have to be in it before SetUp
        // ends. A fatal failure here keeps the test body from running on half a history.
        ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    }

    // Runs the tool inside the test process, with string streams in place of the standard ones.
    // The database setting goes in front of the command, so callers write just the command and its
    // arguments.
    Result tool(std::vector<std::string> args) {
        args.insert(args.begin(), {"--database", db_->setting()});
        std::ostringstream out, err;
        const int code = recordstool::run(args, out, err);
        return {code, out.str(), err.str()};
    }

    // The tool as a user who may only read the database: a read-only file in a
    // read-only folder, or a PostgreSQL role granted SELECT alone.
    Result reader(const std::vector<std::string>& args) {
        // On PostgreSQL the rights belong to the role named in the setting, so the tool can run in
        // this process. makeReadOnly() must have been called first, since readerSetting_ is empty
        // until then.
        if (GetParam() == Backend::Postgres) {
            std::vector<std::string> line = {"--database", readerSetting_};
            line.insert(line.end(), args.begin(), args.end());
            std::ostringstream out, err;
            const int code = recordstool::run(line, out, err);
            return {code, out.str(), err.str()};
        }
        // On SQLite the rights are those of the operating system user, so a separate process is
        // needed. Root passes over the permission bits and would write to a read-only file, so
        // under root the tool is run as nobody. Any other user is bound by the bits even as the
        // owner.
        std::string command = ::geteuid() == 0 ? "runuser -u nobody -- " : "";
        // Words are put between single quotes without further escaping, so neither the setting nor
        // an argument passed to reader() may hold a single quote. shellQuoted() further down
        // handles that case.
        command += std::string("'") + TK6V_RECORDS_TOOL + "' --database '" + db_->setting() + "'";
        for (const std::string& a : args)
            command += " '" + a + "'";
        // Standard error goes to a file because popen carries standard output alone. The file lies
        // outside dir_, which makeReadOnly() has closed to new files, and the process id in its
        // name keeps parallel test processes apart.
        const std::string errFile =
            (std::filesystem::temp_directory_path() / ("tk6v-reader-" + std::to_string(::getpid()))).string();
        command += " 2>'" + errFile + "'";
        Result r{-1, {}, {}};
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                r.out.append(buffer, n);
            // pclose gives a wait status, not an exit code: exit code 1 must be taken out with
            // WEXITSTATUS, and that is meaningful just when WIFEXITED holds. A process ended by a
            // signal is reported as -1.
            const int status = ::pclose(pipe);
            r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        // Read after pclose, when the command has ended and its error text is complete.
        std::ifstream in(errFile);
        r.err.assign(std::istreambuf_iterator<char>(in), {});
        std::filesystem::remove(errFile);
        return r;
    }
    // Takes the right to write away, for reader() to run under. Call it after the database has its
    // final content: on SQLite the folder is closed as well, and on PostgreSQL the grant covers
    // the tables that exist at that moment.
    void makeReadOnly() {
        if (GetParam() == Backend::Sqlite) {
            std::filesystem::permissions(db_->target().file, std::filesystem::perms(0444));
            // The folder matters as much as the file, since SQLite puts its journal files beside
            // the database.
            std::filesystem::permissions(dir_.path(), std::filesystem::perms(0555));
            return;
        }
        // A PostgreSQL role belongs to the whole server and not to one database. Its name is built
        // from the database's name to keep tests apart, and TearDown has to drop it.
        readerRole_ = db_->target().database + "_reader";
        // Without USAGE on the schema the role could not reach the tables, whatever was granted on
        // them. SELECT ON ALL TABLES is applied once, to the tables present now; one created later
        // would not be covered.
        exec({"CREATE ROLE " + readerRole_ + " LOGIN",
              "GRANT CONNECT ON DATABASE " + db_->target().database + " TO " + readerRole_,
              "GRANT USAGE ON SCHEMA public TO " + readerRole_,
              "GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + readerRole_});
        Target t = db_->target();
        readerSetting_ = "postgresql://" + readerRole_ + "@" + t.host + ":" + std::to_string(t.port) + "/" + t.database;
    }
    // Writes the lab's settings under the folder that SetUp named in XDG_CONFIG_HOME, so a test
    // calls it before the command that should see them. The stream is a temporary, closed at the
    // end of its statement, so the file is complete on return.
    void writeLab(const std::string& text) {
        std::filesystem::create_directories(dir_.path() / "config" / "tk6v");
        std::ofstream(dir_.path() / "config" / "tk6v" / "records.conf") << text;
    }
    // Puts back the environment and the rights before the members are destroyed, for a folder
    // without its write bit refuses the removal of its entries.
    void TearDown() override {
        oldConfig_ ? ::setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
        // This form of permissions throws when the path does not exist, so a test that removes the
        // database file has to leave another in its place, as
        // ADatabaseWithoutTheSchemaThatCannotBeGivenItIsSaidSo does.
        if (GetParam() == Backend::Sqlite) {
            std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
            std::filesystem::permissions(db_->target().file, std::filesystem::perms(0644));
        } else if (!readerRole_.empty()) {
            // PostgreSQL refuses to drop a role that still holds privileges. DROP OWNED BY takes
            // back those granted in this database first; in the other order DROP ROLE would fail
            // and the role would stay on the server.
            exec({"DROP OWNED BY " + readerRole_, "DROP ROLE " + readerRole_});
        }
    }
    // Empty unless makeReadOnly() ran on PostgreSQL; that is how TearDown knows whether there is a
    // role to drop.
    std::string readerRole_;
    std::string readerSetting_;
    // No value means that the variable was not set, which TearDown restores with unsetenv. An
    // empty string would be a different state.
    std::optional<std::string> oldConfig_;

    // Runs SQL on the test's database past the recorder and the tool, for the damage, the old
    // dates and the grants that neither of them would make.
    void exec(const std::vector<std::string>& statements) { execOn(db_->target(), statements); }

    // Declared before db_, so it is made first and destroyed last: the database is gone before the
    // folder it was given.
    ScratchDir dir_;
    std::unique_ptr<TestDatabase> db_;
};

TEST_P(ToolTest, ModulesListsEachWithItsLastVerification) {
    const Result r = tool({"modules"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Two searches leave out the date between them, which is that of the test run: the first stops
    // after the bench, the second begins at the UTC that follows the time. The line break in the
    // second shows that the judgement ends the line.
    EXPECT_NE(r.out.find("  1  ТК6В N 2 на VXI carrier \"ВК-1\"; VXI0::2::INSTR, крейт 2, слот 2; стенд-1; "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(" UTC Норма по измерениям после калибровки\n"), std::string::npos) << r.out;
    EXPECT_NE(
        r.out.find("  2  ТК6В N 4 на VXI carrier \"ВК-1\"; VXI0::2::INSTR, крейт 2, слот 4; стенд-1; не поверялся"),
        std::string::npos)
        << r.out;
}

TEST_P(ToolTest, HistoryShowsAsFoundAsLeftAndEveryOutcome) {
    const Result r = tool({"history", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("сеанс 1: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("; метролог; p_tk6v 1.7.1, vortk6v_math CRC32 1A2B3C4D\n"), std::string::npos) << r.out;
    // The 10 V gain of channel 1 as found, and as left (1.001 times it).
    EXPECT_NE(r.out.find("  до     +0.1 B"), std::string::npos) << r.out;
    // The same image, two neighbouring columns: both hold the default gain as found. As left they
    // are 1.001 and 1.002 times it, so 1.3427734e-03 becomes 1.3441163e-03 and 1.3454589e-03; a
    // mix-up of the columns would show.
    EXPECT_NE(r.out.find("    1.3427734e-03   1.3427734e-03"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  после  +0.1 B"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    1.3441163e-03   1.3454589e-03"), std::string::npos) << r.out;
    // Each outcome is looked for by itself anywhere in the text, so this does not pin their order.
    // The order and the exact layout are held by AHistoryIsTheSameTextByteForByte.
    for (const char* outcome :
         {"измерение     до 1B: Не норма", "коэффициенты  записаны", "измерение     до 1B: Норма",
          "измерение     до 10B: Норма", "самоконтроль  0", "проверка      8 периода семплирования"})
        EXPECT_NE(r.out.find(outcome), std::string::npos) << outcome << "\n" << r.out;
    const Result other = tool({"history", "2"});
    EXPECT_NE(other.out.find("  после  не записывались\n"), std::string::npos) << other.out;
}

TEST_P(ToolTest, HistoryShowsWhatASessionFoundLeftByTheOneBeforeByReference) {
    {
        // Session 3 opens with the very image session 1 left and writes it again, so both of its
        // images can be told in words. Session 4 opens with the defaults, which differ from what
        // session 3 left, and its write ends with a status other than 0, which counts as not
        // written.
        Recorder recorder(configFor(db_->target(), dir_.path() / "spool"));
        recorder.moduleOpened(testModule(), calibratedImage());
        recorder.coefficientsWritten(calibratedImage(), 0);
        recorder.moduleClosed();
        recorder.moduleOpened(testModule(), defaultImage()); // the EEPROM was reset meanwhile; the end closes it
        recorder.coefficientsWritten(calibratedImage(), -1073807339);
        ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    }
    const Result r = tool({"history", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto third = r.out.find("сеанс 3: ");
    const auto fourth = r.out.find("сеанс 4: ");
    ASSERT_NE(fourth, std::string::npos) << r.out;
    // The search starts at session 3, so the text of session 1 cannot satisfy it. The two lines
    // are sought as one string and must therefore follow each other directly.
    EXPECT_NE(r.out.find("  до     как оставлены сеансом 1\n  после  записаны без изменений\n", third),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  до     +0.1 B", fourth), std::string::npos) << "a different image is shown whole";
    EXPECT_NE(r.out.find("  после  не записывались\n", fourth), std::string::npos) << "a failed write leaves nothing";
    EXPECT_NE(r.out.find("коэффициенты  не записаны (-1073807339)", fourth), std::string::npos) << r.out;
}

// A coefficient image whose gains run through the awkward figures: zero of
// either sign, the extremes of single precision, infinities and NaN.
QByteArray awkwardImage(int shift) {
    // Fifteen values for 24 words, so the table is gone through more than once: word w takes entry
    // (w + shift) % 15. An odd shift also multiplies by 1.5, which makes new figures and takes the
    // largest float over the limit: with shift 1, words 4 and 19 get entry 5 and become infinity.
    const float gains[] = {0.0f,
                           -0.0f,
                           1.0f,
                           -1.0f,
                           1e-45f,
                           3.4028235e38f,
                           1.17549435e-38f,
                           0.0013427734375f,
                           -2.5e-7f,
                           123456.789f,
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(),
                           1.0e10f,
                           9.999999e-5f};
    // The words filled below take bytes 4 to 99, the last of them at 4 * 24 = 96, so the image has
    // to hold at least 100 bytes. What is not set stays zero.
    QByteArray image(static_cast<qsizetype>(kImageSize), '\0');
    image[0] = 1;
    for (int w = 1; w <= 24; ++w) {
        const float g = gains[(w + shift) % std::size(gains)] * (shift % 2 == 0 ? 1.0f : 1.5f);
        // Copied as bytes, which keeps the bit pattern, including the sign of a zero and NaN.
        std::memcpy(image.data() + 4 * w, &g, sizeof g);
    }
    return image;
}

// The whole text of a history, byte for byte, on sessions stored directly:
// one left open, one that wrote nothing, one that wrote what it found, images
// of the wrong size, short times, lines of the summary without their fields,
// control characters in every text shown, and each kind of verdict stored.
TEST_P(ToolTest, AHistoryIsTheSameTextByteForByte) {
    {
        // The rows go in by SQL because the expected text is fixed: times, user, version and
        // checksum have to be the same on each run, and some of the rows are ones no orderly
        // session would leave.
        std::string error;
        auto store = Store::open(db_->target(), error);
        ASSERT_TRUE(store) << error;
        QSqlQuery module(store->database());
        // Slot 7 is used by neither of SetUp's modules, so the SELECT in the insert below finds
        // one row. As the third row of modules it is module 3, the number asked for at the end.
        ASSERT_TRUE(module.exec("INSERT INTO modules (bench, carrier, resource, crate_la, carrier_slot, slot)"
                                " VALUES ('стенд\x1B[2J', 'VXI carrier', 'VXI0::7::INSTR', 2, 3, 7)"));
        // One row of sessions as it is to be stored. An absent closed time and a null verdict
        // become NULL in the database, which is not the same as an empty text.
        struct Session {
            const char* opened;
            std::optional<const char*> closed;
            const char* user;
            const char* version;
            QVariant asFound;
            QVariant asLeft;
            const char* summary;
            const char* verdict = nullptr; // none measured
        };
        // A variant that has the type of a byte array but no value. It is bound as NULL, whereas
        // an empty QByteArray would be an image of zero bytes.
        const QVariant none{QMetaType(QMetaType::QByteArray)};
        // A summary line has three fields parted by tabs: time, kind, text. The second session
        // finds the image that the first left, and the fourth the one the third left, so an image
        // already known from an earlier session comes up as well. In the third session found and
        // left are the same; the fourth and fifth hold images of three bytes.
        const std::vector<Session> sessions = {
            {"2026-03-01T10:00:00.000Z", "2026-03-01T11:30:05.250Z", "метролог", "1.7.1", awkwardImage(0),
             awkwardImage(1),
             "2026-03-01T10:05:00.000Z\tmeasurement\tдо 1B: Норма\n"
             "2026-03-01T10:06:00.000Z\tcoefficients\tзаписаны\n"
             "2026-03-01T10:07:00.000Z\tself_test\t0\n"
             "2026-03-01T10:08:00.000Z\tcheck\t8 периода семплирования\n",
             "Норма"},
            {"2026-03-02T08:00:00.000Z", std::nullopt, "a\tb\x07", "1.7\r1", awkwardImage(1), none,
             "2026-03-02T08:01:00.000Z\tmeasurement\tR\x1B]0;t\x07 \xC2\x9B x\n"
             "no fields here\n"
             "2026-03-02T08:02:00.000Z\tsomething\tне известно",
             "Не норма"},
            {"2026-03", "2026-03-03T09", "u", "v", awkwardImage(4), awkwardImage(4),
             "2026-03-03T09:0\tcoefficients\tне записаны (-1073807339)\n\t\t\n"},
            {"2026-03-04T00:00:00.000Z", "2026-03-04T00:00:01.000Z", "", "", awkwardImage(4), QByteArray("abc"), ""},
            {"2026-03-05T00:00:00.000Z", "2026-03-05T00:00:01.000Z", "u\xC2\x9Bu", "v", QByteArray(3, '\x01'),
             awkwardImage(2), "2026-03-05T00:00:00.500Z\tmeasurement\tдо 10B: Не норма\n"},
        };
        int n = 0;
        for (const Session& s : sessions) {
            QSqlQuery add(store->database());
            add.prepare(
                "INSERT INTO sessions (session_key, module_id, opened_at, closed_at, os_user, bench,"
                " program_version, math_crc, as_found, as_left, summary, verdict)"
                " VALUES (?, (SELECT id FROM modules WHERE slot = 7), ?, ?, ?, 'b', ?, '1A2B3C4D', ?, ?, ?, ?)");
            // Nine values in the order of the nine placeholders: key, opened, closed, user,
            // version, found, left, summary, verdict. The module, the bench and the checksum stand
            // in the SQL itself. A change in the column list has to be followed here, as binding
            // goes by position. The counter gives the keys golden-1 to golden-5.
            for (const QVariant& v :
                 {QVariant(QString("golden-%1").arg(++n)), QVariant(QString::fromUtf8(s.opened)),
                  s.closed ? QVariant(QString::fromUtf8(*s.closed)) : QVariant(QMetaType(QMetaType::QString)),
                  QVariant(QString::fromUtf8(s.user)), QVariant(QString::fromUtf8(s.version)), s.asFound, s.asLeft,
                  QVariant(QString::fromUtf8(s.summary)),
                  s.verdict ? QVariant(QString::fromUtf8(s.verdict)) : QVariant(QMetaType(QMetaType::QString))})
                add.addBindValue(v);
            ASSERT_TRUE(add.exec()) << add.lastError().text().toStdString();
        }
    }
    const Result r = tool({"history", "3"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Opened as binary so that the bytes are compared as they are stored.
    std::ifstream in(TK6V_HISTORY_TEXT, std::ios::binary);
    const std::string expected{std::istreambuf_iterator<char>(in), {}};
    // A file that cannot be opened also reads as empty. The check stops here with the path,
    // instead of showing the whole history as a difference.
    ASSERT_FALSE(expected.empty()) << TK6V_HISTORY_TEXT;
    EXPECT_EQ(r.out, expected);
}

TEST_P(ToolTest, ExportJsonHoldsTheReadingsAndResults) {
    const Result r = tool({"export", "1", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["blocks"].size(), 3u);
    // Built again with the arguments of the scripted session's first block, so makeBlock must give
    // the same readings for the same arguments. They are compared exactly: the JSON has to carry
    // enough digits for a double to come back unchanged.
    const MeasurementBlock expected = makeBlock(2, 1.0, 0.0008, 1);
    EXPECT_EQ(j["blocks"][0]["readings"].get<std::vector<double>>(), expected.readings);
    EXPECT_EQ(j["blocks"][0]["stage"], "as-found");
    EXPECT_EQ(j["blocks"][1]["stage"], "as-left");
    EXPECT_EQ(j["blocks"][0]["channels"][3]["verdict"], "Не норма");
    EXPECT_EQ(j["module"]["carrier"], "VXI carrier \"ВК-1\"");
    // Also an exact comparison, of the gain computed from the image with the one read back from
    // the text.
    EXPECT_EQ(j["as_left"]["gains"]["+10 B"][0].get<double>(), gainOf(calibratedImage(), 0, 2, 0));
    EXPECT_EQ(j["checks"].size(), 5u);
    EXPECT_EQ(j["self_tests"][0]["text"], "Самоконтроль пройден успешно");
}

TEST_P(ToolTest, ExportCsvHasARowPerBlockAndChannelWithItsReadings) {
    const std::string file = (dir_.path() / "session.csv").string();
    const Result r = tool({"export", "1", "--csv", "-o", file});
    ASSERT_EQ(r.code, 0) << r.err;
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u + 3 * 4);
    EXPECT_EQ(lines[0].rfind("session,block,at,stage,range,applied_V,channel,perm_err_V,Un_V,Ux_V,", 0), 0u);
    EXPECT_NE(lines[0].find(",r1,"), std::string::npos);
    EXPECT_NE(lines[0].find(",r100"), std::string::npos);
    // Read against the heading: stage as-found, range, applied 1 V, channel 4, permitted error
    // 0.003 V, Un 1 V.
    EXPECT_NE(lines[4].find(",as-found,до 1B,1,4,0.003,1,"), std::string::npos) << lines[4];
    EXPECT_NE(lines[4].find(",Не норма,"), std::string::npos) << lines[4];
    // 115 commas part 116 columns: 16 ahead of the readings and 100 for the readings r1 to r100.
    // The count is of plain characters, so it holds as long as no field of this row has a comma in
    // its text.
    std::size_t commas = 0;
    for (char c : lines[1])
        commas += c == ',';
    EXPECT_EQ(commas, 15u + 100u);
}

TEST_P(ToolTest, TheCertificateHoldsTheSessionsFiguresInAnEmbeddedFont) {
    const std::string pdf = (dir_.path() / "certificate.pdf").string();
    const Result r = tool({"certificate", "1", "-o", pdf});
    ASSERT_EQ(r.code, 0) << r.err;
    // With -layout, pdftotext keeps what stands side by side on the page on one line of text, so
    // that searches across a table row are possible.
    const std::string text = commandOutput("pdftotext -layout '" + pdf + "' -");
    ASSERT_FALSE(text.empty()) << "pdftotext (poppler-utils) gave nothing";
    // No lab settings are written here, so the number has the built-in prefix, then the year, then
    // a count that starts at 00001 in each fresh database.
    EXPECT_NE(text.find("СЕРТИФИКАТ О КАЛИБРОВКЕ № ТК6В-" + utcNow().substr(0, 4) + "-00001"), std::string::npos)
        << text;
    EXPECT_NE(text.find("ТК6В N 2 на VXI carrier \"ВК-1\""), std::string::npos);
    EXPECT_NE(text.find("метролог"), std::string::npos);
    EXPECT_NE(text.find("1A2B3C4D"), std::string::npos);
    // Every figure of every channel line, as the protocol prints it, and its verdict.
    auto view = [&] {
        // The store is closed when the lambda returns, while the view is used after that; the view
        // has to hold its data itself.
        std::string error;
        auto store = Store::open(db_->target(), error);
        return recordstool::loadSession(*store, 1, error);
    }();
    ASSERT_TRUE(view);
    // The expected strings come from the function that formats the protocol's figures, so this
    // shows that the page has them all, not that the format is right. ProtocolFiguresTest checks
    // the format.
    for (const auto& b : view->blocks)
        for (const ChannelResult& c : b.block.channels)
            for (const std::string& figure : recordstool::protocolFigures(c))
                EXPECT_NE(text.find(figure), std::string::npos) << figure;
    EXPECT_NE(text.find("Не норма"), std::string::npos);
    EXPECT_NE(text.find("1.3441163e-03"), std::string::npos) << "the as-left 10 V gain of channel 1";
    EXPECT_NE(text.find("время испытания, с = 0.1"), std::string::npos);
    EXPECT_NE(text.find("Pсум, Вт = 6.1"), std::string::npos);
    EXPECT_NE(text.find("Калибровку выполнил"), std::string::npos);
    // A plot a block, each with its band.
    for (const char* plot : {"Блок 1: до 1 В, Un = 1 В, допуск ± 0.003 В, до калибр.",
                             "Блок 2: до 1 В, Un = 1 В, допуск ± 0.003 В, после калибр.",
                             "Блок 3: до 10 В, Un = 10 В, допуск ± 0.02 В, после калибр."})
        EXPECT_NE(text.find(plot), std::string::npos) << plot;
    // Only 1 V and 10 V were measured after the write, at one polarity.
    EXPECT_NE(text.find("Заключение: поверка не завершена: не измерены +0,1 В, -0,1 В, -1 В, -10 В после"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Срок следующей калибровки не назначается"), std::string::npos);
    EXPECT_NE(text.find("эталон, задававший напряжения, в сеансе не указан"), std::string::npos);
    const std::string fonts = commandOutput("pdffonts '" + pdf + "'");
    // The space after the name matters: it matches the regular face and not a longer name such as
    // DejaVuSans-Bold.
    EXPECT_NE(fonts.find("DejaVuSans "), std::string::npos) << fonts;
    std::istringstream lines(fonts);
    int listed = 0;
    // pdffonts prints one font a line, the encoding followed by the column that says whether the
    // font is embedded. The search takes both at once, with the spacing between the columns, so
    // the yes cannot be that of a later column.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("DejaVu", 0) == 0) {
            ++listed;
            EXPECT_NE(line.find(" Identity-H       yes "), std::string::npos) << "not embedded: " << line;
        }
    // Without a single DejaVu line the loop above would have checked nothing and passed.
    EXPECT_GE(listed, 1) << fonts;
    const std::string info = commandOutput("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.find("Page size:       595 x 842 pts (A4)"), std::string::npos) << info;
}

// A scripted set of sessions, each on a module of its own, whose stage and
// verdict the three views must give alike.
struct Judged {
    long long module;
    long long session;
    const char* judgement;
    const char* conclusion; // the certificate's, which also says which points the judged blocks left out
};

TEST_P(ToolTest, ModulesHistoryAndTheCertificateAgreeOnEverySession) {
    {
        // These become modules 3, 4 and 5 with sessions 3, 4 and 5. A block made with 0.00005
        // passes and one made with 0.0008 does not, and the two are mixed so that judging by the
        // wrong blocks changes the answer: counting from the first write of session 3 instead of
        // the second would give Не норма.
        Recorder recorder(configFor(db_->target(), dir_.path() / "spool"));
        ModuleIdentity twice = testModule();
        twice.slot = 1;
        recorder.moduleOpened(twice, defaultImage()); // two writes: only the blocks after the second judge
        recorder.measurement(makeBlock(2, 1.0, 0.0008, 1));
        recorder.coefficientsWritten(calibratedImage(), 0);
        recorder.measurement(makeBlock(2, 1.0, 0.0008, 2));
        recorder.coefficientsWritten(calibratedImage(), 0);
        recorder.measurement(makeBlock(2, 1.0, 0.00005, 3));
        recorder.moduleClosed();
        ModuleIdentity failed = testModule();
        failed.slot = 3;
        recorder.moduleOpened(failed, defaultImage()); // a failed write leaves it as found: every block judges
        recorder.measurement(makeBlock(2, 1.0, 0.00005, 4));
        recorder.coefficientsWritten(calibratedImage(), -1073807339);
        recorder.measurement(makeBlock(2, 1.0, 0.0008, 5));
        recorder.moduleClosed();
        ModuleIdentity unfinished = testModule();
        // The slot is that of module 1, so the carrier's text alone has to make this a module of
        // its own.
        unfinished.carrierText = "VXI carrier \"ВК-2\"";
        recorder.moduleOpened(unfinished, defaultImage()); // written, not measured since, never closed
        recorder.measurement(makeBlock(2, 1.0, 0.00005, 6));
        recorder.coefficientsWritten(calibratedImage(), 0);
        ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    }
    // The point +1 В is missing from this list because the block that judges was measured at 1 V.
    // In session 1 both +1 В and +10 В were, so its list is shorter.
    const char* afterWrite = "Заключение: поверка не завершена: не измерены +0,1 В, +10 В, -0,1 В, -1 В, -10 В после "
                             "записи коэффициентов.";
    const Judged cases[] = {
        {1, 1, "Норма по измерениям после калибровки",
         "Заключение: поверка не завершена: не измерены +0,1 В, -0,1 В, -1 В, -10 В после записи коэффициентов."},
        {3, 3, "Норма по измерениям после калибровки", afterWrite},
        {4, 4, "Не норма по измерениям",
         "Заключение: поверка не завершена: не измерены +0,1 В, +10 В, -0,1 В, -1 В, -10 В."},
        {5, 5, "после калибровки измерения не проводились",
         "Заключение: поверка не завершена: не измерены +0,1 В, +1 В, +10 В, -0,1 В, -1 В, -10 В после записи "
         "коэффициентов."}};
    const Result modules = tool({"modules"});
    ASSERT_EQ(modules.code, 0) << modules.err;
    std::istringstream lines(modules.out);
    std::vector<std::string> moduleLines;
    for (std::string line; std::getline(lines, line);)
        moduleLines.push_back(line);
    for (const Judged& c : cases) {
        SCOPED_TRACE("session " + std::to_string(c.session));
        ASSERT_LT(static_cast<std::size_t>(c.module), moduleLines.size());
        const std::string& line = moduleLines[static_cast<std::size_t>(c.module)];
        // The line has to end with the judgement: the last match must begin five bytes, the length
        // of " UTC ", plus the judgement's length before the end. Both lengths are in bytes of
        // UTF-8, so Cyrillic text needs no special care. A missing judgement gives npos, which
        // does not equal that position.
        EXPECT_EQ(line.rfind(" UTC " + std::string(c.judgement)), line.size() - std::strlen(c.judgement) - 5) << line;
        const Result history = tool({"history", std::to_string(c.module)});
        EXPECT_NE(history.out.find("  итог: " + std::string(c.judgement) + "\n"), std::string::npos) << history.out;
        const std::string pdf = (dir_.path() / ("certificate-" + std::to_string(c.session) + ".pdf")).string();
        ASSERT_EQ(tool({"certificate", std::to_string(c.session), "-o", pdf}).code, 0);
        const std::string text = commandOutput("pdftotext -layout '" + pdf + "' -");
        const std::size_t at = text.find("Заключение: ");
        ASSERT_NE(at, std::string::npos) << text;
        // The conclusion as one line, however the layout wrapped it.
        std::string conclusion;
        // Stops after the first full stop, which works because the voltages are written with a
        // decimal comma. The first character is a letter, so back() is not reached on an empty
        // string; later, a run of blanks and line breaks becomes one space.
        for (std::size_t i = at; i < text.size() && (conclusion.empty() || conclusion.back() != '.'); ++i) {
            // The bytes of Cyrillic letters are negative where char is signed, and isspace is
            // undefined for such values, hence the cast.
            const bool space = std::isspace(static_cast<unsigned char>(text[i])) != 0;
            if (!space || conclusion.back() != ' ')
                conclusion += space ? ' ' : text[i];
        }
        EXPECT_EQ(conclusion, c.conclusion) << text;
    }
}

TEST_P(ToolTest, ABlankEepromIsCertifiedBlankNotAsTheDefaults) {
    {
        Recorder recorder(configFor(db_->target(), dir_.path() / "spool"));
        // Every byte 0xFF is how an erased EEPROM reads. The tool has to recognise this and say
        // so, though the module then works with the default coefficients.
        CoefficientImage blank{};
        blank.fill(0xFF);
        ModuleIdentity m = testModule();
        m.slot = 1;
        recorder.moduleOpened(m, blank);
        recorder.coefficientsWritten(calibratedImage(), 0);
        recorder.moduleClosed();
        ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    }
    const Result history = tool({"history", "3"});
    EXPECT_NE(history.out.find("  до     EEPROM пуст (коэффициенты по умолчанию)\n"), std::string::npos) << history.out;
    const std::string pdf = (dir_.path() / "blank.pdf").string();
    ASSERT_EQ(tool({"certificate", "3", "-o", pdf}).code, 0);
    const std::string text = commandOutput("pdftotext -layout '" + pdf + "' -");
    EXPECT_NE(text.find("EEPROM пуст (коэффициенты по умолчанию)"), std::string::npos) << text;
    // The gains as left are printed here as well, but they are 1.001 times the defaults or more,
    // so this figure could come from nowhere but a table of defaults shown as found.
    EXPECT_EQ(text.find("1.3427734e-03"), std::string::npos) << "no default gains as found: " << text;
    // The opposite case: session 1 also began with the default values, but they were really stored
    // in the EEPROM, and its certificate says that they were found there.
    const std::string scripted = (dir_.path() / "scripted.pdf").string();
    ASSERT_EQ(tool({"certificate", "1", "-o", scripted}).code, 0);
    EXPECT_NE(commandOutput("pdftotext -layout '" + scripted + "' -").find("(как найдены в EEPROM)"),
              std::string::npos);
}

TEST_P(ToolTest, VerifyTellsAWholeChainFromABrokenOne) {
    const Result whole = tool({"verify"});
    EXPECT_EQ(whole.code, 0) << whole.err;
    // The count takes in the records of both sessions of SetUp, so a step added to the scripted
    // session changes it.
    EXPECT_EQ(whole.out.rfind("chain whole: 14 records, the last link ", 0), 0u) << whole.out;
    // The certificate ends its session with the link of its last record.
    std::string error;
    auto store = Store::open(db_->target(), error);
    ASSERT_TRUE(store) << error;
    const auto view = recordstool::loadSession(*store, 1, error);
    ASSERT_TRUE(view) << error;
    // A link is 64 hexadecimal digits, which is 256 bits. The certificate prints it in capitals,
    // so it is brought to capitals before the search below.
    ASSERT_EQ(view->lastLink.size(), 64u);
    const std::string pdf = (dir_.path() / "certificate.pdf").string();
    ASSERT_EQ(tool({"certificate", "1", "-o", pdf}).code, 0);
    const std::string text = commandOutput("pdftotext -layout '" + pdf + "' -");
    EXPECT_NE(text.find(QString::fromStdString(view->lastLink).toUpper().toStdString()), std::string::npos) << text;

    // Just the time changes and the stored hash stays, so this also shows that the time is part of
    // what is hashed. The result is a finding and not an error in the command: it goes to standard
    // output, with exit code 1.
    exec({"UPDATE records SET recorded_at = '2026-01-01T00:00:00.000Z' WHERE id = 3"});
    const Result broken = tool({"verify"});
    EXPECT_EQ(broken.code, 1);
    EXPECT_EQ(broken.out.rfind("chain broken: record 3 (", 0), 0u) << broken.out;
    EXPECT_NE(broken.out.find(") was altered: its content no longer matches its hash\n"), std::string::npos)
        << broken.out;
}

// The certificate's figures are the protocol's: at 0 V the per-cent columns
// are the protocol's "---", not a NaN printed.
TEST(ProtocolFiguresTest, AtZeroVoltsThePerCentColumnsAreTheProtocolsMark) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Filled by position. The 2 near the end is the number of digits, and Un, Ux and the fourth
    // figure are printed with one decimal more than that: 0.00012 gives 1.200e-04. The third
    // figure has one decimal whatever the digits.
    ChannelResult r{0.0, 0.00012, 0.00012, 0.0002, nan, nan, nan, 2, true};
    EXPECT_EQ(recordstool::protocolFigures(r),
              (std::vector<std::string>{"0.000e+00", "1.200e-04", "1.2e-04", "2.000e-04", "---", "---", "---"}));
    // 1.0005 prints as 1.000e+00 because the nearest double lies just below it and rounds down at
    // three decimals. The three per-cent figures have three decimals and the sign.
    r = {1.0, 1.0005, 0.0005, 0.0007, 0.05, 0.07, 0.3, 2, true};
    EXPECT_EQ(recordstool::protocolFigures(r), (std::vector<std::string>{"1.000e+00", "1.000e+00", "5.0e-04",
                                                                         "7.000e-04", "0.050%", "0.070%", "0.300%"}));
}

// Each line of pdftotext's layout that holds every one of parts.
bool aLineHoldsAll(const std::string& text, const std::vector<std::string>& parts) {
    // The parts may stand in any order on the line. With no parts the first line satisfies it; an
    // empty text gives false.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        bool all = true;
        for (const std::string& p : parts)
            all = all && line.find(p) != std::string::npos;
        if (all)
            return true;
    }
    return false;
}

int pagesOf(const std::string& pdf) {
    const std::string info = commandOutput("pdfinfo '" + pdf + "'");
    // No Pages line, as when pdfinfo could not read the file, gives 0, so the caller's check on
    // the page count fails instead of stoi throwing. stoi passes over the blanks that follow the
    // six characters of the label.
    const auto at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
}

std::string sha256Of(const std::string& file) {
    // sha256sum prints the hash first and the file name after it; the hash is the first 64
    // characters.
    return commandOutput("sha256sum '" + file + "'").substr(0, 64);
}

std::vector<std::string> standardArgs(const StandardRow& s) {
    // The accuracy is written out here and not taken from s, so it has to agree with what
    // calibrationStandard() holds: the whole-calibration test computes U from that row and looks
    // for it in a PDF made from the stored one.
    return {"standard",      "add",         "--name",   s.name,   "--serial",     s.serial,
            "--certificate", s.certificate, "--issuer", s.issuer, "--calibrated", s.calibratedOn,
            "--due",         s.dueOn,       "--ppm",    "20",     "--floor",      "2e-06"};
}

TEST_P(ToolTest, TheCertificateOfAWholeCalibrationCarriesWhatALabSigns) {
    // Written before the first command, so that the prefix ЛАБ is in force when the certificate
    // gets its number.
    writeLab("lab_name = Лаборатория метрологии ООО \"Стенд\"\nlab_address = г. Москва, ул. Заводская, д. 1\n"
             "certificate_prefix = ЛАБ\n");
    {
        Recorder recorder(configFor(db_->target(), dir_.path() / "spool"));
        recordCalibrationSession(recorder); // session 3
        ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    }
    // The standard is entered after the session that used it, while
    // TheGuardedRuleAndAnExpiredStandardAreSaid enters it before. The certificate has to find it
    // either way.
    const Result added = tool(standardArgs(calibrationStandard()));
    ASSERT_EQ(added.code, 0) << added.err;
    ASSERT_EQ(tool({"number", "1", "ТК6В-0417"}).code, 0);
    const std::string pdf = (dir_.path() / "calibration.pdf").string();
    const Result r = tool({"certificate", "3", "-o", pdf});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string number = "ЛАБ-" + utcNow().substr(0, 4) + "-00001";
    EXPECT_EQ(r.out, "certificate " + number + " issued: " + pdf + "\n");
    const std::string text = commandOutput("pdftotext -layout '" + pdf + "' -");
    ASSERT_FALSE(text.empty()) << "pdftotext (poppler-utils) gave nothing";
    for (const std::string& part : std::vector<std::string>{
             "Лаборатория метрологии ООО \"Стенд\"",
             "г. Москва, ул. Заводская, д. 1",
             "СЕРТИФИКАТ О КАЛИБРОВКЕ № " + number,
             "калибровка с регулировкой",
             "ТК6В N 2 на VXI carrier \"ВК-1\"",
             "калибратор напряжения Н4-7",
             "заводской №",
             "1234",
             "С-ГЭ/05-03-2026/5551",
             "действителен до",
             "04.03.2099",
             "± (20 ppm от значения + 2e-06 В), k = 2",
             "Прослеживаемость: напряжения заданы эталоном калибратор напряжения Н4-7 № 1234",
             "температура: 21.5 °C",
             "относительная влажность: 45.0 %",
             "U (k=2), В",
             "Правило принятия решения: простое принятие",
             "Заключение по измерениям после калибровки (результатов: 24): Норма.",
             "Следующая калибровка: до " + russianText(addMonths(today(), 12)) + " (интервал 12 мес.)",
             "Калибровку выполнил",
             "Утвердил"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    const int pages = pagesOf(pdf);
    // At least two sheets are needed for the numbering to mean something. The loop then asks for
    // each sheet's own line, with the total on every one of them.
    ASSERT_GE(pages, 2);
    for (int page = 1; page <= pages; ++page) {
        const std::string sheet = "Лист " + std::to_string(page) + " из " + std::to_string(pages);
        EXPECT_NE(text.find(sheet), std::string::npos) << sheet;
    }
    // U on the line of every result, beside its figures.
    std::string error;
    auto store = Store::open(db_->target(), error);
    ASSERT_TRUE(store) << error;
    const auto view = recordstool::loadSession(*store, 3, error);
    ASSERT_TRUE(view) << error;
    // The same facts the tool gathered by itself for the PDF: with another standard the
    // uncertainties computed here would differ from the printed ones.
    recordstool::CertificateFacts facts;
    facts.standard = calibrationStandard();
    const auto lines = recordstool::resultLines(*view, facts);
    // 28 results: the 24 after calibration that the conclusion counts, and 4 before it, one block
    // of four channels.
    ASSERT_EQ(lines.size(), 28u);
    for (const recordstool::ResultLine& l : lines) {
        // The channel counts from 0 here, hence the + 1 in the message. U is formatted with one
        // decimal, as the certificate prints it; any other format would not be found.
        const auto figures = recordstool::protocolFigures(l.view->block.channels[l.channel]);
        char u[32];
        std::snprintf(u, sizeof u, "%.1e", l.budget.expanded);
        // The stage too: a cell that wraps puts half its text on another line.
        const std::string stage = l.view->stage == Stage::AsLeft ? "после калибр." : "до калибр.";
        // All five texts must be on one line of the layout, so a U printed beside the wrong row
        // does not pass by being somewhere on the page.
        EXPECT_TRUE(aLineHoldsAll(text, {stage, figures[1], figures[3], figures[5], u}))
            << "block " << l.block << " channel " << l.channel + 1 << ": " << u;
    }
    // Stored with the hash of the PDF; printed again under the same number.
    const auto issued = store->certificateOf(3);
    // Issuing stores a row with the number, the user and the hash of the very file written.
    // Printing again, checked below, keeps both the number and the stored hash.
    ASSERT_TRUE(issued);
    EXPECT_EQ(issued->number, number);
    EXPECT_EQ(issued->sha256, sha256Of(pdf));
    EXPECT_EQ(issued->issuedBy, osUser());
    const std::string again = (dir_.path() / "again.pdf").string();
    const Result copy = tool({"certificate", "3", "-o", again});
    ASSERT_EQ(copy.code, 0) << copy.err;
    EXPECT_EQ(copy.out, "certificate " + number + " printed again: " + again + "\n");
    EXPECT_NE(commandOutput("pdftotext '" + again + "' -").find("СЕРТИФИКАТ О КАЛИБРОВКЕ № " + number),
              std::string::npos);
    // Read again from the store, which was opened before the second run of the tool, so it has to
    // see what that run left.
    EXPECT_EQ(store->certificateOf(3)->sha256, issued->sha256);
    // A new number on reissue, naming the one it replaces; printing then gives the new one.
    const std::string second = "ЛАБ-" + utcNow().substr(0, 4) + "-00002";
    // Without --reissue a second run prints the old number again; with it the next number is taken
    // and the old one is named on the page. From then on a plain run gives the newest certificate
    // and still says which one it replaced.
    const Result re = tool({"certificate", "3", "-o", again, "--reissue"});
    ASSERT_EQ(re.code, 0) << re.err;
    EXPECT_EQ(re.out, "certificate " + second + " issued, replacing " + number + ": " + again + "\n");
    const std::string reissued = commandOutput("pdftotext -layout '" + again + "' -");
    EXPECT_NE(reissued.find("СЕРТИФИКАТ О КАЛИБРОВКЕ № " + second), std::string::npos);
    EXPECT_NE(reissued.find("взамен сертификата № " + number), std::string::npos);
    EXPECT_EQ(tool({"certificate", "3", "-o", again}).out,
              "certificate " + second + " printed again, replacing " + number + ": " + again + "\n");
}

TEST_P(ToolTest, TheGuardedRuleAndAnExpiredStandardAreSaid) {
    writeLab("decision_rule = guarded\n");
    StandardRow expired = calibrationStandard();
    // Both dates are moved back, since standard add refuses a due date earlier than the
    // calibration. An expired standard does not stop the certificate: it is issued with exit code
    // 0 and says so on the page.
    expired.calibratedOn = "2019-01-10";
    expired.dueOn = "2020-01-09";
    ASSERT_EQ(tool(standardArgs(expired)).code, 0);
    {
        Recorder recorder(configFor(db_->target(), dir_.path() / "spool"));
        recordCalibrationSession(recorder);
        ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    }
    const std::string pdf = (dir_.path() / "guarded.pdf").string();
    const Result r = tool({"certificate", "3", "-o", pdf});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = commandOutput("pdftotext -layout '" + pdf + "' -");
    EXPECT_NE(text.find("09.01.2020 — ПРОСРОЧЕН на дату калибровки"), std::string::npos) << text;
    EXPECT_NE(text.find("принятие с защитной полосой w = U (ILAC-G8)"), std::string::npos) << text;
    EXPECT_NE(text.find("«условно» между ними"), std::string::npos) << text;
}

// The hand-made layout let a negative value of eight decimals run into the
// next column; each value now ends inside its own cell, ten decimals too.
TEST_P(ToolTest, ANegativeValueOfManyDecimalsStaysInItsCell) {
    // Nine digits give ten decimals, one more than the digits, so the values print as
    // -1.0000000000e-01 and -1.0000000012e-01. They differ in the last places so that the two
    // columns can be found apart in the page's text.
    MeasurementBlock block = makeBlock(1, -0.1, 0, 5);
    for (ChannelResult& c : block.channels) {
        c.digits = 9;
        c.un = -0.1;
        c.ux = -0.10000000012;
    }
    {
        Recorder recorder(configFor(db_->target(), dir_.path() / "spool"));
        recorder.moduleOpened(testModule(), defaultImage());
        recorder.measurement(block);
        recorder.moduleClosed();
        ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    }
    const std::string pdf = (dir_.path() / "negative.pdf").string();
    ASSERT_EQ(tool({"certificate", "3", "-o", pdf}).code, 0);
    // Words with their boxes: <word xMin="..." yMin="..." xMax="..." yMax="...">text</word>
    const std::string boxes = commandOutput("pdftotext -bbox '" + pdf + "' -");
    // For each word with exactly this text, goes back from the text to the start of its element
    // and reads the attribute named by side. The + 2 passes over the equals sign and the quote,
    // and stod stops at the closing quote.
    auto edge = [&](const std::string& word, const char* side) {
        std::vector<double> out;
        for (std::size_t at = boxes.find(">" + word + "</word>"); at != std::string::npos;
             at = boxes.find(">" + word + "</word>", at + 1)) {
            const std::size_t open = boxes.rfind("<word", at);
            const std::size_t attr = boxes.find(std::string(side) + "=\"", open);
            out.push_back(std::stod(boxes.substr(attr + std::strlen(side) + 2)));
        }
        return out;
    };
    const auto uxStarts = edge("Ux,", "xMin");
    const auto dusStarts = edge("dUs,", "xMin");
    const auto unEnds = edge("-1.0000000000e-01", "xMax");
    const auto uxEnds = edge("-1.0000000012e-01", "xMax");
    // The headings must be found once each, or the first entry could belong to some other place on
    // the page.
    ASSERT_EQ(uxStarts.size(), 1u) << boxes;
    ASSERT_EQ(dusStarts.size(), 1u);
    // One value for each of the four channels. A value that ran into its neighbour would come out
    // as one longer word and be missing from the count, so the count is a check in itself.
    ASSERT_EQ(unEnds.size(), 4u) << "Un of each channel, whole";
    ASSERT_EQ(uxEnds.size(), 4u) << "Ux of each channel, whole";
    // Coordinates grow to the right. Each value has to end to the left of where the next column's
    // heading begins.
    for (double end : unEnds)
        EXPECT_LT(end, uxStarts[0]);
    for (double end : uxEnds)
        EXPECT_LT(end, dusStarts[0]);
}

// The first line of a new sheet was drawn in the footer's smaller font.
TEST_P(ToolTest, TheFirstLineOfASheetKeepsItsFont) {
    CheckSection check{4, "токов", {}, {}};
    // Enough entries to run over the end of a sheet, which the page count below confirms; on a
    // single sheet there would be no first line of a new one to look at.
    for (int i = 0; i < 150; ++i)
        check.entries.push_back({"ток " + std::to_string(i), std::to_string(i)});
    {
        Recorder recorder(configFor(db_->target(), dir_.path() / "spool"));
        recorder.moduleOpened(testModule(), defaultImage());
        recorder.check(check);
        recorder.moduleClosed();
        ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    }
    const std::string pdf = (dir_.path() / "long.pdf").string();
    ASSERT_EQ(tool({"certificate", "3", "-o", pdf}).code, 0);
    ASSERT_GE(pagesOf(pdf), 2);
    const std::string boxes = commandOutput("pdftotext -bbox '" + pdf + "' -");
    std::vector<double> heights;
    // Each entry's line has this word once, so its box gives one height a line. The height follows
    // the font size, and a line drawn in a smaller font would stand out against the first.
    for (std::size_t at = boxes.find(">введено:</word>"); at != std::string::npos;
         at = boxes.find(">введено:</word>", at + 1)) {
        const std::size_t open = boxes.rfind("<word", at);
        const double yMin = std::stod(boxes.substr(boxes.find("yMin=\"", open) + 6));
        const double yMax = std::stod(boxes.substr(boxes.find("yMax=\"", open) + 6));
        heights.push_back(yMax - yMin);
    }
    // All 150 lines have to be found, or the odd one could be the very line that is missing.
    ASSERT_EQ(heights.size(), 150u);
    for (double h : heights)
        EXPECT_NEAR(h, heights.front(), 0.01);
}

TEST_P(ToolTest, TheLabsStandardsAreKeptListedAndShown) {
    ASSERT_EQ(tool(standardArgs(calibrationStandard())).out, "standard 1234 added\n");
    // The serial number identifies a standard, so the same line given twice is refused. That is
    // exit code 1, as the command itself is well formed.
    const Result twice = tool(standardArgs(calibrationStandard()));
    EXPECT_EQ(twice.code, 1);
    EXPECT_EQ(twice.err, "tk6v-records: a standard with serial number 1234 is already kept\n");
    const Result list = tool({"standard", "list"});
    ASSERT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(list.out, "1234; калибратор напряжения Н4-7; свидетельство С-ГЭ/05-03-2026/5551, ФБУ \"Ростест-Москва\"; "
                        "поверен 05.03.2026, действителен до 04.03.2099\n");
    const Result show = tool({"standard", "show", "1234"});
    ASSERT_EQ(show.code, 0) << show.err;
    EXPECT_NE(show.out.find("погрешность:   ± (20 ppm + 2e-06 В), k = 2\n"), std::string::npos) << show.out;
    EXPECT_EQ(tool({"standard", "show", "99"}).err,
              "tk6v-records: no standard 99 (\"tk6v-records standard list\" lists them)\n");
    // Changes one option of a command line: an empty value takes out the option and its value, any
    // other replaces the value. The arguments are taken by copy, so base stays whole for the next
    // case. The option must be present, since the result of the search is used unchecked.
    auto with = [](std::vector<std::string> args, const std::string& option, const std::string& value) {
        const auto at = std::find(args.begin(), args.end(), option);
        if (value.empty())
            args.erase(at, at + 2);
        else
            *(at + 1) = value;
        return args;
    };
    const auto base = standardArgs(calibrationStandard());
    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {with(base, "--due", ""), "standard add needs --due"},
        {with(base, "--due", "2099-02-30"), "--due \"2099-02-30\" is not a date YYYY-MM-DD"},
        {with(base, "--due", "2020-01-01"), "--due is before --calibrated"},
        {with(base, "--ppm", "-1"), "--ppm \"-1\" is not a number 0 or more"},
        {with(base, "--floor", "1 мкВ"), "--floor \"1 мкВ\" is not a number 0 or more"},
        {[&] {
             auto a = base;
             a.insert(a.end(), {"--k", "0"});
             return a;
         }(),
         "--k \"0\" is not a coverage factor above 0"},
        {{"standard"}, "usage: standard add|list|show"},
        {{"standard", "show"}, "usage: standard show SERIAL"},
    };
    // A wrong line gives exit code 2 and one exact line of text. The list is compared once more
    // after the loop, to show that a refused line stored nothing.
    for (const auto& [args, message] : bad) {
        const Result r = tool(args);
        EXPECT_EQ(r.code, 2) << message;
        EXPECT_EQ(r.err, "tk6v-records: " + message + "\n");
    }
    EXPECT_EQ(tool({"standard", "list"}).out, list.out) << "nothing kept by a refused line";
}

// A module moved to another position is given the same number there: the
// number links the two rows of modules.
TEST_P(ToolTest, AModulesNumberLinksItsPositions) {
    EXPECT_EQ(tool({"number", "1", "0417"}).out, "module 1: serial number 0417\n");
    // The second module with the same number is linked to the first by the number alone; nothing
    // else is entered to join them.
    EXPECT_EQ(tool({"number", "2", "0417"}).out,
              "module 2: serial number 0417\n  the same module as module 1 (another position)\n");
    EXPECT_NE(tool({"history", "2"}).out.find("\nзаводской (инв.) № 0417; тот же модуль на других местах: модули 1\n"),
              std::string::npos);
    // A second number for the same module replaces the first. That undoes the link: module 1's
    // history ends its line right after 0999, and the old number now leads to module 2 alone.
    EXPECT_EQ(tool({"number", "1", "0999"}).out, "module 1: serial number 0999\n") << "a number corrected";
    EXPECT_NE(tool({"history", "1"}).out.find("\nзаводской (инв.) № 0999\n"), std::string::npos);
    std::string error;
    auto store = Store::open(db_->target(), error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->moduleNumber(1), "0999");
    EXPECT_EQ(store->modulesNumbered("0417"), std::vector<long long>{2});
    EXPECT_EQ(tool({"number", "9", "1"}).err, "tk6v-records: no module 9 (\"tk6v-records modules\" lists them)\n");
    const Result bad = tool({"number", "1"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.err, "tk6v-records: usage: number MODULE SERIAL\n");
}

TEST_P(ToolTest, DueListsTheModulesWhoseCalibrationRunsOut) {
    // Module 1 passed today (as left: Норма), module 2 was never verified.
    const Result now = tool({"due"});
    ASSERT_EQ(now.code, 0) << now.err;
    EXPECT_EQ(now.out.find("  1  "), std::string::npos) << now.out;
    EXPECT_NE(now.out.find("  2  ТК6В N 4 на VXI carrier \"ВК-1\"; VXI0::2::INSTR, крейт 2, слот 4; стенд-1; "
                           "не поверялся\n"),
              std::string::npos)
        << now.out;
    // Twelve months is the interval of a module that was given none. A year is at most 366 days,
    // so --within 400 is sure to bring in a module calibrated today.
    const std::string due = russianText(addMonths(today(), 12));
    EXPECT_NE(tool({"due", "--within", "400"}).out.find("поверка действительна до " + due), std::string::npos);
    // A month of its own: due within about 31 days.
    ASSERT_EQ(tool({"interval", "1", "1"}).out, "module 1: calibration interval 1 months\n");
    const Result month = tool({"due", "--within", "31", "--csv"});
    ASSERT_EQ(month.code, 0) << month.err;
    const std::string nextMonth = isoText(addMonths(today(), 1));
    // The title has quotes of its own, so in CSV it stands in quotes with the inner ones doubled.
    EXPECT_NE(month.out.find("module,title,resource,crate_la,slot,bench,last_calibration,due,days_left\n"
                             "1,\"ТК6В N 2 на VXI carrier \"\"ВК-1\"\"\",VXI0::2::INSTR,2,2,стенд-1," +
                             isoText(today()) + "," + nextMonth + "," +
                             std::to_string(daysBetween(today(), addMonths(today(), 1))) + "\n"),
              std::string::npos)
        << month.out;
    // Verified long ago: overdue.
    exec({"UPDATE sessions SET opened_at = '2020-01-15T10:00:00.000Z' WHERE id = 1"});
    const Result late = tool({"due"});
    EXPECT_NE(late.out.find("поверка действительна до 15.02.2020 (просрочена на " +
                            std::to_string(daysBetween({2020, 2, 15}, today())) + " дн.)"),
              std::string::npos)
        << late.out;
    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{"interval", "1", "0"}, "MONTHS \"0\" is not a whole number of months 1 to 120"},
        {{"interval", "x", "6"}, "MODULE \"x\" is not a number 1 or more"},
        {{"interval", "1"}, "usage: interval MODULE MONTHS"},
        {{"due", "--within", "-1"}, "--within \"-1\" is not a number of days 0 or more"},
        {{"due", "1"}, "usage: due [--within DAYS] [--csv]"},
    };
    for (const auto& [args, message] : bad) {
        const Result r = tool(args);
        EXPECT_EQ(r.code, 2) << message;
        EXPECT_EQ(r.err, "tk6v-records: " + message + "\n");
    }
    EXPECT_EQ(tool({"interval", "9", "6"}).err, "tk6v-records: no module 9 (\"tk6v-records modules\" lists them)\n");
}

// Exit code 2 is for a line that is wrong as written, 1 for a well-formed one that cannot be
// carried out, such as an unknown number or a folder that is not there.
struct BadLine {
    std::vector<std::string> args;
    int code;
    const char* message;
};

TEST_P(ToolTest, ABadLineOrAnUnknownNumberGivesOneClearLine) {
    // The unknown numbers are above those SetUp made, two modules and two sessions. The missing
    // folder is reported for a temporary file because the output is first written beside its
    // target.
    const std::vector<BadLine> cases = {
        {{}, 2, "no command; \"tk6v-records help\" lists them"},
        {{"list"}, 2, "unknown command \"list\"; \"tk6v-records help\" lists them"},
        {{"modules", "1"}, 2, "modules takes no arguments"},
        {{"history"}, 2, "history needs a MODULE number"},
        {{"history", "x1"}, 2, "MODULE \"x1\" is not a number 1 or more"},
        {{"history", "0"}, 2, "MODULE \"0\" is not a number 1 or more"},
        {{"history", "9"}, 1, "no module 9 (\"tk6v-records modules\" lists them)"},
        {{"certificate", "1"}, 2, "usage: certificate SESSION -o FILE.pdf"},
        {{"certificate", "7", "-o", "x.pdf"}, 1, "no session 7 (\"tk6v-records history MODULE\" lists them)"},
        {{"certificate", "1", "-o", "/nonexistent/dir/x.pdf"},
         1,
         "cannot create a temporary file beside /nonexistent/dir/x.pdf: No such file or directory"},
        {{"export", "1", "--json", "-o", "/nonexistent/dir/x.json"},
         1,
         "cannot create a temporary file beside /nonexistent/dir/x.json: No such file or directory"},
        {{"export", "1"}, 2, "usage: export SESSION --csv|--json [-o FILE]"},
        {{"export", "1", "--xml"}, 2, "usage: export SESSION --csv|--json [-o FILE]"},
        {{"export", "5", "--csv"}, 1, "no session 5 (\"tk6v-records history MODULE\" lists them)"},
    };
    for (const BadLine& c : cases) {
        const Result r = tool(c.args);
        EXPECT_EQ(r.code, c.code) << c.message;
        // Compared whole, with the line break at the end, so a second line or an added hint would
        // fail. Standard output has to stay empty, for it may be going into a file or a pipe.
        EXPECT_EQ(r.err, std::string("tk6v-records: ") + c.message + "\n");
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

// The tool run in a mount namespace of its own, writing into a tmpfs that is
// full but for an old file "out": its exit code and standard error, then what
// the directory holds.
struct FullDiskRun {
    int code = -1;
    std::string err;
    std::string left; // the names in the full directory after the run, one a line, then out's content
};

std::string shellQuoted(const std::string& s) {
    // Inside single quotes the shell takes no escapes, so a quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::optional<FullDiskRun> runOnAFullDisk(const std::filesystem::path& dir, const std::vector<std::string>& args) {
    const std::filesystem::path mount = dir / "full";
    std::filesystem::create_directories(mount);
    std::string tool = shellQuoted(TK6V_RECORDS_TOOL);
    for (const auto& a : args)
        tool += " " + shellQuoted(a);
    const std::string m = shellQuoted(mount.string());
    // The old file is written before dd fills what is left of the 64 KiB; dd stops at the full
    // disk and its message is dropped. The tool's errors go to a file outside the full file
    // system, where there is room for them. The exit code must be printed directly after the tool,
    // before another command replaces it. Exit 99 reports that the mount failed.
    const std::string script = "mount -t tmpfs -o size=64k tmpfs " + m + " || exit 99; " + "printf old > " + m +
                               "/out; " + "dd if=/dev/zero of=" + m + "/fill bs=4k 2>/dev/null; " + tool + " 2>" +
                               shellQuoted((dir / "err").string()) + "; echo $?; ls -A " + m + "; cat " + m + "/out";
    // The script already holds quoted paths and is quoted once more as a whole for the outer
    // shell. With unshare -m the mount is seen in this shell alone and goes away with it, so
    // nothing has to be unmounted.
    FILE* p = ::popen(("unshare -m sh -c " + shellQuoted(script) + " 2>/dev/null").c_str(), "r");
    if (p == nullptr)
        return std::nullopt;
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    if (::pclose(p) != 0 || out.empty())
        return std::nullopt; // no mount namespace or no tmpfs for this user
    FullDiskRun r;
    // The first line of the output is the tool's exit code; what follows is the listing and the
    // content of the old file.
    const auto line = out.find('\n');
    r.code = std::stoi(out.substr(0, line));
    r.left = out.substr(line + 1);
    std::ifstream in(dir / "err");
    r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
}

TEST_P(ToolTest, AFullDiskGivesTheReasonAndLeavesTheOldFileAndNoOther) {
    // The same folder name that runOnAFullDisk() mounts over; the two have to agree, or the tool
    // would write to the ordinary disk.
    const std::string out = (dir_.path() / "full" / "out").string();
    for (const std::vector<std::string>& command : {std::vector<std::string>{"export", "1", "--json", "-o", out},
                                                    {"export", "1", "--csv", "-o", out},
                                                    {"certificate", "1", "-o", out}}) {
        // This runs the built program and not the function called by tool(), so the database
        // setting is put in here.
        std::vector<std::string> args{"--database", db_->setting()};
        args.insert(args.end(), command.begin(), command.end());
        const auto r = runOnAFullDisk(dir_.path(), args);
        if (!r)
            GTEST_SKIP() << "a full file system needs a mount namespace and tmpfs (root)";
        EXPECT_EQ(r->code, 1) << command[0] << " " << command[2];
        EXPECT_NE(r->err.find("No space left on device"), std::string::npos) << r->err;
        EXPECT_EQ(r->err.find('\n'), r->err.size() - 1) << "one line: " << r->err;
        // ls -A also lists names that begin with a dot, so a temporary file of any name would
        // show. The content is printed last and has no line break, as it was written without one.
        EXPECT_EQ(r->left, "fill\nout\nold") << "no temporary file left, the old file as it was";
    }
}

TEST_P(ToolTest, ADamagedRecordIsNamedOnOneLine) {
    struct Case {
        const char* body;
        const char* why;
    };
    // The first body breaks off inside a string and is no JSON at all. The second is sound JSON
    // with a text where a whole number belongs, and the message then names the field. Neither
    // holds a single quote, as they go straight into an SQL literal.
    const Case cases[] = {
        {"{\"code\": 0, \"text\": \"ok", "its body is not JSON"},
        {"{\"code\": \"x\", \"text\": \"ok\"}", "\"body.code\" is not a whole number -2147483648 to 2147483647"},
    };
    for (const Case& c : cases) {
        exec({"UPDATE records SET body = '" + std::string(c.body) + "' WHERE kind = 'selftest'"});
        // The message names the record by its number and key, which are read from the database
        // here and not assumed.
        std::string id, key;
        {
            std::string error;
            auto store = Store::open(db_->target(), error);
            QSqlQuery q(store->database());
            q.exec("SELECT id, record_key FROM records WHERE kind = 'selftest'");
            ASSERT_TRUE(q.next());
            id = q.value(0).toString().toStdString();
            key = q.value(1).toString().toStdString();
        }
        const std::string pdf = (dir_.path() / "damaged.pdf").string();
        // Both commands load the whole session and so meet the record, even though the damage has
        // nothing to do with the measurements. Neither may print part of its result before it
        // fails.
        for (const std::vector<std::string>& args : {std::vector<std::string>{"certificate", "1", "-o", pdf},
                                                     std::vector<std::string>{"export", "1", "--json"}}) {
            const Result r = tool(args);
            EXPECT_EQ(r.code, 1) << args[0];
            EXPECT_EQ(r.err, "tk6v-records: session 1, record " + id + " (" + key + "): " + c.why + "\n");
            EXPECT_TRUE(r.out.empty()) << r.out;
        }
    }
}

TEST_P(ToolTest, AnUnreadableTableIsAnErrorNotAnEmptyList) {
    // Renaming makes the query itself fail. A tool that did not look at the query's result would
    // see no rows and report an empty database.
    exec({"ALTER TABLE modules RENAME TO modules_elsewhere"});
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"modules"}, std::vector<std::string>{"history", "1"}}) {
        const Result r = tool(args);
        EXPECT_EQ(r.code, 1) << args[0];
        EXPECT_EQ(r.err.rfind("tk6v-records: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("modules"), std::string::npos) << r.err;
        // The first line break is also the last character: one line, however long the database's
        // own message is.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.out.find("no modules recorded yet"), std::string::npos) << r.out;
    }
}

TEST_P(ToolTest, ControlCharactersOfTheBenchFileReachNoTerminal) {
    ModuleIdentity m = testModule();
    // An escape sequence that clears a terminal's screen, a bell and a line break, as a bench file
    // could hold them. They are stored as they are and made visible on output.
    m.carrierText = "носитель\x1b[2J\a\r\nстрока";
    // The literal is in two pieces because a hexadecimal escape takes as many digits as follow:
    // the 5 would otherwise become part of it. The two bytes are U+009B in UTF-8, a control
    // character outside ASCII.
    m.resource = "VXI0::\xc2\x9b"
                 "5::INSTR";
    {
        Recorder recorder(configFor(db_->target(), dir_.path() / "spool"));
        recorder.moduleOpened(m, defaultImage());
        recorder.check({1, "R\x1b]0;title\x07", {}, {}});
        ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    }
    const Result modules = tool({"modules"});
    ASSERT_EQ(modules.code, 0) << modules.err;
    EXPECT_NE(modules.out.find("ТК6В N 2 на носитель\\x1B[2J\\x07\\r\\nстрока; VXI0::\\u009B5::INSTR"),
              std::string::npos)
        << modules.out;
    const Result history = tool({"history", "3"});
    ASSERT_EQ(history.code, 0) << history.err;
    EXPECT_NE(history.out.find("проверка      1 R\\x1B]0;title\\x07\n"), std::string::npos) << history.out;
    // Sweeps the whole output for control characters, a tab included, with the line break as the
    // single exception. The cast keeps the bytes of Cyrillic letters from comparing as below 0x20.
    // U+009B is not caught here, as its bytes are above 0x7F; the exact text above covers it.
    for (const Result* r : {&modules, &history})
        for (char c : r->out)
            EXPECT_FALSE((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) << int(c);
}

TEST_P(ToolTest, ReadingNeedsOnlyTheRightToRead) {
    // Has to come before reader(), which relies on the rights and, on PostgreSQL, on the role made
    // here.
    makeReadOnly();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"modules"}, std::vector<std::string>{"history", "1"},
          std::vector<std::string>{"export", "1", "--json"}}) {
        const Result r = reader(args);
        EXPECT_EQ(r.code, 0) << args[0] << ": " << r.err;
        // Not even a warning: reading must not try to write first and then complain that it could
        // not.
        EXPECT_EQ(r.err, "") << args[0];
        EXPECT_FALSE(r.out.empty()) << args[0];
    }
}

TEST_P(ToolTest, ADatabaseWithoutTheSchemaThatCannotBeGivenItIsSaidSo) {
    if (GetParam() == Backend::Sqlite) {
        // Must be done while the folder can still be written to, so before makeReadOnly(). An
        // empty file is a valid SQLite database without tables, and it leaves TearDown a file
        // whose rights it can restore.
        std::filesystem::remove(db_->target().file);
        std::ofstream(db_->target().file); // an empty SQLite file
    } else {
        // PostgreSQL does not drop a table that another still refers to, unless told to cascade,
        // so modules goes after the tables that hold a module's number. CREATE is taken from
        // PUBLIC because the reader, being part of it, could otherwise make the schema itself.
        exec({"DROP TABLE certificates", "DROP TABLE module_intervals", "DROP TABLE module_numbers",
              "DROP TABLE standards", "DROP TABLE records", "DROP TABLE sessions", "DROP TABLE modules",
              "DROP TABLE schema_version", "REVOKE CREATE ON SCHEMA public FROM PUBLIC"});
    }
    makeReadOnly();
    const Result r = reader({"modules"});
    EXPECT_EQ(r.code, 1);
    // The message is checked in pieces, as the text between them comes from the database library
    // and differs between the two backends.
    EXPECT_NE(r.err.find(": the database has no schema this program can read ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("), and cannot be given one here: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(GetParam() == Backend::Sqlite ? "readonly database" : "permission denied"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

// Runs each test above that uses the fixture once for each backend. Where no PostgreSQL server can
// be reached, SetUp skips that half with the reason.
INSTANTIATE_TEST_SUITE_P(Backends, ToolTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

// Outside the fixture, because these lines must be refused before there is a database: it needs no
// server and no recorded session.
TEST(ToolDatabaseTest, AMissingDatabaseOrAWrongSettingIsOneLine) {
    ScratchDir dir;
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--database", "sqlite:" + (dir.path() / "none.sqlite").string(), "modules"},
         1,
         "no records database at " + (dir.path() / "none.sqlite").string()},
        {{"--database", "mysql://x/y", "modules"},
         2,
         "the records setting \"mysql://x/y\" is none of off, sqlite:FILE, postgresql://user@host:port/database"},
        {{"--database"}, 2, "--database needs a setting (sqlite:FILE or postgresql://...)"},
        {{"--database", "off", "modules"}, 1, "records are off (TK6V_RECORDS=off)"},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(recordstool::run(c.args, out, err), c.code) << c.message;
        EXPECT_EQ(err.str(), "tk6v-records: " + c.message + "\n");
    }
    // SQLite creates a missing file when it opens one in its usual mode. Asking for a list must
    // not leave an empty database behind, which a later run would take for a real one.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "none.sqlite"));
}

} // namespace
} // namespace tk6v::records::testing
