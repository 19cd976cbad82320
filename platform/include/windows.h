/*
 * Velorin's own declarations of the Win32 subset the program uses, written from
 * the public API documentation. Only what the program calls is declared here;
 * sizes and values are the documented ones so that the same program source
 * builds unchanged against the real headers on Windows.
 */
#ifndef VELORIN_PLATFORM_WINDOWS_H
#define VELORIN_PLATFORM_WINDOWS_H

#include <stddef.h>
#include <stdint.h>

#define WINAPI
#define CALLBACK
#define APIENTRY
#define CONST const

/* ---- Basic types: fixed sizes as documented (DWORD and LONG are 32 bits on every system). */
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
/* Fixed-width types are needed because unsigned long is 64 bits on 64-bit Linux, which would
   change structure layouts and where arithmetic wraps. */
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef unsigned int UINT;
/* Plain char may be signed, so a byte such as 0xE9 can be negative. Convert it to unsigned before
   using it as a table index, as TextOutA does. */
typedef char CHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
/* The _PTR types are as wide as a pointer, and WPARAM, LPARAM and LRESULT build on them, so a
   message can carry an address without losing its upper half. */
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef DWORD COLORREF;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef DWORD *LPDWORD;
typedef INT *LPINT;

#define TRUE 1
#define FALSE 0

/* Handles are distinct pointer types, as in the documented STRICT mode. */
typedef void *HANDLE;
/* VELORIN_HANDLE(HWND) expands to a typedef of struct HWND__ * as HWND. The struct stays
   incomplete, so handles cannot be dereferenced or mixed with one another, yet each still converts
   to void * implicitly. */
#define VELORIN_HANDLE(name) typedef struct name##__ *name
VELORIN_HANDLE(HWND);
VELORIN_HANDLE(HINSTANCE);
VELORIN_HANDLE(HICON);
VELORIN_HANDLE(HMENU);
VELORIN_HANDLE(HDC);
VELORIN_HANDLE(HPEN);
VELORIN_HANDLE(HBRUSH);
VELORIN_HANDLE(HFONT);
VELORIN_HANDLE(HBITMAP);
#undef VELORIN_HANDLE
/* This is the same type as HICON, so the compiler does not notice a cursor passed as an icon. */
typedef HICON HCURSOR;
/* Being void *, it accepts a pen, brush, font or bitmap without a cast. In C++ the way back, as
   with SelectObject's result, needs one. */
typedef void *HGDIOBJ;
typedef HINSTANCE HMODULE;

/* All bits are set, so this is not null: a failed CreateFileA has to be tested against this value,
   not with a plain null check. */
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

/* ---- Helper macros */
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
/* The shift comes before the mask, so 0x00120034 gives 0x0012 and anything above bit 31 is
   dropped. The result is unsigned; a signed coordinate needs a further cast to short. */
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
/* The high half becomes a DWORD before the shift, since shifting a promoted WORD of 0x8000 or more
   would overflow int. MAKELONG(0x0034, 0x0012) is 0x00120034. */
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
/* The DWORD cast stops sign extension when LPARAM is 64 bits: MAKELPARAM(0, 0x8000) is 0x80000000,
   not 0xFFFFFFFF80000000. */
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
/* Red is in the low byte: RGB(1, 2, 3) is 0x00030201. Qt's QRgb has blue there, so colours must
   pass through ColorFromRef. Each component is cut to a byte, so 256 becomes 0. */
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))
/* The result is a number below 0x10000 dressed as a pointer. It must not be read as a string. */
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))

/* ---- Structures */
typedef struct tagPOINT { LONG x; LONG y; } POINT, *LPPOINT;
/* right and bottom lie just outside the rectangle, so the width is right - left: left 10 and right
   30 cover 20 pixels, 10 to 29. */
typedef struct tagRECT { LONG left; LONG top; LONG right; LONG bottom; } RECT, *LPRECT;
typedef const RECT *LPCRECT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

