// A shared library loaded at run time from a full path.
#pragma once

#include <QString>

namespace rxwi {

// Owns one loaded shared library and unloads it when destroyed. The operating-system calls
// live in dynamic_library_posix.cpp; another platform fills in a file of its own.
// Load on one thread; Symbol() may then be called from any thread.
class DynamicLibrary {
  public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads the library at path; IsLoaded() tells whether it worked, Error() why not.
    static DynamicLibrary Open(const QString& path);

    bool IsLoaded() const { return handle_ != nullptr; }
    const QString& Error() const { return error_; }
    // The address of an exported symbol, searched in the library and the libraries it
    // depends on; null when absent or when the library is not loaded.
    void* Symbol(const char* name) const;

  private:
    void* handle_ = nullptr;
    QString error_;
};

}  // namespace rxwi
