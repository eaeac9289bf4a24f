// The Windows folder as make windows puts it together, run from inside it
// under Wine (tests/windows/run-wine-tests.sh): Qt finds, through the
// folder's qt.conf, the Windows platform plugin and style the console
// draws with, and the German translation of Qt's own texts.

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QStyleFactory>
#include <QTest>
#include <QTranslator>

class TestWindowsFolder : public QObject {
    Q_OBJECT

  private slots:
    void pathsAreInTheFolder_data() {
        QTest::addColumn<int>("path");
        QTest::addColumn<QString>("file");
        QTest::newRow("platform plugin")
            << int(QLibraryInfo::PluginsPath) << QStringLiteral("platforms/qwindows.dll");
        QTest::newRow("style") << int(QLibraryInfo::PluginsPath)
                               << QStringLiteral("styles/qwindowsvistastyle.dll");
        QTest::newRow("German translation")
            << int(QLibraryInfo::TranslationsPath) << QStringLiteral("qtbase_de.qm");
    }
    void pathsAreInTheFolder() {
        QFETCH(int, path);
        QFETCH(QString, file);
        const QString dir = QLibraryInfo::path(static_cast<QLibraryInfo::LibraryPath>(path));
        // Below the folder the programs are in, not where Qt was built.
        QVERIFY2(QDir::cleanPath(dir).startsWith(QCoreApplication::applicationDirPath()),
                 qPrintable(dir));
        QVERIFY2(QFile::exists(dir + QLatin1Char('/') + file), qPrintable(dir + '/' + file));
    }

    void theWindowsPlatformIsInUse() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("windows"));
        QVERIFY2(QStyleFactory::keys().contains(QStringLiteral("windowsvista")),
                 qPrintable(QStyleFactory::keys().join(' ')));
    }

    void qtSpeaksGerman() {
        QTranslator translator;
        QVERIFY(translator.load(QLocale(QLocale::German), QStringLiteral("qtbase"),
                                QStringLiteral("_"),
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        QCOMPARE(translator.translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    }
};

QTEST_MAIN(TestWindowsFolder)
#include "test_windows_folder.moc"
