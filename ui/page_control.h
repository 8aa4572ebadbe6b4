// A tabbed area whose change signal means "the operator picked another tab"
// (mouse, Ctrl+Tab, Ctrl+Shift+Tab). Showing or hiding tabs and choosing the
// page from code raise nothing.
#pragma once

#include <QTabWidget>

namespace talonar::ui {

class PageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit PageControl(QWidget *parent = nullptr);

    // Hiding the tab of the page on show brings up the page whose tab takes
    // its place, or the last remaining one.
    void setPageTabVisible(QWidget *page, bool visible);
    void setActivePage(QWidget *page);
    QWidget *activePage() const { return currentWidget(); }

signals:
    void operatorChange();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onCurrentChanged();
    int codeChanges_ = 0;
};

}  // namespace talonar::ui
