// The calls the program makes, on a bench session: the module's identity and
// image taken from the driver and the carrier library, each channel judged by
// the protocol's own check, the image a write replaced, check fields, and
// nothing at all without records installed.

#include <QSqlQuery>

#include <cstring>

#include "driver/vortk6v.h"
#include "platform/clock/clock.h"
#include "platform/text/cp1251.h"
#include "records/records.h"
#include "sim/bench/bench.h"
#include "tests/records/records_fixture.h"
#include "vortuna.h"

namespace tk6v::records::testing {
namespace {

using namespace tk6v::literals;

// The free functions that the program calls to record its work are run here against a simulated
// bench, and what they stored is read back from SQLite. The fixture opens a carrier and a module
// session through the driver, connects them, reads the EEPROM and installs a Recorder for the free
// functions to use. The installed recorder is shared state, so TearDown puts the previous one
// back. A test opens a module first, makes its calls, and then looks at the stored rows, where row
// 0 is the opening and the others follow in call order.
constexpr int kSlot = 2;

// A judge whose figures name the channel, so that each lands in its place.
int fakeJudge(const double*, int n, int stride, int channel, double nominal, double permErr, double* mean,
              double* maxDev, double* limitPct, double* sysPct, double* maxPct, int* digits) {
    *mean = nominal + 0.001 * (channel + 1);
    *maxDev = 0.002 * (channel + 1);
    *limitPct = permErr * 100 / nominal;
    *sysPct = 0.1 * (channel + 1);
    *maxPct = 0.2 * (channel + 1);
    *digits = 3 + (n == 100 && stride == 4 ? 0 : 100);
    // A nonzero return fails the channel, here the fourth. The digits above come out as 3 when the
    // judge is called with 100 samples and a stride of 4; another layout would give 103 and fail
    // the test's check of the digits.
    return channel == 3 ? 1 : 0;
}

class ProgramCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resource_ = bench_.bench().carrierResource(0).resource;
        ASSERT_EQ(vortuna_init(resource_.c_str(), 1, 1, &carrier_), VI_SUCCESS);
        ASSERT_EQ(vortk6v_init(resource_.c_str(), 1, 1, &vi_), VI_SUCCESS);
        // The module session is tied to the carrier session here, so both must be open by now.
        ASSERT_EQ(vortk6v_connect(vi_, carrier_, kSlot, 1, 1), VI_SUCCESS);
        // What the opening of the program reads from the EEPROM, as the records get it.
        ASSERT_EQ(mspd_read(vi_, eeprom_.data(), static_cast<ViInt16>(eeprom_.size())), VI_SUCCESS);
        db_ = std::make_unique<TestDatabase>(Backend::Sqlite, dir_.path());
        recorder_ = std::make_unique<Recorder>(configFor(db_->target(), dir_.path() / "spool"));
        // The recorder installed before is kept for TearDown.
        previous_ = install(recorder_.get());
    }
    void TearDown() override {
        // The free functions must let go of this recorder before the next line destroys it.
        install(previous_);
        recorder_.reset();
        // TearDown also runs when an assertion stopped SetUp halfway, so a session may still be
        // null. The module is closed before the carrier it is connected to.
        if (vi_ != VI_NULL)
            vortk6v_close(vi_);
        if (carrier_ != VI_NULL)
            vortuna_close(carrier_);
    }

    // Rows of the first session of the first module, read through a second Store once the recorder
    // has stored what it held. Without a module the result is empty.
    std::vector<RecordRow> storedRecords() {
        EXPECT_TRUE(stored(*recorder_)) << recorder_->lastError();
        std::string error;
        auto store = Store::open(db_->target(), error);
        const auto modules = store->modules();
        return modules.empty() ? std::vector<RecordRow>{} : store->records(store->sessions(modules[0].id).at(0).id);
    }

    // The driver hands out a pointer to its own structure. The bytes are copied out so that they
    // compare directly with a stored image.
    CoefficientImage driverImage() {
        CoeffImage* image = nullptr;
        EXPECT_EQ(vortk6v_getFlashS(vi_, &image), VI_SUCCESS);
        CoefficientImage out{};
        std::memcpy(out.data(), image, out.size());
        return out;
    }

