/*
 * Looks up the Russian text of a status in a fixed table. vortuna_error_message asks here first
 * and turns to VISA's description when the answer is null, so leaving a code out of the table
 * changes the source of its text and not only its wording.
 */
#include "sim/vortuna/carrier_status.h"

#include "platform/text/cp1251.h"

namespace tk6v::vortuna {

using namespace tk6v::literals;

namespace {

// The size is written out and has to grow with the list: too many entries fail to compile, while
// too few leave zeroed ones at the end, with status 0 and a null text. Windows-1251 takes one byte
// per letter, so the cut at 255 bytes in copyText cannot split a character.
constexpr std::array<StatusText, 30> kTexts = {{
    {VI_SUCCESS, "Операция выполнена успешно"_cp1251},
    {kStatusNoMemory, "Не хватает памяти носителя"_cp1251},
    {kStatusNotReady, "Данные не готовы"_cp1251},
    {kStatusNotAllocated, "Память носителя для мезонина не выделена"_cp1251},
    {kStatusNoClock, "Не задан период выдачи результатов"_cp1251},
    {kStatusRunning, "Операция невозможна во время сбора данных"_cp1251},
    {kStatusSlotEmpty, "В слоте нет мезонина"_cp1251},
    {kStatusStateNotKept, "Имитатор стенда не сохранил запись в EEPROM"_cp1251},
    {VI_ERROR_SYSTEM_ERROR, "Системная ошибка VISA"_cp1251},
    {VI_ERROR_INV_OBJECT, "Неверный дескриптор сеанса"_cp1251},
    {VI_ERROR_RSRC_LOCKED, "Ресурс заблокирован другим сеансом"_cp1251},
    {VI_ERROR_RSRC_NFOUND, "Ресурс не найден"_cp1251},
    {VI_ERROR_INV_RSRC_NAME, "Неверное имя ресурса"_cp1251},
    {VI_ERROR_INV_ACC_MODE, "Неверный режим доступа"_cp1251},
    {VI_ERROR_TMO, "Истекло время ожидания"_cp1251},
    {VI_ERROR_NSUP_ATTR, "Атрибут не поддерживается"_cp1251},
    {VI_ERROR_NSUP_ATTR_STATE, "Недопустимое значение атрибута"_cp1251},
    {VI_ERROR_ATTR_READONLY, "Атрибут доступен только для чтения"_cp1251},
    {VI_ERROR_BERR, "Ошибка шины при обращении к регистру"_cp1251},
    {VI_ERROR_INV_OFFSET, "Неверное смещение регистра"_cp1251},
    {VI_ERROR_ALLOC, "Не хватает памяти компьютера"_cp1251},
    {VI_ERROR_USER_BUF, "Неверный буфер"_cp1251},
    {VI_ERROR_RSRC_BUSY, "Ресурс занят"_cp1251},
    {VI_ERROR_PARAMETER1, "Неверное значение параметра 1"_cp1251},
    {VI_ERROR_PARAMETER2, "Неверное значение параметра 2"_cp1251},
    {VI_ERROR_PARAMETER3, "Неверное значение параметра 3"_cp1251},
    {VI_ERROR_PARAMETER4, "Неверное значение параметра 4"_cp1251},
    {VI_ERROR_PARAMETER5, "Неверное значение параметра 5"_cp1251},
    {VI_ERROR_FAIL_ID_QUERY, "Ресурс не является носителем мезонинов"_cp1251},
    {VI_ERROR_NSUP_OPER, "Операция не поддерживается"_cp1251},
}};

} // namespace

// The first match wins, so a second entry for the same status would never be seen. The text
// returned is constant storage that callers must not free.
const char* statusText(ViStatus status) {
    for (const StatusText& t : kTexts)
        if (t.status == status)
            return t.text;
    return nullptr;
}

} // namespace tk6v::vortuna
