// Messages shared by several parts of the program, in one translatable table.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace rxwi {

// Each text is marked for Qt's translation tools in the context "r_str"; RStr() looks up
// the translation at run time (the text itself when none is installed). Any thread.
inline constexpr char rs001[] = QT_TRANSLATE_NOOP("r_str", "SSL certificate not found.");
inline constexpr char rs002[] = QT_TRANSLATE_NOOP("r_str", "SSL key not found.");
inline constexpr char rs003[] = QT_TRANSLATE_NOOP("r_str", "Server started.");
inline constexpr char rs004[] = QT_TRANSLATE_NOOP("r_str", "Error ");
inline constexpr char rs005[] = QT_TRANSLATE_NOOP("r_str", "Server stopped.");
inline constexpr char rs006[] = QT_TRANSLATE_NOOP("r_str", "Ready to start.");
inline constexpr char rs007[] = QT_TRANSLATE_NOOP("r_str", "Open database ");
inline constexpr char rs008[] = QT_TRANSLATE_NOOP("r_str", "Closing database... ");
inline constexpr char rs009[] = QT_TRANSLATE_NOOP("r_str", "Incorrect login or password.");
inline constexpr char rs010[] = QT_TRANSLATE_NOOP("r_str", "Max sessions reached.");

inline QString RStr(const char* text) {
    return QCoreApplication::translate("r_str", text);
}

}  // namespace rxwi
