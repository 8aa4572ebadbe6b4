/*
 * Turns an error-flag word into one message by walking a fixed table from the top and stopping at
 * the first entry whose bit is set. Table order is therefore priority: a word with both the syntax
 * error and the general error bit gives the syntax message, because the general entries come last.
 */
#include "core/flag_messages.h"

#include "link/link.h"

namespace talonar::core {
namespace {

struct FlagMessage {
    std::uint32_t mask;
    const char *text;  // UTF-8
};

// In the order they are tried. Low fiscal memory is reported ahead of the other fiscal memory faults.
constexpr FlagMessage kFlagMessages[] = {
    {FlagSyntaxError, "Синтаксическая ошибка"},
    {FlagInvalidCommand, "Неверная команда"},
    {FlagDateTimeInvalid, "Дата и время неверны"},
    {FlagPrintError, "Ошибка печати"},
    {FlagArithmeticOverflow, "Арифметическое переполнение"},
    {FlagCommandNotAllowed, "Команда не разрешена"},
    {FlagRamCleared, "Обнуление ОЗУ"},
    {FlagStatus1Bit4, "Обнуление ОЗУ"},
    {FlagNoPaper, "Нет бумаги"},
    {FlagNoFiscalMemoryModule, "Не модуля фиск. памяти"},
    {FlagFiscalMemoryLow, "В фиск. памяти мало места"},
    {FlagFiscalMemoryWriteError, "Ошибка записи в фиск. память"},
    {FlagFiscalMemoryFull, "Фиск. память переполнена"},
    {FlagFiscalMemoryWriteForbidden, "Запись в фиск. память запрещена"},
    {FlagLastZReportError, "Ошибка последнего Z-отчета"},
    {FlagChecksumMismatch, "Ошибка протокола"},
    {FlagNak, "Ошибка приема команды"},
    {FlagNoAnswer, "Таймаут"},
    {FlagGeneralError, "Общая ошибка"},
    {FlagFiscalMemoryGeneralError, "Общая ошибка фиск. памяти"},
};

}  // namespace

// The result points at a string literal, so callers may keep it and must not free it. A word of 0
// matches no entry and gives null.
const char *FlagMessageOf(std::uint32_t flags) {
    for (const FlagMessage &entry : kFlagMessages)
        if (flags & entry.mask) return entry.text;
    return nullptr;
}

}  // namespace talonar::core
