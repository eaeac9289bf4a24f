#include "german.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace session {

bool installGermanTexts() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return false;
    }
    // Owned by the application, so that it goes with it; a second call for
    // the same application finds the first one and installs nothing twice.
    if (app->findChild<QTranslator*>(QStringLiteral("qx736-german"), Qt::FindDirectChildrenOnly) !=
        nullptr) {
        return true;
    }
    auto* translator = new QTranslator(app);
    translator->setObjectName(QStringLiteral("qx736-german"));
    if (!translator->load(QStringLiteral("qtbase_de"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

}  // namespace session
