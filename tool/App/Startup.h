// The tool's entry path: working folders, Qt environment, message handler, SDK
// start-up, debug.json, the application objects, the event loop and shutdown.
// Everything here runs on the GUI thread; the process-wide values are written
// during start-up (or by the settings record) and only read afterwards.
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>

#include "tool/Device/Live/DeviceSettings.h"

class QApplication;
class QQmlApplicationEngine;
class QTranslator;
class CApp;

// The executable's folder (the system's 8-bit form and UTF-8) and the working folders.
struct AppFolders {
    char exeDir[1024];
    char exeDirUtf8[1024];
    char configDir[1024];
    char dataDir[1024];
    QString configDirText;
    QString dataDirText;
};

extern AppFolders appFolders;
extern DebugSettings debugSettings;
// Scratch buffer for paths; every path formatted into it is cut at 1023 bytes.
extern char pathBuffer[1024];

extern QApplication* appObject;
extern QQmlApplicationEngine* appEngine;
extern QTranslator* appTranslator;
extern CApp* appInstance;

// Formats a path into a buffer of the given capacity, cut to fit.
void formatPath(char* buffer, size_t capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));

int appSetup(int* argc, char** argv);
int appMakeFolders();
// Derives the working folders from an executable folder of the given length and makes them.
void appSetFolders(const char* exeDir, int length);
void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
int readDebugJson(DebugSettings* out, const void* text, int length);
int appRun(const char* url);
void appCleanup();
