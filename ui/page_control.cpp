/*
 * Passes currentChanged on as operatorChange unless code is making the change. The two setters
 * hold a CodeChange around the Qt call, which emits currentChanged before it returns, so
 * onCurrentChanged finds the count above zero.
 */
#include "page_control.h"

#include <QKeyEvent>
#include <QTabBar>

namespace talonar::ui {

namespace {

class CodeChange {
public:
    // A count, not a flag, so an inner change ending does not unmute an outer one.
    explicit CodeChange(int &depth) : depth_(depth) { ++depth_; }
    ~CodeChange() { --depth_; }

private:
    int &depth_;
};

}  // namespace

PageControl::PageControl(QWidget *parent) : QTabWidget(parent) {
    connect(this, &QTabWidget::currentChanged, this, &PageControl::onCurrentChanged);
}

void PageControl::onCurrentChanged() {
    if (codeChanges_ == 0) emit operatorChange();
}

void PageControl::setPageTabVisible(QWidget *page, bool visible) {
    const int index = indexOf(page);
    if (index < 0) return;
    CodeChange guard(codeChanges_);
    setTabVisible(index, visible);
}

void PageControl::setActivePage(QWidget *page) {
    const int index = indexOf(page);
    if (index < 0) return;
    CodeChange guard(codeChanges_);
    setCurrentIndex(index);
}

void PageControl::keyPressEvent(QKeyEvent *event) {
    // Ctrl+Tab and Ctrl+Shift+Tab go round the shown tabs only.
    const bool tabKey = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tabKey && (event->modifiers() & Qt::ControlModifier)) {
        const bool back =
            event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        const int n = count();
        int index = currentIndex();
        for (int step = 0; step < n; ++step) {
            // Adding n - 1 steps back without a negative remainder: with 4 tabs, back from 0 gives
            // (0 + 3) % 4 = 3.
            index = (index + (back ? n - 1 : 1)) % n;
            if (isTabVisible(index) && isTabEnabled(index)) {
                // No CodeChange here: the keys are the operator's, so operatorChange follows.
                if (index != currentIndex()) setCurrentIndex(index);
                break;
            }
        }
        event->accept();
        return;
    }
    QTabWidget::keyPressEvent(event);
}

}  // namespace talonar::ui