    // Members are destroyed in reverse order, so this order counts: the clock outlives the scope
    // that refers to it, the bench outlives the recorder, and the database and its directory
    // outlive the recorder that writes there.
    clock::ManualClock clock_;
    clock::ScopedClock scopedClock_{clock_};
    sim::ScopedBench bench_{std::make_unique<sim::Bench>(sim::defaultWorld(), std::filesystem::path{})};
    std::string resource_;
    ViSession carrier_ = VI_NULL;
    ViSession vi_ = VI_NULL;
    ScratchDir dir_;
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<Recorder> recorder_;
    Recorder* previous_ = nullptr;
    CoefficientImage eeprom_{};
};

TEST_F(ProgramCallsTest, AnOpenedModuleIsNamedByItsCarrierAndKeepsTheImageReadFromItsEeprom) {
    // The crate 5, the carrier slot 7 and the module slot 2 all differ, so that two arguments
    // exchanged on the way would show.
    moduleOpened(vi_, carrier_, resource_.c_str(), 5, 7, kSlot, eeprom_.data());
    const auto rows = storedRecords();
    ASSERT_EQ(rows.size(), 1u);
    const auto m = moduleOf(rows[0].record.body);
    ASSERT_TRUE(m);
    char carrierText[VORTK6V_TEXT_SIZE] = {};
    vortuna_m_get_attribute(carrier_, VORTUNA_ATTR_CARRIER_NAME, carrierText);
    EXPECT_EQ(m->carrierText, text::toUtf8(carrierText));
    EXPECT_FALSE(m->carrierText.empty());
    EXPECT_EQ(m->resource, resource_);
    EXPECT_EQ(m->crateLA, 5u);
    EXPECT_EQ(m->carrierSlot, 7u);
    EXPECT_EQ(m->slot, static_cast<unsigned>(kSlot));
    EXPECT_EQ(rows[0].record.body.value("as_found", std::string{}), hexOf(eeprom_));
    EXPECT_EQ(asFoundSourceOf(rows[0].record.body), AsFoundSource::Eeprom);
}

// A blank EEPROM is kept as it read, not as the defaults the driver works
// with; a read that failed keeps the driver's set, and says so.
TEST_F(ProgramCallsTest, ABlankEepromIsFoundBlankAndAFailedReadIsTheDriversSet) {
    CoefficientImage blank{};
    // Erased EEPROM cells read as 0xFF.
    blank.fill(0xFF);
    moduleOpened(vi_, carrier_, resource_.c_str(), 2, 3, kSlot, blank.data());
    // The null pointer stands for the failed read. This second opening also begins a second
    // session, though the first was not closed.
    moduleOpened(vi_, carrier_, resource_.c_str(), 2, 3, kSlot, nullptr);
    EXPECT_TRUE(stored(*recorder_)) << recorder_->lastError();
    std::string error;
    auto store = Store::open(db_->target(), error);
    ASSERT_TRUE(store) << error;
    const auto sessions = store->sessions(store->modules().at(0).id);
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].asFound, blank);
    EXPECT_FALSE(holdsCoefficients(sessions[0].asFound));
    // Were the driver's set blank as well, the two openings could not be told apart.
    EXPECT_NE(driverImage(), blank);
    EXPECT_EQ(sessions[1].asFound, driverImage());
    EXPECT_EQ(asFoundSourceOf(store->records(sessions[0].id).at(0).record.body), AsFoundSource::Eeprom);
    EXPECT_EQ(asFoundSourceOf(store->records(sessions[1].id).at(0).record.body), AsFoundSource::Driver);
}

