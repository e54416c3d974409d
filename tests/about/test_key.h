// Project keys of the tests: 60 characters, as the product's.
#pragma once

#include <QByteArray>

namespace rxwi::test {

inline const QByteArray kProjectKey =
    "k3Y-of-the-tests-0123456789-abcdefghijklmnopqrstuvwxyz-ABCDE";
inline const QByteArray kOtherKey = "another-key-0123456789-abcdefghijklmnopqrstuvwxyz-ABCDEFGHIJ";

}  // namespace rxwi::test
