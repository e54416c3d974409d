// The POSIX implementation of DynamicLibrary.
#include "dynamic_library.h"

#include <dlfcn.h>

#include <QFile>

#include <utility>

namespace rxwi {

// Moved-from and failed libraries hold nullptr and so close nothing.
DynamicLibrary::~DynamicLibrary() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

// Nulling other's handle keeps its destructor from closing the one moved here.
DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    // A self-move would otherwise close the handle it then keeps.
    if (this != &other) {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

DynamicLibrary DynamicLibrary::Open(const QString& path) {
    DynamicLibrary library;
    // RTLD_NOW makes an unresolved symbol fail the open itself rather than a later call.
    library.handle_ = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (library.handle_ == nullptr) {
        const char* error = dlerror();
        // dlerror can return null; the path then serves as the error text.
        library.error_ = error != nullptr ? QString::fromLocal8Bit(error) : path;
    }
    return library;
}

void* DynamicLibrary::Symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

}  // namespace rxwi
