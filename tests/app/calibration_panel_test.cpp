// The calibration page through its widgets: where a point lands in the table
// and the image, the points it refuses (entered twice or never measured
// among them), and the EEPROM round trip.

// Before Qt, whose slots keyword would break it.
#include "sim/bench/bench.h"
#include "tests/app/bench_session.h"

#include <QTableWidget>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>

#include "app/t_tk6v/calibration_panel.h"
#include "app/t_tk6v/state.h"
#include "app/t_tk6v/status_line.h"
#include "driver/vortk6v.h"
#include "platform/ui/ui.h"
#include "resources/t_tk6v.h"
#include "sim/module/module.h"
#include "sim/module/module_config.h"

namespace tk6v::apptest {
namespace {

using sim::kDefaultGain;

const std::string kCalibrated = R"({"seed": 14, "eeprom": "calibrated"})";
const std::string kBlank = R"({"seed": 14, "eeprom": "blank"})";
// No noise and no offsets, and channel 3 cancels what it gets on the 1 V
// range: a channel that gives no signal there.
const std::string kChannel3Silent = R"({"profile": "ideal", "eeprom": "calibrated",
    "noise": [[0, 0, 0], [0, 0, 0], [0, 0, 0], [0, 0, 0]],
    "zeroOffsets": [[0, 0, 0], [0, 0, 0], [0, -1.0, 0], [0, 0, 0]]})";

class Calibration : public BenchSession {
protected:
    // Gives the driver's own image, not a copy: writing through the reference changes what the
    // driver holds, and a test that compares before and after must copy it first.
    CoeffImage& image() {
        CoeffImage* p = nullptr;
        EXPECT_EQ(vortk6v_getFlashS(mezSession, &p), VI_SUCCESS);
        return *p;
    }
    ViInt16 moduleRange(ViInt16 channel) {
        ViInt16 code = 0;
        EXPECT_EQ(vortk6v_diap_q(mezSession, channel, &code), VI_SUCCESS);
        return code;
    }
    double enteredU() {
        // Starts at a value other than the default of 0, so a failed read cannot pass for a field
        // that was reset.
        double u = -1;
        GetCtrlVal(panels.cp, CP_U, &u);
        return u;
    }
};

// The bounds belong to the lower range for both signs: 0.1 and -0.1 stay on the 0.1 V range, and
// 0.1000001 is the first value tried on the 1 V range.
TEST(RangeForVoltage, FollowsTheMagnitudeWithTheBoundsInTheLowerRange) {
    EXPECT_EQ(rangeForVoltage(0.0), VORTK6V_RANGE_0V1);
    EXPECT_EQ(rangeForVoltage(0.1), VORTK6V_RANGE_0V1);
    EXPECT_EQ(rangeForVoltage(-0.1), VORTK6V_RANGE_0V1);
    EXPECT_EQ(rangeForVoltage(0.1000001), VORTK6V_RANGE_1V);
    EXPECT_EQ(rangeForVoltage(1.0), VORTK6V_RANGE_1V);
    EXPECT_EQ(rangeForVoltage(-1.0), VORTK6V_RANGE_1V);
    EXPECT_EQ(rangeForVoltage(1.0000001), VORTK6V_RANGE_10V);
    EXPECT_EQ(rangeForVoltage(-5.0), VORTK6V_RANGE_10V);
}

// Polarity 0 stands for positive values and zero, 1 for negative ones. The row is the range code,
// plus 3 when negative: -5 V has range code 3 and polarity 1, so it lands in row 6.
struct PointCase {
    const char* name;
    double volts;
    ViInt16 rangeCode;
    int row;
    int polarity;
};

void PrintTo(const PointCase& c, std::ostream* os) {
    *os << c.name;
}

class CalibrationPoint : public Calibration, public testing::WithParamInterface<PointCase> {};

