// The settings file: plain INI text that keeps hand-written values (such as C:\Remontix) as
// they stand. GUI thread only.
#pragma once

#include <QString>

#include <memory>

namespace rxwi {

class IniFile {
  public:
    // Reads the file at path; a missing or unreadable file behaves like an empty one.
    explicit IniFile(QString path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const QString& Path() const { return path_; }

    // The value, or def when the key is missing.
    QString ReadString(const QString& section, const QString& key, const QString& def) const;

    // def when the key is missing or empty; otherwise true exactly when its first character is "1".
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    // Sets the value and writes the whole file at once (creating it when missing).
    // Returns an empty text on success, otherwise why the file could not be written.
    QString WriteString(const QString& section, const QString& key, const QString& value);

  private:
    struct Impl;
    QString path_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rxwi
