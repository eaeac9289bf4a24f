#include "window_icon.h"

#include <QImage>
#include <QPixmap>

#include <windows.h>

namespace session {

// The icon the program's resources carry; a Windows desktop has no theme to
// look the name up in.
QIcon programIcon(const QString&) {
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
}

}  // namespace session
