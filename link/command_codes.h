// Codes of the registrar commands that the utility, its tests and the
// simulator talk about. The link's C interface keeps plain integers.
#pragma once

#include <cstdint>

namespace talonar::link {

// The codes a request may carry; the link refuses any other unsent (CMD is
// one byte, and a wider code would go out as some other command).
inline constexpr std::int32_t FirstCommandCode = 32;
inline constexpr std::int32_t LastCommandCode = 119;
constexpr bool IsCommandCode(std::int32_t code) { return code >= FirstCommandCode && code <= LastCommandCode; }

enum CommandCode : std::int32_t {
    CodeCloseNonFiscalReceipt = 39,  // "" closes the service receipt
    CodeTaxRatesReport = 50,         // answer fixed up like 53's
    CodeReceiptTotal = 53,           // tab, payment letter, amount
    CodeCloseFiscalReceipt = 56,     // ""
    CodeCancelReceipt = 57,          // "" annuls the open receipt
    CodeDateTime = 62,               // answer fixed up: "," after the date
    CodeRegistrarStatus = 74,        // "X"
    CodeTransactionStatus = 76,      // "T"
    CodeDiagnosticInfo = 90,         // answer fixed up: blanks become ","
    CodeItemInfo = 107,              // "F"
};

// The data texts of the queries.
inline constexpr char RegistrarStatusFull[] = "X";   // 74 with its flag set
inline constexpr char RegistrarStatusShort[] = "W";  // 74 with its flag clear
inline constexpr char TransactionStatusAll[] = "T";  // 76 with its flag set
inline constexpr char ItemInfoQuery[] = "F";         // 107

}  // namespace talonar::link
