/*
 * Maps the DatabaseEngine text to an engine kind, ignoring surrounding spaces and letter case,
 * e.g. " ODBC " gives Odbc; the error quotes the text as given.
 */
#include "webapp/database_settings.h"

#include "webapp/database_error.h"

namespace rxwi {

DatabaseSettings::EngineKind ParseDatabaseEngine(const QString& text) {
    const QString engine = text.trimmed().toLower();
    if (engine.isEmpty() || engine == QStringLiteral("auto")) {
        return DatabaseSettings::EngineKind::Auto;
    }
    if (engine == QStringLiteral("odbc")) {
        return DatabaseSettings::EngineKind::Odbc;
    }
    throw DatabaseError(
        ("Unknown DatabaseEngine \"" + text + "\"; use \"auto\" or \"odbc\"").toStdString());
}

}  // namespace rxwi
