// The unit tests' entry point: the standard library becomes the process
// runtime's module list, as in the tarvo executable, before any test runs.
#include <gtest/gtest.h>

#include "stdlib/registrar.hpp"

int main(int argc, char** argv) {
    tarvo::register_stdlib();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
