#include "app/t_tk6v/calibration_panel.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/t_tk6v/measurement_panel.h"
#include "app/t_tk6v/state.h"
#include "app/t_tk6v/status_line.h"
#include "driver/vortk6v.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"
#include "platform/ui/utility.h"
#include "records/records.h"
#include "resources/t_tk6v.h"
#include "vortuna.h"

using namespace tk6v::literals;

namespace {

constexpr int kRanges = 3;
constexpr int kPolarities = 2;
// A calibration point is one result summed from 100 samples.
constexpr ViInt16 kPointSamples = 100;
// How long a point's acquisition may run before it is read anyway, and how
// often the module is asked meanwhile.
constexpr double kPointTimeout = 0.1;
constexpr double kPollInterval = 0.001;
// The transfer length is a ViInt16, so CoeffImage must not grow beyond 32767 bytes or this cast
// would no longer hold its size.
constexpr ViInt16 kImageBytes = static_cast<ViInt16>(sizeof(CoeffImage));
constexpr std::uint32_t kImageValid = 1;
constexpr std::uint32_t kCodeSignBit = 1u << 22;
constexpr std::uint32_t kCodeMask = (1u << 23) - 1;

const char* const kModuleBusy = "Модуль в процессе измерения"_cp1251;
const char* const kBadCoeffs = "Ошибка в коэффициентах. Запись не возможна"_cp1251;
const char* const kWritten = "Коэффициенты записаны успешно"_cp1251;
const char* const kBadEepromImage = "Коэффициенты в EEPROM не верны и не загружены"_cp1251;
const char* const kWrongRange =
    "Диапазон модуля не соответствует введённому значению: измерьте точку снова (Пуск)"_cp1251;
const char* const kNoPoint = "Точка не измерена или уже введена: измерьте точку (Пуск)"_cp1251;
const char* const kNoSignalOne = "Нет сигнала на канале %s: коэффициент не изменён"_cp1251;
const char* const kNoSignalMany = "Нет сигнала на каналах %s: коэффициенты не изменены"_cp1251;

// The last EEPROM read found an image it could not load.
bool eepromImageRefused = false;
// What the last EEPROM read gave, for the records' "as found".
CoeffImage eepromRead{};
bool eepromReadOk = false;

// Row 0 is left out: positive gains take rows 1 to 3 and negative ones rows 4 to 6. The 10 V range
// (index 2) with negative polarity (1) gives 1 + 3 * 1 + 2 = 6.
int rowOf(int rangeIndex, int polarity) {
    return 1 + kRanges * polarity + rangeIndex;
}

void fillTable(const CoeffImage& image) {
    for (int p = 0; p < kPolarities; ++p)
        for (int r = 0; r < kRanges; ++r)
            for (int c = 1; c <= kChannels; ++c)
                SetTableCellVal(panels.cp, CP_TABLE, MakePoint(c, rowOf(r, p)),
                                static_cast<double>(image.gains.gain[c - 1][r][p]));
}

// Exact inverse of fillTable: both must use the same column (channel from 1) and rowOf, or gains
// would be stored under another channel or range.
void takeTable(CoeffImage& image) {
    for (int p = 0; p < kPolarities; ++p)
        for (int r = 0; r < kRanges; ++r)
            for (int c = 1; c <= kChannels; ++c)
                GetTableCellVal(panels.cp, CP_TABLE, MakePoint(c, rowOf(r, p)), &image.gains.gain[c - 1][r][p]);
}

bool allGainsFinite(const CoeffImage& image) {
    for (const auto& channel : image.gains.gain)
        for (const auto& range : channel)
            for (const float gain : range)
                if (!std::isfinite(gain))
                    return false;
    return true;
}

// Takes the low 23 bits as a two's complement number and drops whatever stands above them.
// 0x7FFFFF has bit 22 set, so the upper bits are filled and the result is -1; 0x400000 gives
// -4194304 and 0x3FFFFF stays 4194303.
std::int32_t signExtended(std::uint32_t word) {
    const std::uint32_t code = word & kCodeMask;
    return static_cast<std::int32_t>((code & kCodeSignBit) != 0 ? code | ~kCodeMask : code);
}

// Says which channels gave no signal ("1, 3"), keeping their coefficients.
void reportNoSignal(const bool (&silent)[kChannels]) {
    // The longest list, "1, 2, 3, 4", takes 10 characters and the terminator, so 16 bytes hold it.
    char list[16] = {};
    int count = 0;
    for (int c = 0; c < kChannels; ++c) {
        if (!silent[c])
            continue;
        const std::size_t used = std::strlen(list);
        std::snprintf(list + used, sizeof list - used, count == 0 ? "%d" : ", %d", c + 1);
        ++count;
    }
    if (count == 0)
        return;
    char text[kStatusTextSize];
    std::snprintf(text, sizeof text, count == 1 ? kNoSignalOne : kNoSignalMany, list);
    showRefusal(text);
}

// params.range holds indexes from 0, one below the range codes that rangeForVoltage returns. One
// channel on another range is enough to refuse the point.
bool moduleOnRange(const TranslateParams& params, int rangeIndex) {
    for (int c = 0; c < kChannels; ++c)
        if (params.range[c] != rangeIndex)
            return false;
    return true;
}

} // namespace

