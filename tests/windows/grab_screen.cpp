// The X screen as a picture, for a look at a window another program shows
// (the Windows console under Wine on Xvfb):
//
//   grab_screen OUT.png
//
// Exit status 0 when the picture was written and shows something: a screen
// of one colour alone means the window drew nothing, 1 then, 2 on bad usage.

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: grab_screen OUT.png\n");
        return 2;
    }
    const QImage picture = app.primaryScreen()->grabWindow(0).toImage();
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "grab_screen: %s not written\n", argv[1]);
        return 1;
    }
    const QRgb first = picture.pixel(0, 0);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != first) {
                return 0;
            }
        }
    }
    std::fprintf(stderr, "grab_screen: the screen shows one colour alone\n");
    return 1;
}
