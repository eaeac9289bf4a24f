#include "window_icon.h"

#ifdef Q_OS_WIN
#include <QImage>
#include <QPixmap>

#include <windows.h>
#endif

namespace session {

QIcon programIcon(const QString& themeName) {
#ifdef Q_OS_WIN
    Q_UNUSED(themeName);
    // Each size as drawn for it, not one scaled: the small ones are the
    // ones a title bar shows, and a scaled-down large one blurs there.
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 256}) {
        const auto handle = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"IDI_ICON1",
                                                          IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        if (handle != nullptr) {
            const QImage image = QImage::fromHICON(handle);
            DestroyIcon(handle);
            if (!image.isNull()) {
                icon.addPixmap(QPixmap::fromImage(image));
            }
        }
    }
    return icon;
#else
    return QIcon::fromTheme(themeName);
#endif
}

}  // namespace session
