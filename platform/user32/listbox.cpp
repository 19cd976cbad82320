// The "LISTBOX" class: a QListWidget whose input goes through the window's
// procedure as messages, so that a subclass procedure sees WM_LBUTTONUP,
// WM_KEYUP and the rest as on Windows, and the list box's own procedure moves
// the selection. Unsorted, single selection, no notifications: the list box
// styles beyond that are not offered. A top-level list (WS_POPUP with a
// caption) is an owned tool window with its own caption and close box; on
// Wayland, a pop-up anchored to its owner.
#include "user32/user32_private.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

// A list box the program gives no font draws in the system font, whose
// character cell (16 pixels at 96 dots per inch) is the height of its items:
// as many rows show as on Windows for the same size, so Page Down and Page Up
// move as far. A font of the desktop that needs more keeps its own height.
const int SystemFontCellHeight = 16;

class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (option.fontMetrics.height() <= SystemFontCellHeight)
            size.setHeight(SystemFontCellHeight);
        return size;
    }
};

class ListBoxWidget : public QListWidget {
public:
    ListBoxWidget(Window *w, QWidget *parent) : QListWidget(parent), hwnd(w->handle)
    {
        // Without a frame, client coordinates are the viewport's.
        setFrameShape(QFrame::NoFrame);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setUniformItemSizes(true);
        setVerticalScrollBarPolicy((w->style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy((w->style & WS_CHILD) ? Qt::ClickFocus : Qt::StrongFocus);
        setAttribute(Qt::WA_InputMethodEnabled, false);
        setItemDelegate(new RowDelegate(this));
        viewport()->installEventFilter(this);
    }
    HWND hwnd;
    bool tracking = false; // the button went down on the list: drags select

protected:
    bool event(QEvent *event) override
    {
        Window *w = LookupWindow(hwnd);
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (w)
                TranslateKeyEvent(w, static_cast<QKeyEvent *>(event));
            return true;
        case QEvent::ShortcutOverride:
            event->accept(); // every key is the list's
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            if (w)
                TranslateMouseEvent(w, static_cast<QMouseEvent *>(event));
            return true;
        default:
            return QListWidget::event(event);
        }
    }

    // The items' area; the scroll bar is a widget of its own, and a click on
    // it never becomes a message of the list.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object == viewport()) {
            switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
                if (Window *w = LookupWindow(hwnd))
                    TranslateMouseEvent(w, static_cast<QMouseEvent *>(event));
                return true;
            default:
                break;
            }
        }
        return QListWidget::eventFilter(object, event);
    }
};

ListBoxWidget *ListOf(HWND hwnd)
{
    Window *w = LookupWindow(hwnd);
    return w ? dynamic_cast<ListBoxWidget *>(w->widget) : nullptr;
}

// A Wayland client cannot place a window of its own on the screen: the
// compositor puts a new toplevel, owned or not, where it likes. A pop-up is
// placed by its owner, so an owned list becomes one there, anchored to the
// owner as a maximised owner would have it on Windows: the screen position
// asked for counts from the owner's outer corner, above its caption.
class OwnedPopupPlacer : public QObject {
public:
    OwnedPopupPlacer(QWidget *frame, HWND owner) : QObject(frame), owner(owner) {}
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // Shown, but not yet made a surface: the position still counts.
        if (event->type() != QEvent::Show)
            return false;
        auto *frame = static_cast<QWidget *>(object);
        Window *o = LookupWindow(owner);
        if (o && o->frame) {
            QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
            QPoint asked = frame->pos() - avail.topLeft() - QPoint(0, GetSystemMetrics(SM_CYCAPTION));
            frame->move(o->frame->geometry().topLeft() + asked);
        }
        frame->removeEventFilter(this);
        deleteLater();
        return false;
    }

private:
    HWND owner;
};