// The limits are inclusive and the sign is ignored: -0.1 V still gets code 1, 0.5 V gets code 2
// and 1.001 V gets code 3.
int rangeForVoltage(double volts) {
    const double magnitude = std::fabs(volts);
    if (magnitude <= 0.1)
        return VORTK6V_RANGE_0V1;
    if (magnitude <= 1.0)
        return VORTK6V_RANGE_1V;
    return VORTK6V_RANGE_10V;
}

void restateEepromRefusal() {
    if (eepromImageRefused)
        showRefusal(kBadEepromImage);
}

int calibrPoint(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT)
        return 0;
    // Cleared before the first driver call, so a run that stops at any error below leaves no point
    // for inputVal to enter.
    pointMeasured = false;
    GetCtrlVal(panels.cp, CP_U, &inputU);
    const auto code = static_cast<ViInt16>(rangeForVoltage(inputU));
    if (checkErr(vortk6v_diap(mezSession, 0, code)) < VI_SUCCESS || checkErr(vortk6v_mode_1(mezSession)) < VI_SUCCESS ||
        checkErr(vortk6v_sample_period(mezSession, kSamplePeriod, kPointSamples)) < VI_SUCCESS)
        return 0;
    // The input settles on the newly set range before the acquisition starts; started earlier, the
    // sum would include samples taken while it was still moving.
    Delay(kSettleSeconds);
    if (checkErr(vortk6v_start(mezSession)) < VI_SUCCESS)
        return 0;
    // Delay sleeps and keeps the windows painted between the questions.
    const double started = Timer();
    for (;;) {
        ViInt16 busy = 0;
        if (checkErr(vortk6v_state(mezSession, &busy)) < VI_SUCCESS)
            return 0;
        if (busy == 0 || Timer() - started >= kPointTimeout)
            break;
        Delay(kPollInterval);
    }
    // The point counts as measured only after the trigger call has succeeded; the relay switches
    // on both pages are then set to 0 to match.
    if (checkErr(vortk6v_input_trigger(mezSession, 0)) < VI_SUCCESS)
        return 0;
    SetReleSwitch(0);
    pointMeasured = true;
    return 0;
}

