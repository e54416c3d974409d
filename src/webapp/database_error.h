// The error type of every database failure.
#pragma once

#include <stdexcept>

namespace rxwi {

// A database failure; what() carries a message fit for the log (the database engine's own
// message where there is one). Never carries the database password or a connection string.
class DatabaseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace rxwi
