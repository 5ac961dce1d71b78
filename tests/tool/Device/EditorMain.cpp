/*
 * Runs the linked test cases under a QCoreApplication, then frees the SDK.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "ThaloxSDK.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    Thalox_FreeSDK();
    return result;
}
