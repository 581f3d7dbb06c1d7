// Operator texts of the driver's statuses; other statuses are texted by the
// carrier library.

#include <cstring>

#include "driver/session.h"
#include "platform/text/cp1251.h"
#include "vortuna.h"

using namespace tk6v::driver;
using namespace tk6v::literals;

namespace {

// Pairs a status with its operator text; lookup is by exact value, so the order of the entries is
// free unless a status appears twice.
struct StatusText {
    ViStatus status;
    const char* text;
};

// Entries here take precedence over the carrier library's texts. The strings are CP1251, one byte
// a character, which matters for anyone displaying them or fitting them into VORTK6V_TEXT_SIZE.
constexpr StatusText kStatusTexts[] = {
    {VORTK6V_WARN_INIT, "Инициализация прошла с ошибками"_cp1251},
    {VORTK6V_WARN_INPUT_RELAYS, "Предупреждение : не включены входные реле"_cp1251},
    {VORTK6V_ERROR_CARRIER_MEMORY, "Не хватает памяти носителя"_cp1251},
    {VORTK6V_ERROR_INSTRUMENT, "Произошла ошибка инструмента"_cp1251},
    {VORTK6V_ERROR_DATA_NOT_READY, "Данные не готовы"_cp1251},
    {VORTK6V_ERROR_START, "Ошибка при старте"_cp1251},
    {VORTK6V_ERROR_CONFIG, "Не верно установлены конфигурационные параметры"_cp1251},
    {VORTK6V_ERROR_BUSY, "Мезонин занят"_cp1251},
    {VORTK6V_ERROR_MODEL_CODE, "Прочитан не верный код модели"_cp1251},
    {VORTK6V_ERROR_EEPROM_DATA, "Не верные данные в EEPROM. Используются коэффициенты по умолчанию"_cp1251},
    {VORTK6V_ERROR_SELF_TEST, "Ошибка самоконтроля"_cp1251},
};

constexpr const char* kUnknownStatus = "Неизвестный код статуса"_cp1251;

} // namespace

extern "C" {

ViStatus vortk6v_error_message(ViSession, ViStatus status, ViChar text[VORTK6V_TEXT_SIZE]) {
    if (text == nullptr)
        return VI_ERROR_PARAMETER3;
    for (const StatusText& entry : kStatusTexts)
        if (entry.status == status) {
            copyText(text, VORTK6V_TEXT_SIZE, entry.text);
            return VI_SUCCESS;
        }
    // The library's text is cut to the buffer here: it may fill all of it
    // without a terminator. A library that does not know the status either
    // fails or says so with VI_WARN_UNKNOWN_STATUS and a generic text of its own.
    std::memset(text, 0, VORTK6V_TEXT_SIZE);
    const ViStatus library = vortuna_error_message(VI_NULL, status, text);
    text[VORTK6V_TEXT_SIZE - 1] = '\0';
    if (library >= 0 && library != VI_WARN_UNKNOWN_STATUS)
        return VI_SUCCESS;
    copyText(text, VORTK6V_TEXT_SIZE, kUnknownStatus);
    return VI_WARN_UNKNOWN_STATUS;
}

// Leaves both outputs untouched, so callers must not read them after this warning.
ViStatus vortk6v_error_query(ViSession, ViInt32*, ViChar[VORTK6V_TEXT_SIZE]) {
    return VI_WARN_NSUP_ERROR_QUERY;
}

} // extern "C"
