// The operator's recovery workflow: what happens on connect, analysis,
// cancellation, change of tab, payment and closing; which commands go out
// in which order, and what each outcome shows. Every window runs it and
// only implements the View.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/describe.h"
#include "core/exchange.h"
#include "core/journal.h"
#include "core/payment_step.h"
#include "core/ports.h"
#include "core/receipt_analysis.h"
#include "core/steps.h"
#include "core/trace_file.h"
#include "core/view.h"
#include "core/window_gate.h"

namespace talonar::core {

class Workflow : private ExchangeObserver {
public:
    // `view` shows, `system` does what only the window's toolkit can (its
    // waits, boxes and close; the Gate applies the rules). `callback`, when
    // given, gets each command's record and must hand it to Receive; none:
    // the exchange takes it directly. `present`: the serial devices present
    // as the window is made, for its port list.
    Workflow(View &view, WindowSystem &system, ResultCallback callback = nullptr,
             const std::vector<SerialDevice> &present = PresentDevices());

    // Every event of the window enters here.
    Gate &Events() { return gate_; }

    // First activation of the window: tabbed area
    // hidden, COM1 and 19200 selected.
    void Start();
    // Starts the protocol trace that TALONAR_TRACE names; a file that
    // cannot be opened is told, and the window works on without a trace.
    // A write to it that fails is told once, after the command it failed
    // in; the trace then stops.
    void StartTraceFromEnvironment();
    // The items of the port list, made once with the workflow
    // (WindowPorts); the Port choice selects one of them.
    const std::vector<PortEntry> &Ports() const { return ports_; }
    // Button2: connects with the chosen port and speed, or disconnects.
    void ConnectOrDisconnect();
    // Button3: three commands, the amounts, the kind of receipt, the tabs.
    void Analyse();
    // Button4: closes a service receipt (39) when its indicator is ticked,
    // else cancels the receipt (57).
    void Cancel();
    // The operator picked another tab: refreshes the unpaid amount (76 "T");
    // nothing while the cancellation page is on show.
    void Refresh();
    // Button5: pays the amount to pay with the chosen type.
    void Pay();
    // Button6: pays, refreshes, then closes the receipt.
    void PayAndClose();
    // Button7: closes the fiscal receipt (56).
    void Close();
    bool Connected() const { return connected_; }
    // Takes a command's record that the callback was handed: keeps it, tells
    // its error; true when it was one.
    bool Receive(const RetData &record) { return exchange_.Receive(record); }
    // Results reported as errors since the last command started.
    std::int32_t ErrorCount() const { return exchange_.ErrorCount(); }
    // The system's handle of the port opened at the last connect attempt:
    // -1 when it failed, 0 before any.
    std::int32_t PortHandle() const { return portHandle_; }

private:
    friend struct WorkflowProbe;  // tests: shorter waits, a port the link refuses

    // The exchange's observer.
    void Tell(const std::string &message) override;
    void Started(std::int32_t command, bool readBack) override;
    void Ended() override;
    void Await(const std::function<void()> &transaction) override;
    void Record(RetData &record) override;
    // Puts back the status line that a waiting command's text covered.
    void EndWaiting();

    // The boxes, through the gate.
    void Message(const std::string &text) { gate_.Tell(BoxKind::Plain, text); }
    void Error(const std::string &text) { gate_.Tell(BoxKind::Error, text); }
    void Warning(const std::string &text) { gate_.Tell(BoxKind::Warning, text); }
    // The item chosen; -1 also for a text typed over an editable box that
    // is no longer its item.
    int SelectedItem(Choice choice) const;
    void EnablePayment(bool enabled);
    // Nothing is left to pay or close on the receipt.
    void NothingToSettle();

    void Connect();
    void Disconnect();
    void AnalysisFailedReport();
    // Tells the first failed trace write, once.
    void TellTraceWriteError();
    // The analysis's judgement, with the paid amount as shown.
    void ShowVerdict(const Analysis &analysis, const std::string &shownPaid);
    void Offer(const Verdict &verdict);
    void RefreshOrThrow();
    void RefreshFailedReport();
    // The amounts a refresh read: the unpaid amount, offered to pay.
    void ShowRefreshed(const Amounts &amounts);
    void ShowRefreshedAfterPayment(const Refreshed &after);
    // The payment the closing page asks for; none when the amount is
    // refused (told).
    std::optional<PaymentOrder> OrderFromPage(bool thenClose);
    // Shows what the payment came to, but for a close sent after it; true
    // when it went through.
    bool Settled(const Settlement &settled);
    void NotSentReport(const PaymentResult &payment);
    // Ends every press of a payment button.
    void AfterPayment();
    // A close's outcome; `afterPayment` with the cash change that payment gave.
    void ShowClose(const ChangeResult &close, bool afterPayment, std::optional<std::int64_t> changeDue);
    // An outcome as described for every face: its box, then `status` on the page.
    void Show(const Told &told, Text status);
    // Runs an action; a text that does not convert ends it in the error box.
    // Anything else is the window's, at its event boundary (GuardEvent).
    template <typename Action>
    void Guarded(Action &&action);

    View &view_;
    WindowSystem &system_;
    ResultCallback callback_;
    Gate gate_;
    TraceFile trace_;
    Journal journal_;
    std::string journalProblem_;  // why it did not open
    Exchange exchange_;
    std::int32_t portHandle_ = 0;
    bool connected_ = false;
    bool stopping_ = false;
    std::string tracePath_;
    bool traceErrorTold_ = false;
    std::vector<PortEntry> ports_;
    // The status line a waiting command's text covers, and what it said.
    std::optional<Text> waitingOn_;
    std::string coveredText_;
    // The waiting line of the payment about to go out.
    std::string paymentWaiting_;
    // The status line that tells an outcome nobody knows, until a whole read.
    std::optional<Text> inDoubt_;
};

}  // namespace talonar::core
