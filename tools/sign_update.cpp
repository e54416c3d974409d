// rxwi_sign_update: signs an update document for the update service.
//
//   rxwi_sign_update <ini-file> <key-file | env:NAME> [-o <output-file>]
//
// The project key is read from a file (its line end removed) or from the environment
// variable NAME, never from the command line, where other users could see it. The signed
// document goes to standard output, or to the output file, which appears only when complete.
#include "about/update_document.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <optional>

namespace {

constexpr char kUsage[] =
    "usage: rxwi_sign_update <ini-file> <key-file | env:NAME> [-o <output-file>]\n";

int Fail(const QString& message) {
    std::fprintf(stderr, "rxwi_sign_update: %s\n", message.toLocal8Bit().constData());
    return 1;
}

std::optional<QByteArray> ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

QByteArray WithoutLineEnd(QByteArray key) {
    while (key.endsWith('\n') || key.endsWith('\r')) {
        key.chop(1);
    }
    return key;
}

// The key named by source; an empty key when there is none. error says why.
QByteArray ReadKey(const QString& source, QString& error) {
    if (source.startsWith(QStringLiteral("env:"))) {
        const QByteArray name = source.mid(4).toLocal8Bit();
        const QByteArray key = qgetenv(name.constData());
        error = key.isEmpty() ? "environment variable " + source.mid(4) + " is empty or unset"
                              : QString();
        return key;
    }
    const std::optional<QByteArray> content = ReadFile(source);
    if (!content) {
        error = "cannot read key file " + source;
        return QByteArray();
    }
    const QByteArray key = WithoutLineEnd(*content);
    error = key.isEmpty() ? "key file " + source + " is empty" : QString();
    return key;
}

bool WriteOutput(const QString& path, const QByteArray& document) {
    if (path.isEmpty()) {
        return std::fwrite(document.constData(), 1, static_cast<size_t>(document.size()), stdout) ==
                   static_cast<size_t>(document.size()) &&
               std::fflush(stdout) == 0;
    }
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(document) == document.size() &&
           file.commit();
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool withOutput = argc == 5 && QByteArray(argv[3]) == "-o";
    if (argc != 3 && !withOutput) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString iniPath = QString::fromLocal8Bit(argv[1]);
    const std::optional<QByteArray> ini = ReadFile(iniPath);
    if (!ini) {
        return Fail("cannot read " + iniPath);
    }
    QString error;
    const QByteArray key = ReadKey(QString::fromLocal8Bit(argv[2]), error);
    if (!error.isEmpty()) {
        return Fail(error);
    }
    const QString output = withOutput ? QString::fromLocal8Bit(argv[4]) : QString();
    if (!WriteOutput(output, rxwi::SignUpdateDocument(*ini, key))) {
        return Fail("cannot write " + (output.isEmpty() ? QStringLiteral("the output") : output));
    }
    return 0;
}
