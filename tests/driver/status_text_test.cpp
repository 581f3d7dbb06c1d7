// The operator texts of the driver's statuses, and the statuses it hands on.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/session.h"
#include "driver/vortk6v.h"
#include "tests/driver/driver_fixture.h"

namespace tk6v::driver::test {
namespace {

// A status and its text in UTF-8; the driver's Windows-1251 text is converted before the
// comparison.
struct OwnText {
    ViStatus status;
    const char* text;
};

void PrintTo(const OwnText& c, std::ostream* os) {
    *os << "status " << c.status;
}

// The statuses are written as numbers, not by the header's names, so a changed constant is caught
// here. Those starting 0x3FFC are positive and so warnings; those starting 0xBFFC have the top bit
// set and are negative as a ViStatus, which is why they need the cast.
const OwnText kOwnTexts[] = {
    {static_cast<ViStatus>(0x3FFC0020), "Инициализация прошла с ошибками"},
    {static_cast<ViStatus>(0x3FFC0021), "Предупреждение : не включены входные реле"},
    {static_cast<ViStatus>(0xBFFC0022), "Не хватает памяти носителя"},
    {static_cast<ViStatus>(0xBFFC0025), "Произошла ошибка инструмента"},
    {static_cast<ViStatus>(0xBFFC0026), "Данные не готовы"},
    {static_cast<ViStatus>(0xBFFC0027), "Ошибка при старте"},
    {static_cast<ViStatus>(0xBFFC0028), "Не верно установлены конфигурационные параметры"},
    {static_cast<ViStatus>(0xBFFC0029), "Мезонин занят"},
    {static_cast<ViStatus>(0xBFFC002A), "Прочитан не верный код модели"},
    {static_cast<ViStatus>(0xBFFC002B), "Не верные данные в EEPROM. Используются коэффициенты по умолчанию"},
    {static_cast<ViStatus>(0xBFFC0800), "Ошибка самоконтроля"},
};

class OwnStatusText : public ::testing::TestWithParam<OwnText> {};

// The buffer is filled with 'x' rather than zeros, so a text written without its terminator does
// not pass by luck. No session is needed to ask for a text.
TEST_P(OwnStatusText, IsTheDriversOwnWindows1251Text) {
    char text[VORTK6V_TEXT_SIZE];
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(vortk6v_error_message(VI_NULL, GetParam().status, text), VI_SUCCESS);
    EXPECT_EQ(utf8(text), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(EveryDriverStatus, OwnStatusText, ::testing::ValuesIn(kOwnTexts));

class HandedOnStatus : public DriverTest {};

// Compares with the carrier's answer instead of a fixed text. The length check matters because two
// empty strings would be equal as well.
TEST_F(HandedOnStatus, AStatusTheCarrierKnowsGetsTheCarriersText) {
    char text[VORTK6V_TEXT_SIZE] = {};
    ASSERT_EQ(vortk6v_error_message(VI_NULL, VI_ERROR_INV_OBJECT, text), VI_SUCCESS);
    char carrierText[256] = {};
    ASSERT_GE(vortuna_error_message(VI_NULL, VI_ERROR_INV_OBJECT, carrierText), 0);
    EXPECT_STREQ(text, carrierText);
    EXPECT_GT(std::strlen(text), 0u);
}

// The question passes through two layers, from the driver to the carrier and on to the VISA
// library, and the answer must come back unchanged.
TEST_F(HandedOnStatus, AVisaStatusGetsTheTextOfTheVisaUnderTheCarrier) {
    char text[VORTK6V_TEXT_SIZE] = {};
    EXPECT_EQ(vortk6v_error_message(VI_NULL, VI_ERROR_IO, text), VI_SUCCESS);
    EXPECT_STREQ(text, "VI_ERROR_IO: an input/output error occurred.");
}

// With the carrier silent, even VI_SUCCESS ends as an unknown status, which shows that the driver
// has no text of its own for it. The busy status still gets its text, as that one is the driver's
// own.
TEST_F(HandedOnStatus, SuccessIsAskedOfTheCarrierLikeAnyOtherCode) {
    // A carrier library that texts nothing shows who is asked.
    failCall(sim::CarrierFunction::ErrorMessage, 0);
    char text[VORTK6V_TEXT_SIZE] = {};
    EXPECT_EQ(vortk6v_error_message(VI_NULL, VI_SUCCESS, text), VI_WARN_UNKNOWN_STATUS);
    EXPECT_EQ(utf8(text), "Неизвестный код статуса");
    EXPECT_EQ(vortk6v_error_message(VI_NULL, VORTK6V_ERROR_BUSY, text), VI_SUCCESS);
    EXPECT_EQ(utf8(text), "Мезонин занят");
}

// The number looks like a driver status but is not in the table above. The caller gets a warning
// and still a readable text in the buffer.
TEST_F(HandedOnStatus, AStatusNobodyKnowsIsAnUnknownStatusWarning) {
    char text[VORTK6V_TEXT_SIZE] = {};
    EXPECT_EQ(vortk6v_error_message(VI_NULL, static_cast<ViStatus>(0xBFFC0777), text), VI_WARN_UNKNOWN_STATUS);
    EXPECT_EQ(utf8(text), "Неизвестный код статуса");
}

TEST(ErrorMessage, ANullBufferIsRefused) {
    EXPECT_EQ(vortk6v_error_message(VI_NULL, VORTK6V_ERROR_BUSY, nullptr), VI_ERROR_PARAMETER3);
}

// The outputs start with marks, so a write to either would show even though the call answers with
// a warning.
TEST(ErrorQuery, IsNotSupportedAndLeavesItsOutputs) {
    ViInt32 code = 77;
    char text[VORTK6V_TEXT_SIZE] = "kept";
    EXPECT_EQ(vortk6v_error_query(VI_NULL, &code, text), VI_WARN_NSUP_ERROR_QUERY);
    EXPECT_EQ(code, 77);
    EXPECT_STREQ(text, "kept");
}

// The warning status does not mean empty outputs: both strings are filled, and the handle is not
// checked.
TEST(RevisionQuery, GivesBothRevisionsEvenForAnInvalidHandle) {
    char driverRev[VORTK6V_TEXT_SIZE] = {};
    char instrRev[VORTK6V_TEXT_SIZE] = {};
    EXPECT_EQ(vortk6v_revision_query(static_cast<ViSession>(0xDEAD), driverRev, instrRev), VI_WARN_NSUP_REV_QUERY);
    EXPECT_STREQ(driverRev, "1.6.0");
    EXPECT_STREQ(instrRev, "<not available>");
}

// --- texts written into a caller's buffer

struct BoundedText {
    // One call of copyText or appendText: the size is what the function is told, while the real
    // buffer is larger so that writes past the size can be seen.
    const char* name;
    const char* before; // the buffer's text before, cut to size - 1
    bool append;
    const char* text;
    std::size_t size;
    const char* after;
};

void PrintTo(const BoundedText& c, std::ostream* os) {
    *os << c.name;
}

// A size of 8 leaves room for seven characters and the terminator. Appending "456789" to "0123"
// therefore takes three characters and gives "0123456".
const BoundedText kBoundedTexts[] = {
    {"a copy that fits is whole", "", false, "0123456", 8, "0123456"},
    {"a long copy is cut to the buffer", "", false, "0123456789", 8, "0123456"},
    {"an append that fits is whole", "01", true, "234", 8, "01234"},
    {"a long append is cut to the buffer", "0123", true, "456789", 8, "0123456"},
    {"an append to a full buffer adds nothing", "0123456", true, "789", 8, "0123456"},
    {"a one-byte buffer holds the terminator alone", "", false, "0", 1, ""},
};

class TextIntoBuffer : public ::testing::TestWithParam<BoundedText> {};

// Fills the buffer with '#', sets the starting text and then makes the call, so a byte at or after
// the stated size that is no longer '#' was written out of bounds.
TEST_P(TextIntoBuffer, IsCutToItsSizeWithATerminatorAndNothingBeyond) {
    const BoundedText& c = GetParam();
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    // Copies the terminator too and is not limited by the case's size, so the starting text must
    // fit in size - 1 characters or it would itself overwrite the marks.
    std::memcpy(buffer, c.before, std::strlen(c.before) + 1);

    if (c.append)
        appendText(buffer, c.size, c.text);
    else
        copyText(buffer, c.size, c.text);

    EXPECT_STREQ(buffer, c.after) << c.name;
    for (std::size_t i = c.size; i < sizeof buffer; ++i)
        EXPECT_EQ(buffer[i], '#') << c.name << ": byte " << i << " lies beyond the buffer";
}

INSTANTIATE_TEST_SUITE_P(CopyAndAppend, TextIntoBuffer, ::testing::ValuesIn(kBoundedTexts));

// With no terminator in the first 8 bytes, the search for the end must stop at the size. The last
// byte, index 7, becomes the terminator, nothing of "tail" is added, and the four bytes after it
// stay as they were.
TEST(TextIntoBuffer, AnAppendToAnUnterminatedBufferEndsItInside) {
    char buffer[12];
    std::memset(buffer, 'x', sizeof buffer);
    appendText(buffer, 8, "tail");
    // Compared with an explicit length, because the terminator is part of what is checked and a
    // plain C string comparison would stop there.
    EXPECT_EQ(std::string(buffer, 8), "xxxxxxx" + std::string(1, '\0'));
    EXPECT_EQ(std::string(buffer + 8, 4), "xxxx");
}

// A size of 0 has no room even for a terminator, so nothing may be written. The array has no
// terminator either, hence the comparison by length.
TEST(TextIntoBuffer, AnEmptyBufferIsLeftAlone) {
    char buffer[4] = {'k', 'e', 'p', 't'};
    copyText(buffer, 0, "text");
    appendText(buffer, 0, "text");
    EXPECT_EQ(std::string(buffer, 4), "kept");
}

} // namespace
} // namespace tk6v::driver::test
