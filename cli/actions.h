// The commands of talonar-cli. Each returns the exit status; the port is
// open for all but find, which opens the ports it tries itself.
#pragma once

#include "options.h"
#include "report.h"
#include "session.h"

namespace talonar::cli {

int RunStatus(Session &session, Report &report);
int RunCancel(Session &session, Report &report);
int RunPay(Session &session, Report &report, const Options &options);
int RunClose(Session &session, Report &report);
int RunFind(Report &report, const Options &options, core::TraceFile *trace);
// The last records of this user's journal of operations.
int RunJournal(Report &report, const Options &options);

}  // namespace talonar::cli