TEST_P(CalibrationPoint, LandsInTheRowAndWordOfItsRangeAndPolarity) {
    const PointCase& c = GetParam();
    startOn(kCalibrated);
    // A copy, as the point changes the image in place.
    const CoeffImage before = image();

    calibratePoint(c.volts);

    for (ViInt16 channel = 1; channel <= 4; ++channel)
        EXPECT_EQ(moduleRange(channel), c.rangeCode);
    const int r = c.rangeCode - 1;
    for (int ch = 0; ch < 4; ++ch) {
        // The image counts channels and ranges from 0, the table from 1: channel ch is column ch +
        // 1.
        const float k = image().gains.gain[ch][r][c.polarity];
        EXPECT_EQ(coefficient(c.row, ch + 1), k) << "channel " << ch + 1;
        // At 0 V there is no known signal to derive a gain from, so only the agreement of table
        // and image is checked.
        if (c.volts != 0) {
            // The inverse of the conversion: the true gain of the channel, within its noise.
            const double trueGain = module().analog().gain[ch][r][c.polarity];
            EXPECT_NEAR(k / trueGain, 1.0, 5e-4) << "channel " << ch + 1;
        }
    }
    // Of the 4 x 3 x 2 = 24 gains a point may change four, one for each channel. The other 20 must
    // keep exactly their earlier value.
    for (int ch = 0; ch < 4; ++ch)
        for (int rr = 0; rr < 3; ++rr)
            for (int p = 0; p < 2; ++p) {
                if (rr != r || p != c.polarity) {
                    EXPECT_EQ(image().gains.gain[ch][rr][p], before.gains.gain[ch][rr][p]);
                }
            }
    EXPECT_EQ(enteredU(), 0.0) << "U is back at its default";
    // Starts at a value the switch does not take, so a failed read is not mistaken for an open
    // relay.
    std::uint16_t relay = 9;
    GetCtrlVal(panels.cp, CP_RELE_SWITCH, &relay);
    EXPECT_EQ(relay, 0);
}

