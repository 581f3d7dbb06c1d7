// The module's serial EEPROM, driven bit by bit through the two lines of RGEE.
// Every line change is one register write; a failing access ends the transfer
// with its status.

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "driver/registers.h"
#include "driver/session.h"
#include "vortuna.h"

using namespace tk6v::driver;

namespace {

class EepromBus {
public:
    explicit EepromBus(ViSession vi) : vi_(vi) {}

    // Data falls while the clock is high, then the clock goes low.
    ViStatus start() { return lines({ee::kBothHigh, ee::kDataLow, ee::kBothLow}); }

    // Clock low on entry; data rises while the clock is high.
    ViStatus stop() { return lines({ee::kDataLow, ee::kBothHigh}); }

    // Clock low on entry and on return; a missing acknowledge is an error.
    ViStatus sendByte(std::uint8_t byte) {
        for (int i = 7; i >= 0; --i) {
            const bool one = ((byte >> i) & 1) != 0;
            const std::uint16_t clockLow = one ? ee::kClockLow : ee::kBothLow;
            const std::uint16_t clockHigh = one ? ee::kBothHigh : ee::kDataLow;
            if (const ViStatus st = lines({clockLow, clockHigh}); st < 0)
                return st;
            if (i > 0)
                if (const ViStatus st = line(clockLow); st < 0)
                    return st;
        }
        // Release data and clock the acknowledge; the module latches the data
        // line at the rising clock, so it is read after the clock fell again.
        if (const ViStatus st = lines({ee::kClockLow, ee::kBothHigh, ee::kClockLow}); st < 0)
            return st;
        std::uint16_t in = 0;
        if (const ViStatus st = readReg(vi_, reg::RGEE, in); st < 0)
            return st;
        return (in & ee::kDataIn) != 0 ? VORTK6V_ERROR_EEPROM_NACK : VI_SUCCESS;
    }

    // Clock low on entry and on return; acknowledges when more bytes follow.
    ViStatus receiveByte(std::uint8_t& byte, bool more) {
        if (const ViStatus st = line(ee::kClockLow); st < 0)
            return st;
        std::uint8_t value = 0;
        for (int i = 0; i < 8; ++i) {
            if (const ViStatus st = line(ee::kBothHigh); st < 0)
                return st;
            std::uint16_t in = 0;
            if (const ViStatus st = readReg(vi_, reg::RGEE, in); st < 0)
                return st;
            value = static_cast<std::uint8_t>((value << 1) | ((in & ee::kDataIn) != 0 ? 1 : 0));
            if (const ViStatus st = line(ee::kClockLow); st < 0)
                return st;
        }
        byte = value;
        return more ? lines({ee::kBothLow, ee::kDataLow, ee::kClockLow})
                    : lines({ee::kClockLow, ee::kBothHigh, ee::kClockLow});
    }

private:
    ViStatus line(std::uint16_t value) { return writeReg(vi_, reg::RGEE, value); }

    ViStatus lines(std::initializer_list<std::uint16_t> values) {
        ViStatus st = VI_SUCCESS;
        for (const std::uint16_t v : values)
            if ((st = line(v)) < 0)
                return st;
        return st;
    }

    ViSession vi_;
};

// A session bound with bad EEPROM data (and nothing else wrong) is whole again
// once a valid image is written and reads back the same: the module now holds
// and uses good coefficients, and the self-test must no longer report the
// binding's EEPROM warning. Any other binding failure stays recorded.
void confirmStoredImage(ViSession vi, const ViByte buffer[], int count) {
    DriverSession* s = boundSession(vi);
    if (s == nullptr || s->initStatus != VORTK6V_ERROR_EEPROM_DATA ||
        static_cast<std::size_t>(count) < sizeof(CoeffImage))
        return;
    CoeffImage written{};
    std::memcpy(&written, buffer, sizeof written);
    if (written.gains.valid != tk6v::coeff::kValidMarker || testFCoeff(&written) != 0)
        return;
    CoeffImage stored{};
    if (mspd_read(vi, reinterpret_cast<ViByte*>(&stored), static_cast<ViInt16>(sizeof stored)) < 0)
        return;
    if (std::memcmp(&stored, &written, sizeof stored) == 0)
        s->initStatus = 0;
}

// Whole pages of a byte count.
int wholePages(int count) {
    return count / kEepromPage;
}

} // namespace

extern "C" {

ViStatus mspd_read(ViSession vi, ViByte buffer[], ViInt16 count) {
    if (vi == VI_NULL)
        return VI_ERROR_INV_OBJECT;
    if (count < 0)
        return VI_ERROR_PARAMETER3;
    const int bytes = wholePages(count) * kEepromPage;
    if (buffer == nullptr && bytes > 0)
        return VI_ERROR_PARAMETER2;
    EepromBus bus(vi);
    if (const ViStatus st = bus.start(); st < 0)
        return st;
    if (const ViStatus st = bus.sendByte(kEepromWrite); st < 0)
        return st;
    if (const ViStatus st = bus.sendByte(kEepromFirstAddress); st < 0)
        return st;
    if (const ViStatus st = bus.start(); st < 0)
        return st;
    if (const ViStatus st = bus.sendByte(kEepromRead); st < 0)
        return st;
    for (int i = 0; i < bytes; ++i)
        if (const ViStatus st = bus.receiveByte(buffer[i], i + 1 < bytes); st < 0)
            return st;
    if (bytes == 0) {
        // Having acknowledged the read command the EEPROM drives its first
        // bit; a stop alone would find the data line held low. One byte is
        // clocked out and refused, which frees the line.
        std::uint8_t unused = 0;
        if (const ViStatus st = bus.receiveByte(unused, false); st < 0)
            return st;
    }
    return bus.stop();
}

ViStatus mspd_write(ViSession vi, const ViByte buffer[], ViInt16 count) {
    // A negative count would be taken as tens of kilobytes of the caller's buffer.
    if (count < 0)
        return VI_ERROR_PARAMETER3;
    const int pages = wholePages(count);
    if (buffer == nullptr && pages > 0)
        return VI_ERROR_PARAMETER2;
    std::uint16_t com2 = 0;
    if (const ViStatus st = readReg(vi, reg::RGCOM2, com2); st < 0)
        return st;
    const auto disabled = static_cast<std::uint16_t>(com2 & ~com2::kEepromWriteEnable);
    ViStatus failure = writeReg(vi, reg::RGCOM2, static_cast<std::uint16_t>(com2 | com2::kEepromWriteEnable));
    if (failure >= 0) {
        failure = VI_SUCCESS;
        EepromBus bus(vi);
        for (int p = 0; p < pages && failure >= 0; ++p) {
            const int first = p * kEepromPage;
            const auto address = static_cast<std::uint8_t>(first); // one address byte: wraps at 256
            if ((failure = bus.start()) < 0)
                break;
            if ((failure = bus.sendByte(kEepromWrite)) < 0)
                break;
            if ((failure = bus.sendByte(address)) < 0)
                break;
            for (int i = 0; i < kEepromPage && failure >= 0; ++i)
                failure = bus.sendByte(buffer[first + i]);
            if (failure < 0)
                break;
            // The stop starts the page's write cycle: a failing one loses the page.
            if ((failure = bus.stop()) < 0)
                break;
            wait(kEepromWriteCycle);
        }
    }
    const ViStatus cleared = writeReg(vi, reg::RGCOM2, disabled);
    if (failure < 0)
        return failure;
    if (cleared >= 0)
        confirmStoredImage(vi, buffer, wholePages(count) * kEepromPage);
    return cleared;
}

} // extern "C"
