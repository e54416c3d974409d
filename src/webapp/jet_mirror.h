// The tables of an Access file that the web application reads, mirrored into an in-memory
// SQLite database so that the Access SQL texts run there unchanged.
#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

namespace rxwi {

// Keeps the tables Dvc, DvcTp, Brnd, DvcSts, Usr and DBInfo of one Access file in an SQLite
// connection and brings them up to date when the file changes. Text columns compare as the
// demo database's do: Dvc.N without regard to ASCII case, every other text exactly. Between
// reads the connection is read-only, so a write fails instead of being lost at the next read.
// GUI thread only, like the connection.
class JetMirror {
  public:
    // Mirrors the file at path into the open SQLite connection named connectionName, which
    // must outlive this object. pauseBeforeRetry runs between two attempts to read the file.
    JetMirror(QString path, QString connectionName, std::function<void()> pauseBeforeRetry);

    // Reads the file when its size or modification time differs from that of the last good
    // read, and returns whether it did. A read that fails is tried again, three tries in all;
    // then DatabaseError is thrown and the tables stay as the last good read left them.
    // A file changed within the last second is read again at the next call as well, since
    // a change in the same tick of the file system's clock leaves the time unchanged.
    bool Refresh();

  private:
    struct FileStamp {
        std::uintmax_t Size = 0;
        std::filesystem::file_time_type Modified;
        bool operator==(const FileStamp&) const = default;
    };

    FileStamp StampOfFile(std::error_code& error) const;
    void ReadFile();

    const QString path_;
    const QString connectionName_;
    const std::function<void()> pauseBeforeRetry_;
    // The stamp of the file as the tables hold it; none before the first good read and after
    // a read of a file that had only just changed.
    std::optional<FileStamp> mirrored_;
};

}  // namespace rxwi