INSTANTIATE_TEST_SUITE_P(Points, CalibrationPoint,
                         testing::Values(PointCase{"OneVolt", 1.0, 2, 2, 0}, PointCase{"TenthOfAVolt", 0.1, 1, 1, 0},
                                         PointCase{"MinusFive", -5.0, 3, 6, 1}, PointCase{"Zero", 0.0, 1, 1, 0},
                                         PointCase{"MinusOne", -1.0, 2, 5, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Calibration, AChannelWithoutSignalKeepsItsCoefficientAndIsNamed) {
    startOn(kChannel3Silent);
    // Channel 3, the 1 V range, positive: the offset of -1.0 cancels the 1.0 V applied below, and
    // no coefficient can be computed from a zero signal.
    const float before = image().gains.gain[2][1][0];
    // A message shown during the start holds the status line for a second and could keep the one
    // expected here from appearing.
    letMessagesAge();

    calibratePoint(1.0);

    EXPECT_EQ(image().gains.gain[2][1][0], before);
    EXPECT_EQ(coefficient(2, 3), before);
    // The other channels have neither noise nor offset, so their gain comes out at the nominal one
    // for the 1 V range.
    for (int ch : {0, 1, 3})
        EXPECT_NEAR(image().gains.gain[ch][1][0] / kDefaultGain[1], 1.0, 1e-4) << "channel " << ch + 1;
    EXPECT_EQ(statusLine(), "Нет сигнала на канале 3: коэффициент не изменён");
    EXPECT_EQ(textColorOf(panels.mp, MP_ERROR_MESSAGE), static_cast<int>(kErrorColor));
}

TEST_F(Calibration, APointMeasuredOnAnotherRangeIsRefusedAndNothingChanges) {
    startOn(kCalibrated);
    const CoeffImage before = image();
    // The steps of calibratePoint are written out, because the range has to change between START
    // and INPUT_VAL.
    setCalibrator(1.0);
    press(panels.cp, CP_RELE_SWITCH);
    enter(panels.cp, CP_U, 1.0);
    press(panels.cp, CP_START);
    pickRange(panels.cp, VORTK6V_RANGE_10V); // the module goes to 10 V before the point is entered

    press(panels.cp, CP_INPUT_VAL);

    EXPECT_EQ(std::memcmp(&image(), &before, sizeof before), 0);
    // Row 2 belongs to the entered 1.0 V and row 3 to the range the module is on now; neither may
    // take the point.
    EXPECT_EQ(coefficient(2, 1), before.gains.gain[0][1][0]);
    EXPECT_EQ(coefficient(3, 1), before.gains.gain[0][2][0]);
    EXPECT_EQ(statusLine(), "Диапазон модуля не соответствует введённому значению: измерьте точку снова (Пуск)");
    EXPECT_EQ(enteredU(), 1.0) << "the entered value is kept for the measurement again";
}

TEST_F(Calibration, APointEnteredASecondTimeIsRefusedAndThePositiveRowKept) {
    startOn(kCalibrated);
    // This point goes to row 4, the negative one of the 0.1 V range. Afterwards U is 0, and zero
    // counts as positive, so a second entry would aim at row 1, whose value is noted below.
    calibratePoint(-0.1);
    const CoeffImage before = image();
    const float shown = coefficient(1, 1);

    press(panels.cp, CP_INPUT_VAL); // U is back at 0 V: it would land in "+0.1 B"

    EXPECT_EQ(std::memcmp(&image(), &before, sizeof before), 0);
    EXPECT_EQ(coefficient(1, 1), shown);
    EXPECT_EQ(statusLine(), "Точка не измерена или уже введена: измерьте точку (Пуск)");
    EXPECT_EQ(textColorOf(panels.mp, MP_ERROR_MESSAGE), static_cast<int>(kErrorColor));
}

TEST_F(Calibration, APointNotMeasuredIsRefusedAndTheValueKept) {
    startOn(kCalibrated);
    const CoeffImage before = image();
    // Only the value is entered: the relay is not switched and START is not pressed, so there is
    // no measurement to go with it.
    enter(panels.cp, CP_U, 1.0);

    press(panels.cp, CP_INPUT_VAL);

    EXPECT_EQ(std::memcmp(&image(), &before, sizeof before), 0);
    EXPECT_EQ(statusLine(), "Точка не измерена или уже введена: измерьте точку (Пуск)");
    EXPECT_EQ(enteredU(), 1.0);
}

TEST_F(Calibration, APointWhileTheModuleMeasuresComputesNothing) {
    startOn(kCalibrated);
    const CoeffImage before = image();
    letMessagesAge();
    // The measurement is started through the driver and not with CP_START, so the page finds the
    // module still busy when the point is entered.
    ASSERT_EQ(vortk6v_mode_1(mezSession), VI_SUCCESS);
    ASSERT_EQ(vortk6v_sample_period(mezSession, 0.0002, 100), VI_SUCCESS);
    ASSERT_GE(vortk6v_start(mezSession), VI_SUCCESS); // a warning: the input relay is open
    enter(panels.cp, CP_U, 0.05);

    press(panels.cp, CP_INPUT_VAL);

    EXPECT_EQ(statusLine(), "Модуль в процессе измерения");
    EXPECT_EQ(std::memcmp(&image(), &before, sizeof before), 0);
}

TEST_F(Calibration, ReadThenWriteLeavesTheEepromByteIdentical) {
    startOn(kCalibrated);
    press(panels.cp, CP_READ_EEPROM);
    // Taken after the read and before the write. Equal bytes afterwards show that the way from
    // EEPROM to table and back loses no bit of a float.
    const auto stored = bench().eeprom(0, 1);
    letMessagesAge();

    press(panels.cp, CP_WRITE_EEPROM);

    EXPECT_EQ(statusLine(), "Коэффициенты записаны успешно");
    EXPECT_EQ(bench().eeprom(0, 1), stored);
}

TEST_F(Calibration, TheTableNotTheImageIsWritten) {
    startOn(kCalibrated);
    const float edited = 0.0013f;
    image().gains.gain[1][2][1] = 0.0014f; // the image differs; the table is what counts
    // Column 2, row 6 is the same coefficient as gain[1][2][1] above: channel 2, 10 V, negative.
    // The two now hold different values, so the written one tells its source.
    SetTableCellVal(panels.cp, CP_TABLE, MakePoint(2, 6), static_cast<double>(edited));

    press(panels.cp, CP_WRITE_EEPROM);

    const auto eeprom = bench().eeprom(0, 1);
    float written = 0;
    // Word 0 is the marker and the gains follow, six for each channel and two for each range. Here
    // that is 1 + 6 + 4 + 1 = 12, so the float starts at byte 48.
    std::memcpy(&written, eeprom.data() + 4 * (1 + 6 * 1 + 2 * 2 + 1), sizeof written);
    EXPECT_EQ(written, edited);
    std::uint32_t marker = 0;
    std::memcpy(&marker, eeprom.data(), sizeof marker);
    EXPECT_EQ(marker, 1u);
}

TEST_F(Calibration, ACoefficientOutOfBoundsIsNotWritten) {
    startOn(kCalibrated);
    const auto stored = bench().eeprom(0, 1);
    // Row 1 is the 0.1 V range, where gains are about 1.3e-5, so 1.0 is far outside its bounds.
    SetTableCellVal(panels.cp, CP_TABLE, MakePoint(1, 1), 1.0);
    letMessagesAge();

    press(panels.cp, CP_WRITE_EEPROM);

    EXPECT_EQ(statusLine(), "Ошибка в коэффициентах. Запись не возможна");
    EXPECT_EQ(bench().eeprom(0, 1), stored);
    // The refusal protects the EEPROM only: the table's values are already in the image when the
    // bounds are checked.
    EXPECT_EQ(image().gains.gain[0][0][0], 1.0f) << "the image holds the table's values";
}

TEST_F(Calibration, AFailedWriteIsNotReportedAsSuccess) {
    startOn(kCalibrated);
    letMessagesAge();
    // EEPROM writes go out through the 16-bit register call, so a fault there makes the write fail
    // in the middle of the page's own path.
    bench().addFault({sim::CarrierFunction::MOut16, VI_ERROR_IO, 0, "", 0});

    press(panels.cp, CP_WRITE_EEPROM);
    bench().clearFaults();

    // The wording of the error is left open; it must be some text in the error colour, and not the
    // message of success.
    EXPECT_NE(statusLine(), "Коэффициенты записаны успешно");
    EXPECT_FALSE(statusLine().empty());
    EXPECT_EQ(textColorOf(panels.mp, MP_ERROR_MESSAGE), static_cast<int>(kErrorColor));
}

TEST_F(Calibration, AWriteTheBenchCannotKeepIsAnErrorNotASuccess) {
    startOn(kCalibrated);
    const std::filesystem::path state = dir() / "state.json";
    std::filesystem::remove(state);
    // A directory in the place of the file makes storing fail even for a user whom file
    // permissions would not stop.
    std::filesystem::create_directory(state); // nothing can be stored there
    SetTableCellVal(panels.cp, CP_TABLE, MakePoint(2, 6), 0.0013);
    letMessagesAge();

    // Captured around the button press alone, so the text looked for below comes from this write
    // and not from the start.
    testing::internal::CaptureStderr();
    press(panels.cp, CP_WRITE_EEPROM);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(statusLine(), "Имитатор стенда не сохранил запись в EEPROM");
    EXPECT_EQ(textColorOf(panels.mp, MP_ERROR_MESSAGE), static_cast<int>(kErrorColor));
    EXPECT_NE(err.find("simulated bench state not kept: " + state.string()), std::string::npos) << err;
}

TEST_F(Calibration, DefaultsThenReadShowTheStoredCoefficientsAgain) {
    startOn(kCalibrated);
    const float stored = coefficient(3, 2);
    // Row 3, column 2 is channel 2 on the 10 V range, positive. A calibrated EEPROM holds the
    // module's true gain, which gives the test a value other than the default.
    EXPECT_FLOAT_EQ(stored, static_cast<float>(module().analog().gain[1][2][0]));

    press(panels.cp, CP_RESET_CF);
    // Rows 1 to 3 and 4 to 6 go through the same three ranges, so rows 3 and 6 both expect
    // kDefaultGain[2]: the default does not depend on polarity.
    for (int row = 1; row <= 6; ++row)
        EXPECT_EQ(coefficient(row, 2), kDefaultGain[(row - 1) % 3]);

    press(panels.cp, CP_READ_EEPROM);
    EXPECT_EQ(coefficient(3, 2), stored);
}

TEST_F(Calibration, TheTableShowsSevenSignificantDigits) {
    startOn(kCalibrated);
    auto* table = qobject_cast<QTableWidget*>(ui::op::widgetOf(panels.cp, CP_TABLE));
    // The control may be the table itself or a widget that contains it.
    if (table == nullptr)
        table = ui::op::widgetOf(panels.cp, CP_TABLE)->findChild<QTableWidget*>();
    ASSERT_NE(table, nullptr);
    for (int row = 1; row <= 6; ++row) {
        const double value = coefficient(row, 1); // about 1.3e-5 on the 0.1 V rows
        // The widget counts rows and columns from 0, so table cell (1, 1) is item(0, 0).
        const QString shown = table->item(row - 1, 0)->text();
        bool ok = false;
        const double read = shown.toDouble(&ok);
        ASSERT_TRUE(ok) << shown.toStdString();
        // Rounding to seven significant digits is off by at most half a unit of the last one,
        // relatively largest at 1.000000, where it is 5e-7. A fixed six decimals would show 1.3e-5
        // as 0.000013 and fail.
        EXPECT_NEAR(read / value, 1.0, 5e-7) << shown.toStdString();
    }
}

TEST_F(Calibration, ABlankEepromKeepsTheDefaultsInUse) {
    startOn(kBlank);
    // The defaults are in the table right after the start, before the operator reads anything.
    for (int row = 1; row <= 6; ++row)
        EXPECT_EQ(coefficient(row, 1), kDefaultGain[(row - 1) % 3]);
    letMessagesAge();

    press(panels.cp, CP_READ_EEPROM);

    // A refused read is told to the operator and leaves image and table alone, so the module can
    // still be used with its default gains.
    EXPECT_EQ(statusLine(), "Коэффициенты в EEPROM не верны и не загружены");
    EXPECT_EQ(image().gains.gain[0][1][0], kDefaultGain[1]);
    EXPECT_EQ(coefficient(2, 1), kDefaultGain[1]);
}

TEST_F(Calibration, AStoredImageOutOfItsWindowIsLoadedAsItIs) {
    // Word 0 valid, every gain 0.0: finite, but outside every range's window.
    startOn(R"({"seed": 14, "eeprom": "01000000)" + std::string(200, '0') + R"("})");
    letMessagesAge();

    press(panels.cp, CP_READ_EEPROM);

    // No message, and the zeros are shown: reading does not apply the bounds that stop a write, so
    // an operator sees what is really stored.
    EXPECT_EQ(statusLine(), "");
    EXPECT_EQ(image().gains.gain[2][1][1], 0.0f);
    for (int row = 1; row <= 6; ++row)
        EXPECT_EQ(coefficient(row, 3), 0.0);
}

} // namespace
} // namespace tk6v::apptest
