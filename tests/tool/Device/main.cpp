// The utilities' cases run with an initialised SDK and no display. With --views
// the program builds the tool's application graph instead (run_app_test.sh gives
// it a private network namespace and a virtual display) for the dialog cases.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstring>

#include "DeviceTestApp.h"
#include "ThaloxSDK.h"
#include "tool/App/Startup.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    bool views = false;
    for (int i = 1; i < argc; ++i) views = views || strcmp(argv[i], "--views") == 0;
    if (!views) {
        QCoreApplication app(argc, argv);
        Thalox_InitSDK();
        const int result = RUN_ALL_TESTS();
        Thalox_FreeSDK();
        return result;
    }
    return devicetest::RunWithApplication(argv[0]);
}
