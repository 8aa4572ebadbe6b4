// The receipt recovery window: the Qt face of the recovery workflow. It
// shows what the workflow tells it and hands each event to it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QWidget>

class QCloseEvent;

#include "core/view.h"
#include "core/workflow.h"
#include "link/link.h"
#include "ui/busy_cursor.h"

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget, private talonar::core::View {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;
    // Starts the protocol trace that TALONAR_TRACE names, once the loop runs.
    void StartTrace();
    // The workflow behind the window (tests shorten its port's wait).
    talonar::core::Workflow &Flow() { return workflow_; }

private:
    std::unique_ptr<Ui::TForm1> ui;
    std::optional<talonar::ui::BusyCursor> busy_;
    talonar::core::Workflow workflow_;

public:
    // Copy of the last result record the link delivered.
    RetData LastResult{};
    // Results reported as errors since the last command started, or since
    // the press of a button that cancels or pays.
    std::int32_t ErrorCount = 0;
    // What OpenPort returned at the last connect attempt.
    std::int32_t PortHandle = 0;

public slots:
    // Refreshes the unpaid amount; a change of tab calls it.
    void Recalculate();
    // Analyses the open receipt.
    void Button3Click(QObject *Sender);
    // Connects or disconnects the port.
    void Button2Click(QObject *Sender);
    // Closes the window, which ends the program.
    void Button1Click(QObject *Sender);
    // First activation: the start-up choices.
    void FormActivate(QObject *Sender);
    // Cancels the open receipt.
    void Button4Click(QObject *Sender);
    // The operator picked another tab.
    void PageControl1Change(QObject *Sender);
    // Pays.
    void Button5Click(QObject *Sender);
    // Pays and closes the receipt.
    void Button6Click(QObject *Sender);
    // Closes the receipt.
    void Button7Click(QObject *Sender);

    // Result callback: hands each command's record to the workflow, which
    // keeps it, shows the first error's message and counts it.
    void PrinterResultsx(RetData *result);

public:
    // The system asks the window to go (a signal, the session ending): as a
    // close, but nobody is there to read a box; what would show goes to
    // standard error instead.
    void CloseForTheSystem();

protected:
    // A close while a handler runs waits for it: the command on the line
    // finishes (a payment with its read-back), its outcome is shown, then
    // the window closes.
    void closeEvent(QCloseEvent *event) override;
    // Eats the operator's input to the window while a command waits.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ConnectEvents();
    void FillLists();
    // Runs an operator's event: one at a time, so commands never overlap;
    // a close asked for meanwhile follows once it has ended.
    template <typename Handler>
    void RunHandler(Handler &&handler);

    // The workflow's view.
    int Selected(talonar::core::Choice choice) const override;
    std::string ChoiceText(talonar::core::Choice choice) const override;
    void Select(talonar::core::Choice choice, int item) override;
    void EnableChoice(talonar::core::Choice choice, bool enabled) override;
    std::string TextOf(talonar::core::Text which) const override;
    void SetText(talonar::core::Text which, const std::string &text) override;
    void SetPortState(const std::string &text, talonar::core::Rgb colour) override;
    void SetTicked(talonar::core::Indicator indicator, bool ticked) override;
    bool Ticked(talonar::core::Indicator indicator) const override;
    void EnableCancelButton(bool enabled) override;
    void ShowPages(bool shown) override;
    void ShowTab(talonar::core::Page page, bool shown) override;
    void SelectPage(talonar::core::Page page) override;
    talonar::core::Page ActivePage() const override;
    void ShowMessage(const std::string &text) override;
    void ShowError(const std::string &text) override;
    void ShowWarning(const std::string &text) override;
    void EnablePayment(bool enabled) override;
    void Focus(talonar::core::Text which) override;
    void SetBusy(bool busy) override;
    void AwaitCommand(const std::atomic<bool> &finished) override;
    void WakeAwait() override;

    bool handling_ = false;
    bool awaiting_ = false;
    bool closeRequested_ = false;
    bool terminating_ = false;  // CloseForTheSystem: no boxes
    // Shows `text` in a box, or on standard error once the system closes the window.
    template <typename ShowBox>
    void Tell(const std::string &text, ShowBox &&show);
};

// The window; set while it exists.
extern TForm1 *Form1;
// 1 while no port is connected; follows the workflow after each connect or
// disconnect.
extern std::uint8_t PortClosed;