typedef LRESULT (CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA;

/* The sizes and positions run cy, cx, y, x, the reverse of CreateWindowExA's parameters, so a
   positional initializer must follow this order. */
typedef struct tagCREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTA;

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;

/* Join the halves by shifting the high one as a ULONGLONG. Casting the address to a 64-bit pointer
   may misalign it, as the structure only needs 4-byte alignment. */
typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *LPFILETIME;

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

/* The structure is left incomplete, so a program built on this header can pass a null pointer but
   cannot create an OVERLAPPED. */
typedef struct _OVERLAPPED *LPOVERLAPPED;

/* ---- Window messages */
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_CAPTURECHANGED 0x0215
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
/* Messages private to a window class start here; lower numbers belong to the system and its
   controls. */
#define WM_USER 0x0400

/* WM_ACTIVATE low word */
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

/* Buttons: styles, check states and notification codes (high word of WM_COMMAND's wParam) */
#define BS_RADIOBUTTON 0x00000004L
#define BST_UNCHECKED 0x0000
/* BM_GETSTATE combines these bits: a checked button with the focus reports 0x0009. Test with a
   mask, not with equality. */
#define BST_CHECKED 0x0001
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008
#define BN_CLICKED 0
#define BN_DOUBLECLICKED 5

/* WM_SIZE wParam */
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

/* WM_SYSCOMMAND */
#define SC_CLOSE 0xF060
/* The low four bits of WM_SYSCOMMAND's wParam are used by the system, so mask it with 0xFFF0
   before comparing it with an SC_ value. */
#define SC_KEYMENU 0xF100

/* Hit-test codes of non-client mouse messages */
#define HTCAPTION 2

/* Mouse key states in wParam */
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

/* Virtual keys */
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_F4 0x73
#define VK_F10 0x79
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28

/* ---- Menus */
#define MF_STRING 0x00000000L
/* MF_STRING, MF_BYCOMMAND and MF_UNCHECKED are all zero and cannot be detected with a bit test;
   they hold when the opposing flag is absent. */
#define MF_BYCOMMAND 0x00000000L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_POPUP 0x00000010L
#define MF_BYPOSITION 0x00000400L

/* ---- List boxes */
#define LB_ADDSTRING 0x0180
#define LB_SETCURSEL 0x0186
#define LB_GETCURSEL 0x0188
#define LB_GETCOUNT 0x018B
#define LB_ERR (-1)

/* ---- Window data (Get/SetWindowLongPtrA) */
#define GWLP_WNDPROC (-4)
/* System values have negative indexes; zero and above address the extra bytes reserved through
   cbWndExtra. */
#define GWLP_ID (-12)
#define GWLP_USERDATA (-21)

/* ---- Window classes and styles */
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008

#define WS_OVERLAPPED 0x00000000L
/* This sets the top bit, so the style is positive in a DWORD but negative in the LONG field of
   CREATESTRUCTA. Test it with a mask rather than by sign or size. */
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_MAXIMIZE 0x01000000L
/* This is WS_BORDER and WS_DLGFRAME together, so a nonzero mask result does not prove a caption;
   compare the masked value with WS_CAPTION itself. */
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

#define CW_USEDEFAULT ((int)0x80000000)

/* ShowWindow commands */
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
/* Some commands share a value, here 1 and below 3, so a switch cannot have a case for both names. */
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

/* Resources */
#define IDC_ARROW MAKEINTRESOURCEA(32512)
/* The number is the same as IDC_ARROW's; only the choice of LoadIconA or LoadCursorA tells the two
   apart. */
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)

/* System metrics */
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CYMENU 15

/* Message boxes */
#define MB_OK 0x00000000L
#define MB_ICONERROR 0x00000010L
#define IDOK 1

/* ---- GDI */
#define WHITE_BRUSH 0
/* These numbers index the 20-entry table in StockObject, so they must stay distinct and below 20. */
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
/* The other stock font indexes that StockObject accepts return this same object. */
#define SYSTEM_FONT 13

#define PS_SOLID 0

/* Neither mode is 0, which leaves 0 free as SetBkMode's failure result. */
#define TRANSPARENT 1
#define OPAQUE 2

#define SRCCOPY ((DWORD)0x00CC0020)

#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700

#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2

#define OUT_DEFAULT_PRECIS 0
#define OUT_STROKE_PRECIS 3
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_STROKE_PRECIS 2
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
/* Pitch takes the low bits and family the high half of the byte, so the two are combined with OR:
   VARIABLE_PITCH | FF_SWISS is 0x22. */
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20

/* RGB() leaves the top byte zero, so no colour it makes equals this. SetTextColor and SetBkColor
   return it when the DC is not found. */
#define CLR_INVALID ((COLORREF)0xFFFFFFFF)
#define HGDI_ERROR ((HGDIOBJ)(LONG_PTR)-1)

