// The "BUTTON" class: radio buttons (BS_RADIOBUTTON), the non-automatic kind
// that never moves its own check mark. The program checks and unchecks them
// with BM_SETCHECK and learns of a push from WM_COMMAND.
//
// The Qt side only shows the button: mouse and keys become the messages
// Windows sends a button (WM_LBUTTONDOWN, WM_KEYDOWN, ...), posted to its
// window, and the button's own window procedure turns them into pushes, so a
// program that sends those messages itself sees the same button.
#include "user32/user32_private.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>

namespace {

const DWORD ButtonTypeMask = 0x0000000F;

// The frame (WS_DLGFRAME) with the radio button inside it. The radio button
// is only the face: Qt never toggles it, and it takes neither input nor focus.
class ButtonWidget : public QFrame {
public:
    ButtonWidget(Window *w, QWidget *parent) : QFrame(parent), hwnd(w->handle)
    {
        if (w->style & WS_DLGFRAME)
            setFrameStyle(QFrame::WinPanel | QFrame::Raised);
        // A child widget is transparent by default: the parent's scene would show through.
        setAutoFillBackground(true);
        // Windows gives a control the focus when it is clicked or asked (SetFocus), never on Tab.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_InputMethodEnabled, false);
        // Windows tells a window of the pointer moving over it, button or not.
        setMouseTracking(true);
        face = new QRadioButton(this);
        face->setAutoExclusive(false); // siblings stay as the program set them
        face->setFocusPolicy(Qt::NoFocus);
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(2, 0, 0, 0);
        layout->addWidget(face);
    }

    HWND hwnd;
    QRadioButton *face;
    bool checked = false;
    bool mousePushed = false; // the left button went down on it and is still down
    bool spacePushed = false; // the space bar went down while it had the focus

    void ShowPushed(bool down) { face->setDown(down); }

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
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            if (w)
                TranslateMouseEvent(w, static_cast<QMouseEvent *>(event));
            return true;
        default:
            return QFrame::event(event);
        }
    }
};

ButtonWidget *ButtonOf(HWND hwnd)
{
    Window *w = LookupWindow(hwnd);
    return w ? dynamic_cast<ButtonWidget *>(w->widget) : nullptr;
}

QWidget *CreateButtonWidget(Window *w, QWidget *parent)
{
    return new ButtonWidget(w, parent);
}

// WM_COMMAND to the parent: the control id and the code in wParam, the
// button's window in lParam.
void NotifyParent(HWND hwnd, WORD code)
{
    Window *w = LookupWindow(hwnd);
    if (!w || !w->parent)
        return;
    SendMessageA(w->parent->handle, WM_COMMAND, MAKEWPARAM((WORD)w->id, code), (LPARAM)hwnd);
}

bool Inside(HWND hwnd, LPARAM lParam)
{
    RECT client;
    GetClientRect(hwnd, &client);
    int x = (short)LOWORD(lParam);
    int y = (short)HIWORD(lParam);
    return x >= client.left && x < client.right && y >= client.top && y < client.bottom;
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    ButtonWidget *b = ButtonOf(hwnd);
    if (!b)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE: {
        // Only radio buttons are offered; creating any other kind fails.
        auto *cs = (const CREATESTRUCTA *)lParam;
        if (!cs || ((DWORD)cs->style & ButtonTypeMask) != (DWORD)BS_RADIOBUTTON)
            return FALSE;
        // The label as given, blanks and all.
        b->face->setText(QString::fromLocal8Bit(cs->lpszName ? cs->lpszName : ""));
        return TRUE;
    }
    case BM_GETCHECK:
        return b->checked ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        b->checked = wParam == BST_CHECKED;
        b->face->setChecked(b->checked);
        return 0;
    case BM_GETSTATE:
        return (b->checked ? BST_CHECKED : 0) | (b->face->isDown() ? BST_PUSHED : 0)
               | (GetFocus() == hwnd ? BST_FOCUS : 0);
    case WM_LBUTTONDOWN:
        // A click takes the focus; keys then go to the button until the
        // program gives the focus elsewhere.
        SetFocus(hwnd);
        if ((b = ButtonOf(hwnd))) {
            b->mousePushed = true;
            b->ShowPushed(true);
        }
        return 0;
    case WM_LBUTTONDBLCLK:
        // A radio button tells the second click of a double-click apart;
        // it is no push, so its release sends nothing either, and the focus
        // stays where the first click's BN_CLICKED had the program put it.
        NotifyParent(hwnd, BN_DOUBLECLICKED);
        return 0;
    case WM_MOUSEMOVE:
        // Dragged off while down, the button comes up, and goes down again on return.
        if (b->mousePushed)
            b->ShowPushed(Inside(hwnd, lParam));
        return 0;
    case WM_LBUTTONUP:
        if (!b->mousePushed)
            return 0;
        b->mousePushed = false;
        b->ShowPushed(b->spacePushed);
        // Released outside, the push is abandoned.
        if (Inside(hwnd, lParam))
            NotifyParent(hwnd, BN_CLICKED);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) {
            b->spacePushed = true;
            b->ShowPushed(true);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && b->spacePushed) {
            b->spacePushed = false;
            b->ShowPushed(b->mousePushed);
            NotifyParent(hwnd, BN_CLICKED);
        }
        return 0;
    case WM_KILLFOCUS:
        // Losing the focus ends any push in progress without a notification.
        b->mousePushed = false;
        b->spacePushed = false;
        b->ShowPushed(false);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

void RegisterButtonClass()
{
    WindowClass c;
    c.name = "BUTTON";
    c.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    c.proc = ButtonProc;
    c.createWidget = CreateButtonWidget;
    RegisterSystemClass(c);
}
