#pragma once
// The Qt widgets under the framework's windows. Private to the window half.

#include "platform/Frame.h"
#include "platform/View.h"

#include <QImage>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QWidget>

inline QWidget* WidgetOf(const CWnd* pWnd)
{
    return pWnd ? reinterpret_cast<QWidget*>(pWnd->m_hWnd) : nullptr;
}

inline HWND HandleOf(QWidget* widget)
{
    return reinterpret_cast<HWND>(widget);
}

// The area a window's client rectangle covers: a child frame's content, a main window's
// central widget, a scroll area's viewport.
QWidget* ClientWidgetOf(QWidget* widget);

// Closing by the user goes to the frame's OnClose, which decides.
class MainFrameWidget : public QMainWindow {
protected:
    void closeEvent(QCloseEvent* event) override;
};

class ChildFrameWidget : public QMdiSubWindow {
protected:
    void closeEvent(QCloseEvent* event) override;
};

// A view's widget keeps its client-area pixels; a paint calls OnDraw, then shows them.
class ViewWidget : public QWidget {
public:
    explicit ViewWidget(QWidget* parent);

    QImage m_pixels;   // RGB32, the widget's size

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
