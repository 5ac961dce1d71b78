/*
 * Runs setup, view and cleanup in order, returning the view's result.
 */
#include "tool/App/Startup.h"

int main(int argc, char** argv) {
    appSetup(&argc, argv);
    const int result = appRun("qrc:/Views/Main.qml");
    appCleanup();
    return result;
}