QWidget *CreateListBox(Window *w, QWidget *parent)
{
    if (!w->parent && w->frame && w->owner && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        w->frame->setWindowFlags(Qt::Popup);
        w->frame->installEventFilter(new OwnedPopupPlacer(w->frame, w->owner->handle));
    } else if (!w->parent && w->frame) {
        // An owned tool window stays in front of its owner; caption and close box only.
        Qt::WindowFlags flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (w->style & WS_SYSMENU)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        w->frame->setWindowFlags(flags);
    }
    return new ListBoxWidget(w, parent);
}

int RowsPerPage(ListBoxWidget *list)
{
    int row = list->count() ? list->sizeHintForRow(0) : 0;
    return row > 0 ? qMax(1, list->viewport()->height() / row) : 1;
}

void Select(ListBoxWidget *list, int row)
{
    if (list->count() == 0)
        return;
    row = qBound(0, row, list->count() - 1);
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    list->scrollToItem(list->item(row));
}

// The item under a client point; a point above or below the items while
// dragging reaches the first or the last one, as Windows scrolls to them.
int RowAt(ListBoxWidget *list, int x, int y, bool dragging)
{
    QModelIndex index = list->indexAt(QPoint(qMax(0, x), y));
    if (index.isValid())
        return index.row();
    if (!dragging || list->count() == 0)
        return -1;
    if (y < 0)
        return qMax(0, list->indexAt(QPoint(0, 0)).row() - 1);
    QModelIndex last = list->indexAt(QPoint(0, list->viewport()->height() - 1));
    return last.isValid() ? last.row() + 1 : list->count() - 1;
}

bool MoveByKey(ListBoxWidget *list, WPARAM vk)
{
    int current = list->currentItem() && list->currentItem()->isSelected() ? list->currentRow() : -1;
    int page = RowsPerPage(list);
    switch (vk) {
    case VK_UP: Select(list, current < 0 ? 0 : current - 1); return true;
    case VK_DOWN: Select(list, current + 1); return true;
    case VK_PRIOR: Select(list, current < 0 ? 0 : current - (page - 1)); return true;
    case VK_NEXT: Select(list, current + qMax(1, page - 1)); return true;
    case VK_HOME: Select(list, 0); return true;
    case VK_END: Select(list, list->count() - 1); return true;
    default: return false;
    }
}

LRESULT CALLBACK ListBoxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ListBoxWidget *list = ListOf(hwnd);
    if (!list)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    int x = (short)LOWORD(lParam);
    int y = (short)HIWORD(lParam);
    switch (msg) {
    case LB_ADDSTRING:
        if (!lParam)
            return LB_ERR;
        list->addItem(QString::fromLocal8Bit((const char *)lParam));
        return list->count() - 1;
    case LB_SETCURSEL:
        // -1 removes the selection and still answers LB_ERR, as documented.
        if ((int)wParam < 0 || (int)wParam >= list->count()) {
            list->clearSelection();
            return LB_ERR;
        }
        Select(list, (int)wParam);
        return (LRESULT)wParam;
    case LB_GETCURSEL: {
        QListWidgetItem *item = list->currentItem();
        return item && item->isSelected() ? list->currentRow() : LB_ERR;
    }
    case LB_GETCOUNT:
        return list->count();
    case WM_KEYDOWN:
        MoveByKey(list, wParam);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        list->tracking = true;
        if (list->focusPolicy() != Qt::NoFocus && GetFocus() != hwnd)
            SetFocus(hwnd);
        int row = RowAt(list, x, y, false);
        if (row >= 0)
            Select(list, row);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (list->tracking && (wParam & MK_LBUTTON)) {
            int row = RowAt(list, x, y, true);
            if (row >= 0)
                Select(list, row);
        }
        return 0;
    case WM_LBUTTONUP:
        list->tracking = false;
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace

void RegisterListBoxClass()
{
    WindowClass c;
    c.name = "LISTBOX";
    c.proc = ListBoxWndProc;
    c.createWidget = CreateListBox;
    RegisterSystemClass(c);
}
