// The utilities' cases run with an initialised SDK and no display. With --views
// the program builds the tool's application graph instead (run_app_test.sh gives
// it a private network namespace and a virtual display) for the dialog cases.
// Weak: a test file of this folder that brings its own main, building the
// application graph for every case, takes its place.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlApplicationEngine>

#include <cstring>

#include "ThaloxSDK.h"
#include "tool/App/Startup.h"

__attribute__((weak)) int main(int argc, char** argv) {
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
    static int appArgc = 1;
    static char* appArgv[] = {argv[0], nullptr};
    appSetup(&appArgc, appArgv);
    const int result = RUN_ALL_TESTS();
    appCleanup();
    // The engine and its views go before the leak checker looks at the process.
    delete appEngine;
    appEngine = nullptr;
    return result;
}
