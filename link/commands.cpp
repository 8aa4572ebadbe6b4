// The commands the utility uses, each a thin wrapper over ExecuteCommand.
#include <charconv>
#include <cmath>
#include <cstring>

#include "link/command_codes.h"
#include "link/c_interface.h"

using namespace talonar::link;

namespace {

std::int32_t Execute(WindowHandle window, ResultCallback callback, std::int32_t userValue, std::int32_t command,
                     const char *data) {
    return TheCInterface().Execute(window, callback, userValue, command, data);
}

}  // namespace

// 39: closes the open service (non-fiscal) receipt.
extern "C" int32_t TALONAR_CALL CloseNonFiscalReceipt(WindowHandle window, ResultCallback callback,
                                         int32_t userValue) {
    return Execute(window, callback, userValue, CodeCloseNonFiscalReceipt, "");
}

// 53: pays `amount` by the payment letter (0: cash) after `text` and a tab.
extern "C" int32_t TALONAR_CALL ReceiptTotal(WindowHandle window, ResultCallback callback, int32_t userValue,
                                const char *text, char paymentLetter, double amount) {
    // text, tab, payment letter, amount with two decimals and "." whatever
    // the locale; a text that would not fit a request is refused unsent.
    // Built here, so that a refused call leaves the link as it was.
    if (text == nullptr) text = "";
    char data[TextRoom];
    char *out = data;
    char *const end = out + MaxDataText;
    constexpr std::size_t TabAndLetter = 2;
    const std::size_t textLength = ::strnlen(text, MaxDataText + 1);
    if (textLength + TabAndLetter > MaxDataText) return -1;
    // "nan" or "inf" is no amount.
    if (!std::isfinite(amount)) return -1;
    std::memcpy(out, text, textLength);
    out += textLength;
    *out++ = '\t';
    *out++ = paymentLetter != '\0' ? paymentLetter : 'P';
    const auto [last, error] = std::to_chars(out, end, amount, std::chars_format::fixed, 2);
    if (error != std::errc{}) return -1;
    *last = '\0';
    return Execute(window, callback, userValue, CodeReceiptTotal, data);
}

// 56: closes the fiscal receipt.
extern "C" int32_t TALONAR_CALL CloseFiscalReceipt(WindowHandle window, ResultCallback callback,
                                      int32_t userValue) {
    return Execute(window, callback, userValue, CodeCloseFiscalReceipt, "");
}

// 57: annuls the open receipt.
extern "C" int32_t TALONAR_CALL CancelReceipt(WindowHandle window, ResultCallback callback, int32_t userValue) {
    return Execute(window, callback, userValue, CodeCancelReceipt, "");
}

// 74: the registrar's status, "X" (flag set) or "W".
extern "C" int32_t TALONAR_CALL GetRegistrarStatus(WindowHandle window, ResultCallback callback,
                                      int32_t userValue, int32_t flag) {
    return Execute(window, callback, userValue, CodeRegistrarStatus,
                   flag != 0 ? RegistrarStatusFull : RegistrarStatusShort);
}

// 76: the fiscal transaction's status, "T" (flag set) or "".
extern "C" int32_t TALONAR_CALL GetTransactionStatus(WindowHandle window, ResultCallback callback,
                                        int32_t userValue, int32_t flag) {
    return Execute(window, callback, userValue, CodeTransactionStatus, flag != 0 ? TransactionStatusAll : "");
}

// 107: item information, "F".
extern "C" int32_t TALONAR_CALL ItemInfo(WindowHandle window, ResultCallback callback, int32_t userValue) {
    return Execute(window, callback, userValue, CodeItemInfo, ItemInfoQuery);
}