/* ---- Files */
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define CREATE_NEW 1
/* The dispositions are alternatives, not flags. This one empties an existing file, whereas
   OPEN_ALWAYS keeps its contents. */
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

/* ---- Errors (GetLastError) */
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
/* DeleteObject sets this for a handle that is not a live object, and ERROR_INVALID_PARAMETER for
   one still selected into a DC. */
#define ERROR_INVALID_HANDLE 6
#define ERROR_SHARING_VIOLATION 32
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_ALREADY_EXISTS 183
#define ERROR_CLASS_ALREADY_EXISTS 1410
#define ERROR_CANNOT_FIND_WND_CLASS 1407

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Entry point, supplied by the program */
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nShowCmd);

/* ---- user32: windows and classes */
WORD WINAPI RegisterClassA(const WNDCLASSA *lpWndClass);
/* The window procedure already receives WM_NCCREATE and WM_CREATE during this call, before the
   caller has the handle. State it needs by then should travel through lpParam. */
HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X,
                            int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam);
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
BOOL WINAPI UpdateWindow(HWND hWnd);
BOOL WINAPI DestroyWindow(HWND hWnd);
BOOL WINAPI IsWindow(HWND hWnd);
LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
HWND WINAPI SetFocus(HWND hWnd);
HWND WINAPI GetFocus(void);
int WINAPI GetSystemMetrics(int nIndex);
HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex);
LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

/* ---- user32: menus */
HMENU WINAPI CreateMenu(void);
HMENU WINAPI CreatePopupMenu(void);
BOOL WINAPI AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
BOOL WINAPI ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
BOOL WINAPI SetMenu(HWND hWnd, HMENU hMenu);
HMENU WINAPI GetMenu(HWND hWnd);
BOOL WINAPI DrawMenuBar(HWND hWnd);

/* ---- user32: messages */
BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
BOOL WINAPI TranslateMessage(const MSG *lpMsg);
LRESULT WINAPI DispatchMessageA(const MSG *lpMsg);
BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
/* This returns only after the message is handled, so lParam may point to a local variable. With
   PostMessageA that variable could be gone by the time the message is read. */
LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int nExitCode);

/* ---- user32: painting */
BOOL WINAPI InvalidateRect(HWND hWnd, const RECT *lpRect, BOOL bErase);
HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT *lpPaint);
HDC WINAPI GetDC(HWND hWnd);
int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
int WINAPI FillRect(HDC hDC, const RECT *lprc, HBRUSH hbr);

/* ---- gdi32 */
HDC WINAPI CreateCompatibleDC(HDC hdc);
/* The size is in logical pixels and is scaled by the DC's ratio: 10 at a ratio of 1.25 gives 12
   device pixels. Zero yields one pixel; a negative size fails. */
HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy);
BOOL WINAPI DeleteDC(HDC hdc);
/* Keep the returned object and select it back before deleting the new one, because DeleteObject
   refuses an object that is still selected. */
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
BOOL WINAPI DeleteObject(HGDIOBJ ho);
HGDIOBJ WINAPI GetStockObject(int i);
/* A width below 1 is raised to 1, so a width of 0 still draws a line. */
HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
HBRUSH WINAPI CreateSolidBrush(COLORREF color);
HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                         DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                         DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCSTR pszFaceName);
COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
int WINAPI SetBkMode(HDC hdc, int mode);
/* c counts bytes, so the string needs no terminator. A count of 0 succeeds without drawing; a
   negative count, or a null string with a positive one, fails. */
BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c);
/* iLast is included, so the buffer needs iLast - iFirst + 1 entries: codes 32 to 126 take 95. */
BOOL WINAPI GetCharWidth32A(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer);
int WINAPI AddFontResourceA(LPCSTR lpFileName);
BOOL WINAPI RemoveFontResourceA(LPCSTR lpFileName);
BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL WINAPI LineTo(HDC hdc, int x, int y);
BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);

/* ---- kernel32 */
HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
/* Reaching the end of the file is a success with zero bytes read, so a read loop must check the
   count as well as the result. */
BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped);
BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                      LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
BOOL WINAPI CloseHandle(HANDLE hObject);
/* Read this straight after a failure. A successful call need not clear the old code; DeleteObject,
   for one, leaves it untouched on success. */
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD dwErrCode);
void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME *lpSystemTime, LPFILETIME lpFileTime);

#ifdef __cplusplus
}
#endif

#endif /* VELORIN_PLATFORM_WINDOWS_H */
