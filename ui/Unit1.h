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
#include "busy_cursor.h"

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget, private talonar::core::View, private talonar::core::WindowSystem {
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
    friend void TALONAR_CALL PrinterResultsx(RetData *result);

    void ConnectEvents();
    void FillLists();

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
    void Enable(talonar::core::Button button, bool enabled) override;
    void ShowPages(bool shown) override;
    void ShowTab(talonar::core::Page page, bool shown) override;
    void SelectPage(talonar::core::Page page) override;
    talonar::core::Page ActivePage() const override;
    void Focus(talonar::core::Text which) override;
    void Focus(talonar::core::Button button) override;

    // The toolkit's part of the gate.
    void PumpUntil(const std::atomic<bool> &finished) override;
    void Wake() override;
    void CloseWindow() override;
    void DismissBox() override;
    void ShowBox(talonar::core::BoxKind kind, const std::string &text) override;
    void SetBusy(bool busy) override;
};

// Result callback of every command: hands the record to the window through
// Form1; the workflow keeps it, shows the first error's message and counts it.
void TALONAR_CALL PrinterResultsx(RetData *result);

// The window; set while it exists.
extern TForm1 *Form1;
// 1 while no port is connected; follows the workflow after each connect or
// disconnect.
extern std::uint8_t PortClosed;
