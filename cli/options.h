// The command line's arguments, parsed without sending anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/payment.h"

namespace talonar::cli {

enum class Command { None, Status, Cancel, Pay, Close, Find, Journal };

struct Options {
    Command command = Command::None;
    std::string port = "COM1";
    std::uint32_t speed = 19200;
    // Whether -p and -s were given: find then searches only that port or speed.
    bool portGiven = false;
    bool speedGiven = false;
    bool json = false;
    std::string tracePath;  // empty: no trace
    bool help = false;
    bool version = false;

    // pay
    const core::PaymentType *paymentType = &core::PaymentTypes()[0];
    std::optional<std::int64_t> amount;  // kopecks; none: the unpaid amount
    std::string amountText;              // as typed
    bool close = false;

    // journal: how many of the last records
    std::size_t journalCount = 20;
    bool journalCountGiven = false;

    // find; empty lists: the defaults
    std::vector<std::string> findPorts;
    std::vector<std::uint32_t> findSpeeds;
};

struct Parsed {
    Options options;
    std::string error;  // not empty: a usage error, in Russian
};

Parsed ParseArguments(const std::vector<std::string> &args);

// The speeds the registrar and the window know, in the order find tries them.
const std::vector<std::uint32_t> &KnownSpeeds();

}  // namespace talonar::cli
