// Icons and cursors.
#include "user32/user32_private.h"

#include <QApplication>
#include <QFile>
#include <QStyle>

#include <map>

static bool IsResourceNumber(LPCSTR name)
{
    return (uintptr_t)name <= 0xFFFF;
}

extern "C" HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName)
{
    if (!qApp)
        return nullptr;
    if (!hInstance && lpIconName == IDI_APPLICATION) {
        // The system's application icon.
        static HICON application = new HICON__{QApplication::style()->standardIcon(QStyle::SP_DesktopIcon)};
        return application;
    }
    // The program's own icons are Qt resources named by their number.
    if (!IsResourceNumber(lpIconName))
        return nullptr; // ERROR_RESOURCE_NAME_NOT_FOUND
    // Loaded once and shared, as Windows shares icons loaded from resources.
    static auto *loaded = new std::map<uintptr_t, HICON>;
    uintptr_t id = (uintptr_t)lpIconName;
    if (auto it = loaded->find(id); it != loaded->end())
        return it->second;
    QString path = QString(":/velorin/icon%1.png").arg(id);
    if (!QFile::exists(path))
        return nullptr; // ERROR_RESOURCE_TYPE_NOT_FOUND
    QIcon icon(path);
    if (icon.isNull())
        return nullptr;
    HICON handle = new HICON__{icon};
    (*loaded)[id] = handle;
    return handle;
}

extern "C" HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName)
{
    // Only the system's arrow is offered; the program has no cursors of its own.
    if (hInstance || lpCursorName != IDC_ARROW)
        return nullptr;
    static HICON__ arrow{QIcon(), true, Qt::ArrowCursor};
    return &arrow;
}
