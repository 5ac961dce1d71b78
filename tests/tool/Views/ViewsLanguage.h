// The language a view test program runs in, chosen before the application's
// set-up reads its settings, and its locale name for screenshot names.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "tool/App/App.h"
#include "tool/App/AppConfig.h"
#include "tool/App/Startup.h"

// THALOX_VIEWS_LANGUAGE=1 writes a settings record with English into the Config
// folder beside the program (a copy in a temporary folder); otherwise the
// default language stays.
inline void PrepareLanguage() {
    const char* language = getenv("THALOX_VIEWS_LANGUAGE");
    if (!language || atoi(language) != 1) return;
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return;
    exe[n] = 0;
    std::string path(exe);
    path = path.substr(0, path.rfind('/')) + "/Ovaris-Config/AppConfig.bin";
    AppConfigRecord record;
    makeDefaultAppConfig(record);  // the save folder stays empty and is filled at loading
    record.language = 1;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(&record, sizeof record, 1, f) != 1) fprintf(stderr, "cannot write %s\n", path.c_str());
    if (f) fclose(f);
}

inline std::string RunLocale() {
    return CApp::localeName(appInstance ? appInstance->configManager()->config()->language() : 0);
}
