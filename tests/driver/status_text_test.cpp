// The operator texts of the driver's statuses, and the statuses it hands on.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/vortk6v.h"
#include "tests/driver/driver_fixture.h"

namespace tk6v::driver::test {
namespace {

struct OwnText {
    ViStatus status;
    const char* text;
};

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

TEST_P(OwnStatusText, IsTheDriversOwnWindows1251Text) {
    char text[VORTK6V_TEXT_SIZE];
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(vortk6v_error_message(VI_NULL, GetParam().status, text), VI_SUCCESS);
    EXPECT_EQ(utf8(text), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(EveryDriverStatus, OwnStatusText, ::testing::ValuesIn(kOwnTexts));

class HandedOnStatus : public DriverTest {};

TEST_F(HandedOnStatus, AStatusTheCarrierKnowsGetsTheCarriersText) {
    char text[VORTK6V_TEXT_SIZE] = {};
    ASSERT_EQ(vortk6v_error_message(VI_NULL, VI_ERROR_INV_OBJECT, text), VI_SUCCESS);
    char carrierText[256] = {};
    ASSERT_GE(vortuna_error_message(VI_NULL, VI_ERROR_INV_OBJECT, carrierText), 0);
    EXPECT_STREQ(text, carrierText);
    EXPECT_GT(std::strlen(text), 0u);
}

TEST_F(HandedOnStatus, SuccessIsAskedOfTheCarrierLikeAnyOtherCode) {
    // A carrier library that texts nothing shows who is asked.
    failCall(sim::CarrierFunction::ErrorMessage, 0);
    char text[VORTK6V_TEXT_SIZE] = {};
    EXPECT_EQ(vortk6v_error_message(VI_NULL, VI_SUCCESS, text), VI_WARN_UNKNOWN_STATUS);
    EXPECT_EQ(utf8(text), "Неизвестный код статуса");
    EXPECT_EQ(vortk6v_error_message(VI_NULL, VORTK6V_ERROR_BUSY, text), VI_SUCCESS);
    EXPECT_EQ(utf8(text), "Мезонин занят");
}

TEST_F(HandedOnStatus, AStatusNobodyKnowsIsAnUnknownStatusWarning) {
    char text[VORTK6V_TEXT_SIZE] = {};
    EXPECT_EQ(vortk6v_error_message(VI_NULL, static_cast<ViStatus>(0xBFFC0777), text), VI_WARN_UNKNOWN_STATUS);
    EXPECT_EQ(utf8(text), "Неизвестный код статуса");
}

TEST(ErrorMessage, ANullBufferIsRefused) {
    EXPECT_EQ(vortk6v_error_message(VI_NULL, VORTK6V_ERROR_BUSY, nullptr), VI_ERROR_PARAMETER3);
}

TEST(ErrorQuery, IsNotSupportedAndLeavesItsOutputs) {
    ViInt32 code = 77;
    char text[VORTK6V_TEXT_SIZE] = "kept";
    EXPECT_EQ(vortk6v_error_query(VI_NULL, &code, text), VI_WARN_NSUP_ERROR_QUERY);
    EXPECT_EQ(code, 77);
    EXPECT_STREQ(text, "kept");
}

TEST(RevisionQuery, GivesBothRevisionsEvenForAnInvalidHandle) {
    char driverRev[VORTK6V_TEXT_SIZE] = {};
    char instrRev[VORTK6V_TEXT_SIZE] = {};
    EXPECT_EQ(vortk6v_revision_query(static_cast<ViSession>(0xDEAD), driverRev, instrRev), VI_WARN_NSUP_REV_QUERY);
    EXPECT_STREQ(driverRev, "1.6.0");
    EXPECT_STREQ(instrRev, "<not available>");
}

} // namespace
} // namespace tk6v::driver::test
