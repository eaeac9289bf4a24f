#pragma once

// What qx736-cli report tells on standard error; the page's own words are
// the viewer's (view/texts.h), which draws it.

#include <QString>

namespace messages::report {

QString written(const QString& pdf);            // the line on success
QString ontoDataFile(const QString& fileName);  // the report would replace it
QString viewerMissing();                        // qx736-view is not installed
QString viewerFailed(const QString& program, const QString& reason);

}  // namespace messages::report