TEST_F(ProgramCallsTest, ABlockIsJudgedChannelByChannelByTheProtocolsCheckOnTheSessionsRange) {
    ASSERT_EQ(vortk6v_diap(vi_, 0, 2), VI_SUCCESS);
    moduleOpened(vi_, carrier_, resource_.c_str(), 2, 3, kSlot, eeprom_.data());
    // 100 samples of four channels, interleaved.
    std::vector<double> samples(400);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 1.0 + 1e-5 * static_cast<double>(i);
    // The fourth limit differs, so that channel must come out with 0.4 per cent where the others
    // have 0.3.
    const double permErr[4] = {0.003, 0.003, 0.003, 0.004};
    measurement(vi_, 1.0, permErr, samples.data(), 100, fakeJudge);
    const auto rows = storedRecords();
    ASSERT_EQ(rows.size(), 2u);
    const auto block = measurementOf(rows[1].record.body);
    ASSERT_TRUE(block);
    // The range is not an argument of measurement: it comes from the driver session, set to 2 at
    // the start of the test.
    EXPECT_EQ(block->rangeCode, 2);
    EXPECT_EQ(block->readings, samples);
    for (int c = 0; c < kChannels; ++c) {
        const ChannelResult& r = block->channels[c];
        EXPECT_EQ(r.un, 1.0);
        EXPECT_DOUBLE_EQ(r.ux, 1.0 + 0.001 * (c + 1));
        EXPECT_EQ(r.dus, r.ux - 1.0); // Ux - Un, as the protocol line prints it
        EXPECT_DOUBLE_EQ(r.dumax, 0.002 * (c + 1));
        EXPECT_DOUBLE_EQ(r.axs, 0.1 * (c + 1));
        EXPECT_DOUBLE_EQ(r.axmax, 0.2 * (c + 1));
        EXPECT_DOUBLE_EQ(r.an, permErr[c] * 100);
        EXPECT_EQ(r.digits, 3);
        EXPECT_EQ(r.pass, c != 3);
    }
}

TEST_F(ProgramCallsTest, AWriteNamesTheImageItReplaced) {
    moduleOpened(vi_, carrier_, resource_.c_str(), 2, 3, kSlot, eeprom_.data());
    const CoefficientImage found = eeprom_;
    coefficientsWritten(calibratedImage().data(), -1); // failed: the EEPROM keeps what it had
    coefficientsWritten(calibratedImage().data(), 0);
    coefficientsWritten(defaultImage().data(), 0);
    const auto rows = storedRecords();
    // The opening and three writes: the failed one is recorded too.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].record.body["replaced"], hexOf(found));
    // The failed write changed nothing, so this one still replaced the image found at the opening.
    // Its success makes the calibrated image the one that the last write replaces.
    EXPECT_EQ(rows[2].record.body["replaced"], hexOf(found));
    EXPECT_EQ(rows[3].record.body["replaced"], hexOf(calibratedImage()));
    EXPECT_EQ(rows[3].record.body["written"], hexOf(defaultImage()));
}

TEST_F(ProgramCallsTest, CheckFieldsAndTextsArriveInUtf8) {
    moduleOpened(vi_, carrier_, resource_.c_str(), 2, 3, kSlot, eeprom_.data());
    selfTest(-3, "Ошибка опорного напряжения 10 В"_cp1251);
    // The numbers become text without needless zeros: both 300.0 and 12 are stored as whole
    // numbers.
    check(4, {{"I_12, мА", 300.0}, {"U_12, В", 12}}, {{"Pсум, Вт", 6.1}});
    check(3, {}, {{"самоконтроль", "Сеанс не открыт\n"_cp1251}});
    const auto rows = storedRecords();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].record.body["text"], "Ошибка опорного напряжения 10 В");
    EXPECT_EQ(rows[1].record.body["code"], -3);
    const auto check4 = checkOf(rows[2].record.body);
    ASSERT_TRUE(check4);
    // The caller gives just the number 4; the title is looked up from it.
    EXPECT_EQ(check4->title, "токов, потребляемых по цепям питания и суммарной потребляемой мощности");
    EXPECT_EQ(check4->entries[0].value, "300");
    EXPECT_EQ(check4->entries[1].value, "12");
    EXPECT_EQ(check4->measured[0].value, "6.1");
    EXPECT_EQ(checkOf(rows[3].record.body)->measured[0].value, "Сеанс не открыт") << "without the protocol's line end";
}

TEST_F(ProgramCallsTest, WithoutRecordsInstalledEveryCallDoesNothing) {
    install(nullptr);
    moduleOpened(vi_, carrier_, resource_.c_str(), 2, 3, kSlot, eeprom_.data());
    selfTest(0, "ok");
    check(8, {{"T", 0.1}});
    moduleClosed();
    // The recorder still exists but is not installed, so it can be asked whether a call reached
    // it.
    EXPECT_EQ(recorder_->waiting(), 0u);
    EXPECT_FALSE(recorder_->sessionOpen());
}

} // namespace
} // namespace tk6v::records::testing
