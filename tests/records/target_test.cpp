// Where the records go: the setting's forms, its errors, and which setting wins.

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sys/stat.h>

#include "records/lab.h"
#include "records/settings_file.h"
#include "tests/records/records_fixture.h"

namespace tk6v::records::testing {
namespace {

// Checks how the place for the records is chosen: the forms of a setting string, then the
// environment variable, the settings file and the default. The first part feeds a table of strings
// to parseTarget and compares the description or the start of the error. The second part points
// the XDG variables at a scratch directory, writes records.conf there and calls configuredTarget
// and labSettings, which read the same file for different settings. ScopedVariable puts the
// environment back after each test, since it belongs to the whole process.
struct SettingCase {
    const char* setting;
    // Compared only when the setting parses. The rows that expect an error carry Off here merely
    // to fill the field.
    Target::Kind kind;
    const char* described; // or the start of the error
};

// GoogleTest finds this by its name and argument type and uses it to show a failing case, which
// would otherwise appear as raw bytes.
void PrintTo(const SettingCase& c, std::ostream* os) {
    *os << (c.setting ? c.setting : "(none)");
}

class TargetSettingTest : public ::testing::TestWithParam<SettingCase> {};

TEST_P(TargetSettingTest, ParsesOrSaysWhy) {
    const SettingCase& c = GetParam();
    std::string error;
    const auto target = parseTarget(c.setting, error);
    if (target) {
        EXPECT_EQ(target->kind, c.kind);
        EXPECT_EQ(target->describe(), c.described);
    } else {
        // rfind from position 0 matches only at the start, so a row may give just the beginning of
        // a long error. Descriptions of parsed settings are compared whole.
        EXPECT_EQ(error.rfind(c.described, 0), 0u) << error;
    }
}

// The good rows show that surrounding blanks are dropped, that a missing port becomes 5432, and
// that a description leaves out the password and the brackets of an IPv6 address. The bad ones
// include port 0, a port with a letter and a broken percent escape.
INSTANTIATE_TEST_SUITE_P(
    Settings, TargetSettingTest,
    ::testing::Values(
        SettingCase{"off", Target::Kind::Off, "off"},
        SettingCase{"  sqlite:/var/lib/tk6v/записи.sqlite \n", Target::Kind::Sqlite, "/var/lib/tk6v/записи.sqlite"},
        SettingCase{"postgresql://lab@db.lab:5433/tk6v", Target::Kind::Postgres, "lab@db.lab:5433/tk6v"},
        SettingCase{"postgres://db.lab/tk6v", Target::Kind::Postgres, "db.lab:5432/tk6v"},
        SettingCase{"postgresql://lab:p%40ss@[::1]:5432/tk6v", Target::Kind::Postgres, "lab@::1:5432/tk6v"},
        SettingCase{"sqlite:", Target::Kind::Off, "the setting \"sqlite:\" names no SQLite file"},
        SettingCase{"postgresql://db.lab", Target::Kind::Off,
                    "the server setting \"postgresql://db.lab\" names no database"},
        SettingCase{"postgresql://db.lab:0/x", Target::Kind::Off,
                    "the server setting \"postgresql://db.lab:0/x\" has port \"0\""},
        SettingCase{"postgresql://db.lab:54x/x", Target::Kind::Off,
                    "the server setting \"postgresql://db.lab:54x/x\" has port"},
        SettingCase{"postgresql://u:%zz@db/x", Target::Kind::Off,
                    "the server setting \"postgresql://u:%zz@db/x\" is not"},
        SettingCase{"mysql://db/x", Target::Kind::Off, "the records setting \"mysql://db/x\" is none of"}));

TEST(TargetSettingTest, APasswordKeepsItsEscapedCharacters) {
    std::string error;
    // The escapes are decoded after the address is split: "%40" becomes "@" without ending the
    // password, and "%2F" becomes "/" without starting the database's name.
    const auto t = parseTarget("postgresql://lab:p%40ss%2Fw@db:5432/tk6v", error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->password, "p@ss/w");
    EXPECT_EQ(t->user, "lab");
}

// Sets or clears a variable for one test and puts it back.
class ScopedVariable {
public:
    // A null value clears the variable. The old value is copied before the change, because setenv
    // may invalidate the pointer getenv gave. The name is kept as a pointer and has to outlive the
    // object, as a literal does.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // A variable that was not set before is removed again, not left empty. Nested objects for one
    // name unwind in reverse order, so the inner one restores what the outer had set.
    ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class ConfiguredTargetTest : public ::testing::Test {
protected:
    // Replaces any earlier file. The stream is a temporary that is flushed and closed at the end
    // of the statement, so a reader called next sees the whole text.
    void writeSettings(const std::string& text) {
        std::filesystem::create_directories(dir_.path() / "config" / "tk6v");
        std::ofstream(dir_.path() / "config" / "tk6v" / "records.conf") << text;
    }
    // Has to stay first: the variables below take their paths from it as they are initialised.
    ScratchDir dir_;
    // The path is a temporary, but setenv copies the text before it goes.
    ScopedVariable data_{"XDG_DATA_HOME", (dir_.path() / "data").c_str()};
    ScopedVariable config_{"XDG_CONFIG_HOME", (dir_.path() / "config").c_str()};
    // Cleared because a value in the environment of whoever runs the tests would win over the
    // settings file.
    ScopedVariable records_{"TK6V_RECORDS", nullptr};
};

TEST_F(ConfiguredTargetTest, WithoutASettingTheSqliteFileLivesUnderTheDataDirectory) {
    std::string error;
    const auto t = configuredTarget(error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->kind, Target::Kind::Sqlite);
    EXPECT_EQ(t->file, dir_.path() / "data" / "tk6v" / "records.sqlite");
}

TEST_F(ConfiguredTargetTest, WithoutXdgDataHomeItLivesUnderTheHomeDirectory) {
    // Hides the fixture's value for this test only, so dataDir has to fall back on HOME.
    ScopedVariable noData("XDG_DATA_HOME", nullptr);
    ScopedVariable home("HOME", dir_.path().c_str());
    EXPECT_EQ(dataDir(), dir_.path() / ".local" / "share" / "tk6v");
}

TEST_F(ConfiguredTargetTest, TheSettingsFileNamesTheServer) {
    writeSettings("# the lab's shared history\n\ndatabase = postgresql://lab@db.lab/tk6v\n");
    std::string error;
    const auto t = configuredTarget(error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->describe(), "lab@db.lab:5432/tk6v");
}

// A file saved by an editor that starts it with a UTF-8 byte-order mark.
TEST_F(ConfiguredTargetTest, AByteOrderMarkBeforeTheFirstLineIsPassedOver) {
    // The literal is split after the mark because a hex escape takes every hex digit that follows:
    // joined, the "da" of "database" would become part of "\xBF".
    writeSettings("\xEF\xBB\xBF"
                  "database = postgresql://lab@db.lab/tk6v\nlab_name = Лаборатория\n");
    std::string error;
    const auto t = configuredTarget(error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->describe(), "lab@db.lab:5432/tk6v");
    const auto lab = labSettings(error);
    ASSERT_TRUE(lab) << error;
    EXPECT_EQ(lab->name, "Лаборатория");
}

TEST_F(ConfiguredTargetTest, TheVariableWinsOverTheFile) {
    writeSettings("database = postgresql://lab@db.lab/tk6v\n");
    // The file names a valid server, so Off can come only from the variable.
    ScopedVariable records("TK6V_RECORDS", "off");
    std::string error;
    EXPECT_EQ(configuredTarget(error)->kind, Target::Kind::Off);
}

TEST_F(ConfiguredTargetTest, AWrongLineOfTheFileIsNamed) {
    writeSettings("# comment\nserver = db.lab\n");
    std::string error;
    EXPECT_FALSE(configuredTarget(error));
    EXPECT_EQ(error,
              (dir_.path() / "config" / "tk6v" / "records.conf").string() + ":2: expected \"database = SETTING\"");
}

TEST_F(ConfiguredTargetTest, AWrongVariableIsNamed) {
    ScopedVariable records("TK6V_RECORDS", "sqlite:");
    std::string error;
    EXPECT_FALSE(configuredTarget(error));
    EXPECT_EQ(error.rfind("TK6V_RECORDS: the setting", 0), 0u) << error;
}

TEST_F(ConfiguredTargetTest, TheLabsSettingsStandBesideTheDatabase) {
    // The database line stands among the lab's settings, so each reader has to pass over known
    // names that are not its own. The two ranges also show that blanks around ".." are allowed.
    writeSettings("lab_name = Лаборатория \"Стенд\"\nlab_address = г. Н, ул. Заводская, 1\n"
                  "database = sqlite:/tmp/x.sqlite\ncertificate_prefix = ЛАБ\ndecision_rule = guarded\n"
                  "expired_standard = refuse\ntemperature_limits = 18..22\nhumidity_limits = 20 .. 60\n"
                  "interval_months = 24\n");
    std::string error;
    ASSERT_TRUE(configuredTarget(error)) << error;
    const auto lab = labSettings(error);
    ASSERT_TRUE(lab) << error;
    EXPECT_EQ(lab->name, "Лаборатория \"Стенд\"");
    EXPECT_EQ(lab->address, "г. Н, ул. Заводская, 1");
    EXPECT_EQ(lab->certificatePrefix, "ЛАБ");
    EXPECT_EQ(lab->rule, DecisionRule::Guarded);
    EXPECT_TRUE(lab->refuseExpiredStandard);
    EXPECT_EQ(lab->temperature.low, 18);
    EXPECT_EQ(lab->temperature.high, 22);
    EXPECT_EQ(lab->humidity.low, 20);
    EXPECT_EQ(lab->humidity.high, 60);
    EXPECT_EQ(lab->intervalMonths, 24);
}

TEST_F(ConfiguredTargetTest, WithoutTheLabsSettingsTheDefaultsHold) {
    std::string error;
    const auto lab = labSettings(error);
    ASSERT_TRUE(lab) << error;
    EXPECT_EQ(lab->rule, DecisionRule::Simple);
    EXPECT_FALSE(lab->refuseExpiredStandard);
    EXPECT_EQ(lab->intervalMonths, 12);
    EXPECT_EQ(lab->certificatePrefix, "ТК6В");
}

TEST_F(ConfiguredTargetTest, AWrongLabSettingIsNamedWithItsLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"decision_rule = strict", ":2: decision_rule is \"simple\" or \"guarded\""},
        {"expired_standard = ignore", ":2: expired_standard is \"warn\" or \"refuse\""},
        {"temperature_limits = 25..15", ":2: temperature_limits is LOW..HIGH, LOW not above HIGH"},
        {"humidity_limits = 30", ":2: humidity_limits is LOW..HIGH, LOW not above HIGH"},
        {"interval_months = 0", ":2: interval_months is a whole number of months 1 to 120"},
        {"interval_months = 1.5", ":2: interval_months is a whole number of months 1 to 120"},
        {"certificate_prefix = A/B", ":2: the certificate prefix is empty or holds a space or \"/\""},
    };
    for (const auto& [line, why] : cases) {
        writeSettings(std::string("# lab\n") + line + "\n");
        std::string error;
        EXPECT_FALSE(labSettings(error)) << line;
        EXPECT_EQ(error, (dir_.path() / "config" / "tk6v" / "records.conf").string() + why) << line;
    }
}

// Both readers take the file's lines from one scanner, so a line neither may
// pass over is refused by each, wherever it stands in the file.
TEST_F(ConfiguredTargetTest, ALineThatSetsNothingKnownIsNamedByBothReaders) {
    const std::pair<const char*, const char*> cases[] = {
        {"server = db.lab\ndatabase = off\n", ":1: expected \"database = SETTING\""},
        {"database = off\nlab_nmae = Лаборатория\n", ":2: expected \"database = SETTING\""},
        {"lab_name = Лаборатория\n\ndatabase off\n", ":3: expected \"database = SETTING\""},
        {"database = off\n = off\n", ":2: expected \"database = SETTING\""},
        {"database = off\n# the lab's server\ndatabase = postgresql://db.lab/tk6v\n",
         ":3: database is set already on line 1"},
        {"interval_months = 6\ndatabase = off\n  interval_months = 24\n",
         ":3: interval_months is set already on line 1"},
    };
    const std::string file = (dir_.path() / "config" / "tk6v" / "records.conf").string();
    for (const auto& [text, why] : cases) {
        writeSettings(text);
        std::string targetError, labError;
        EXPECT_FALSE(configuredTarget(targetError)) << text;
        EXPECT_EQ(targetError, file + why) << text;
        // The lab's reader refuses even a repeated database line, and the other a repeated
        // interval: names and repeats are judged for the whole file by both.
        EXPECT_FALSE(labSettings(labError)) << text;
        EXPECT_EQ(labError, file + why) << text;
    }
}

TEST_F(ConfiguredTargetTest, EachReaderJudgesOnlyItsOwnValues) {
    writeSettings("database = mysql://db/x\ninterval_months = 0\n");
    const std::string file = (dir_.path() / "config" / "tk6v" / "records.conf").string();
    std::string error;
    EXPECT_FALSE(configuredTarget(error));
    EXPECT_EQ(error, file + ":1: the records setting \"mysql://db/x\" is none of off, sqlite:FILE, "
                            "postgresql://user@host:port/database");
    EXPECT_FALSE(labSettings(error));
    EXPECT_EQ(error, file + ":2: interval_months is a whole number of months 1 to 120");
}

TEST_F(ConfiguredTargetTest, ASettingsFileThatCannotBeReadIsNamedNotTakenForAbsent) {
    const std::filesystem::path file = dir_.path() / "config" / "tk6v" / "records.conf";
    // Each case carries the action that makes the bad file, run later in the loop once the place
    // is empty. An ASSERT inside such a lambda leaves only the lambda, not the test.
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { std::filesystem::create_directories(file); }, ": a directory, not a file"},
        // Opened as a text stream, a FIFO would wait for a writer that never comes.
        {[&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, ": not a regular file"},
        {[&] {
             writeSettings("database = off\n");
             // Grows the file to one byte over the limit. Its first line is still a valid setting,
             // so only the size can cause the refusal.
             std::filesystem::resize_file(file, kMaxSettingsFileBytes + 1);
         },
         ": larger than 1 MiB"},
    };
    for (const auto& [make, why] : cases) {
        // Removes whatever the last case left, be it a directory or a FIFO. Writing the next
        // settings into a leftover FIFO would wait for a reader.
        std::filesystem::remove_all(file);
        std::filesystem::create_directories(file.parent_path());
        make();
        std::string targetError, labError;
        EXPECT_FALSE(configuredTarget(targetError)) << why;
        EXPECT_EQ(targetError, file.string() + why);
        EXPECT_FALSE(labSettings(labError)) << why;
        EXPECT_EQ(labError, file.string() + why);
    }
}

} // namespace
} // namespace tk6v::records::testing
