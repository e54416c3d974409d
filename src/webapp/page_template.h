// Filling the placeholders of a stored page template.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace rxwi {

struct TPlaceholder {
    QByteArray Text;      // exact text in the template, letter case included
    QString Replacement;  // inserted as UTF-8, as it is: escape it beforehand where needed
};

// The template with each placeholder, in the given order, replaced at its first occurrence
// only; each replacement works on the result of the one before. A missing placeholder changes
// nothing. Every line break of the result, those inside replacements included, is CR LF, and
// the last line ends with one. Any thread.
QByteArray RenderTemplate(const QByteArray& page, const std::vector<TPlaceholder>& placeholders);

}  // namespace rxwi