int inputVal(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT)
        return 0;
    GetCtrlVal(panels.cp, CP_U, &inputU);
    // The gain arrays are indexed from 0 while range codes start at 1. For -0.5 V the code is 2,
    // so rangeIndex is 1 and polarity is 1; zero volts counts as positive.
    const int rangeIndex = rangeForVoltage(inputU) - 1;
    const int polarity = inputU < 0 ? 1 : 0;

    std::uint32_t words[kChannels] = {};
    if (mezSession != VI_NULL) {
        ViInt16 busy = 0;
        if (checkErr(vortk6v_state(mezSession, &busy)) < VI_SUCCESS)
            return 0;
        // Reading is refused while the module still acquires. pointMeasured stays set, so the
        // operator can press again without a new run.
        if (busy != 0) {
            showInfo(kModuleBusy);
            return 0;
        }
        if (checkErr(vortuna_m_read_last(mezSession, words, nullptr, nullptr)) < VI_SUCCESS)
            return 0;
    }
    CoeffImage* image = nullptr;
    TranslateParams* params = nullptr;
    if (checkErr(vortk6v_getFlashS(mezSession, &image)) < VI_SUCCESS ||
        checkErr(vortk6v_getCalcS(mezSession, &params)) < VI_SUCCESS)
        return 0;
    // Each measured point is entered once: pressed again, U is back at 0 V
    // and would put a coefficient of nothing into the +0.1 V row.
    if (!pointMeasured) {
        showRefusal(kNoPoint);
        return 0;
    }
    // The coefficient goes under the module's range and into the row of the
    // entered value: a point measured on another range would land in a row
    // that is not its own.
    if (!moduleOnRange(*params, rangeIndex)) {
        showRefusal(kWrongRange);
        return 0;
    }

    bool silent[kChannels] = {};
    for (int c = 0; c < kChannels; ++c) {
        const std::int32_t code = signExtended(words[c]);
        // A zero code would be a division by zero below. The channel keeps its old gain and is
        // named in the refusal at the end.
        if (code == 0) {
            silent[c] = true;
            continue;
        }
        // The gain is volts per unit of the mean code: the code is a sum over sumCount samples,
        // hence the multiplication. With 1.0 V, a zero of 0, sumCount 100 and a code of 2000000, k
        // is 1.0 * 100 / 2000000 = 0.00005.
        const double k = (inputU + params->zero[c][rangeIndex]) * params->sumCount / code;
        image->gains.gain[c][rangeIndex][polarity] = static_cast<float>(k);
    }
    // The point is used up even if some channels were silent, so filling in those channels takes a
    // new run of calibrPoint.
    pointMeasured = false;
    const int row = rowOf(rangeIndex, polarity);
    // All four cells are drawn from the image, so a silent channel shows the gain it kept.
    for (int c = 1; c <= kChannels; ++c)
        SetTableCellVal(panels.cp, CP_TABLE, MakePoint(c, row),
                        static_cast<double>(image->gains.gain[c - 1][rangeIndex][polarity]));
    SetCtrlAttribute(panels.cp, CP_TABLE, ATTR_FIRST_VISIBLE_ROW, row);
    DefaultCtrl(panels.cp, CP_U);
    reportNoSignal(silent);
    return 0;
}

int writeEEPROM(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT)
        return 0;
    CoeffImage* image = nullptr;
    if (checkErr(vortk6v_getFlashS(mezSession, &image)) < VI_SUCCESS)
        return 0;
    image->gains.valid = kImageValid;
    // What gets stored is what the table shows: its cells overwrite the gains of the working image
    // before testFCoeff judges them.
    takeTable(*image);
    if (testFCoeff(image) != 0) {
        showInfo(kBadCoeffs);
        return 0;
    }
    SetWaitCursor(1);
    const ViStatus status = checkErr(mspd_write(mezSession, reinterpret_cast<const ViByte*>(image), kImageBytes));
    SetWaitCursor(0);
    // The write is recorded whether it succeeded or not, with its status, so this call has to stay
    // ahead of the early return.
    tk6v::records::coefficientsWritten(image, status);
    if (status < VI_SUCCESS)
        return 0;
    showInfo(kWritten);
    return 0;
}

int readEEPROM(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT)
        return 0;
    CoeffImage stored{};
    SetWaitCursor(1);
    eepromImageRefused = false;
    const ViStatus status = checkErr(mspd_read(mezSession, reinterpret_cast<ViByte*>(&stored), kImageBytes));
    SetWaitCursor(0);
    eepromReadOk = status >= VI_SUCCESS;
    if (!eepromReadOk)
        return 0;
    eepromRead = stored;
    CoeffImage* image = nullptr;
    if (checkErr(vortk6v_getFlashS(mezSession, &image)) < VI_SUCCESS)
        return 0;
    // A blank or damaged EEPROM (all 0xFF reads as NaN gains) would make every
    // reading NaN and the table could not show it; the working set stays as it
    // was instead. A finite coefficient out of its window is loaded as stored,
    // for the operator to see and calibrate anew.
    eepromImageRefused = !allGainsFinite(stored);
    if (eepromImageRefused)
        showRefusal(kBadEepromImage);
    else
        std::memcpy(image, &stored, sizeof stored);
    fillTable(*image);
    return 0;
}

const void* eepromImageRead() {
    return eepromReadOk ? &eepromRead : nullptr;
}

int resetCf(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT)
        return 0;
    resetCoeff(mezSession);
    CoeffImage* image = nullptr;
    if (checkErr(vortk6v_getFlashS(mezSession, &image)) < VI_SUCCESS)
        return 0;
    // The image is fetched and drawn after the reset, so the table shows the gains resetCoeff left
    // in the driver.
    fillTable(*image);
    return 0;
}
