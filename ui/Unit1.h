// The receipt recovery window: port connection, analysis of the open
// receipt, cancellation, payment and closing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QWidget>

#include "link/link.h"

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    RetData LastResult{};
    std::int32_t ErrorCount = 0;
    std::int32_t PortHandle = 0;

public slots:
    void Recalculate();
    void Button3Click(QObject *Sender);
    void Button2Click(QObject *Sender);
    void Button1Click(QObject *Sender);
    void FormActivate(QObject *Sender);
    void Button4Click(QObject *Sender);
    void PageControl1Change(QObject *Sender);
    void Button5Click(QObject *Sender);
    void Button6Click(QObject *Sender);
    void Button7Click(QObject *Sender);

private:
    void ConnectEvents();
    // Resets ErrorCount, runs one link command and says whether it failed.
    bool CommandFailed(const std::function<std::int32_t()> &command);
    void AnalysisFailed();
    char PaymentLetter() const;
    double AmountToPay() const;
    // Sends the payment of Edit7; on failure tells the operator.
    bool PaymentFailed();
    // Closes the fiscal receipt and reports the outcome.
    void CloseReceipt();

    std::unique_ptr<Ui::TForm1> ui;
};

extern TForm1 *Form1;
// 1 while no port is connected.
extern std::uint8_t PortClosed;

void PrinterResultsx(RetData *result);
