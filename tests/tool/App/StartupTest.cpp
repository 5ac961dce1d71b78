/*
 * Checks the start-up helpers of the tool: reading the debug settings from JSON, choosing locale
 * and font by language number, building a time-stamped save path, passing Qt messages to the log,
 * and starting without an application object. The cases share no state and call free or static
 * functions directly. The path builder writes into a buffer that the caller supplies.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLoggingCategory>

#include <cstring>
#include <string>

#include "TestUtil.h"
#include "tool/App/App.h"
#include "tool/App/Startup.h"

namespace {

TEST(DebugJson, Values) {
    // Numbers are cut toward zero (20.7 to 20, -3.9 to -3) and true counts as 1. A missing key, a
    // wrong type or a value outside int, such as 4294967296, refuses the whole text: the fields
    // before the bad one must not be left filled in. Unknown keys are ignored.
    const struct {
        const char* text;
        int result;
        DebugSettings values;
    } cases[] = {
        {R"({"netdEnable": true, "netdFrameCount": 20.7, "netdCalcInterval": 2000})", 0, {1, 20, 2000}},
        {R"({"netdEnable": false, "netdFrameCount": -3.9, "netdCalcInterval": 0})", 0, {0, -3, 0}},
        {R"({"netdEnable": 5, "netdFrameCount": 1, "netdCalcInterval": 2, "other": "x"})", 0, {5, 1, 2}},
        {R"({"netdEnable": true, "netdFrameCount": 20.7})", -11, {0, 0, 0}},
        {R"({"netdEnable": true, "netdFrameCount": "20", "netdCalcInterval": 2000})", -11, {0, 0, 0}},
        {R"({"netdEnable": null, "netdFrameCount": 1, "netdCalcInterval": 2})", -11, {0, 0, 0}},
        {R"([1, 2, 3])", -11, {0, 0, 0}},
        {"", -11, {0, 0, 0}},
        {"not json", -11, {0, 0, 0}},
        {R"({"netdEnable": 1, /* c */ "netdFrameCount": 1, "netdCalcInterval": 2})", -11, {0, 0, 0}},
        {R"({"netdEnable": 1e300, "netdFrameCount": 1, "netdCalcInterval": 2})", -11, {0, 0, 0}},
        {R"({"netdEnable": 4294967296, "netdFrameCount": 1, "netdCalcInterval": 2})", -11, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DebugSettings out = {0, 0, 0};
        EXPECT_EQ(readDebugJson(&out, c.text, static_cast<int>(strlen(c.text))), c.result);
        EXPECT_EQ(out.netdEnable, c.values.netdEnable);
        EXPECT_EQ(out.netdFrameCount, c.values.netdFrameCount);
        EXPECT_EQ(out.netdCalcInterval, c.values.netdCalcInterval);
    }
}

TEST(Language, LocaleAndFontByLanguage) {
    // Only 1 selects English; other numbers, even 2 and -1, fall back to Chinese.
    const struct {
        int language;
        const char* locale;
        const char* font;
    } cases[] = {{1, "en_US", "Times New Roman"}, {0, "zh_CN", "SimSun"}, {2, "zh_CN", "SimSun"}, {-1, "zh_CN", "SimSun"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_STREQ(CApp::localeName(c.language), c.locale);
        EXPECT_STREQ(CApp::fontFamily(c.language), c.font);
    }
}

TEST(SavePath, NamedByLocalTimeAndCutAt1023Bytes) {
    // An empty save folder.
    char buffer[1024];
    const QDateTime before = QDateTime::currentDateTime();
    const std::string path = makeSavePath(buffer, "", ".jpg");
    const QDateTime after = QDateTime::currentDateTime();
    // One leading character, 15 for yyyyMMdd_HHmmss and 4 for ".jpg" make 20; the substr offsets
    // below rely on this.
    ASSERT_EQ(path.size(), 1 + 15 + 4u);
    const QDateTime stamped = QDateTime::fromString(QString::fromStdString(path.substr(1, 15)), "yyyyMMdd_HHmmss");
    // Compared in whole seconds, because the stamp carries no milliseconds and would otherwise lie
    // before the start time.
    EXPECT_GE(stamped.toSecsSinceEpoch(), before.toSecsSinceEpoch());
    EXPECT_LE(stamped.toSecsSinceEpoch(), after.toSecsSinceEpoch());
    EXPECT_EQ(path.substr(16), ".jpg");

    const std::string longSuffix(1100, 's');
    // 1023 characters and the terminating zero fill the 1024-byte buffer exactly.
    EXPECT_EQ(strlen(makeSavePath(buffer, "", longSuffix.c_str())), 1023u);
}

TEST(MessageHandler, QtMessagesReachTheLogWithTheirCategory) {
    testutil::LogCapture capture;
    const QLoggingCategory category("ovaris.test");
    const QMessageLogContext context("file.cpp", 1, "function", category.categoryName());
    qtMessageHandler(QtInfoMsg, context, QStringLiteral("hello \xe4"));
    qtMessageHandler(QtWarningMsg, context, QStringLiteral("careful"));
    qtMessageHandler(QtCriticalMsg, context, QStringLiteral("bad"));
    const std::string log = testutil::LogCapture::Contents();
    // The character U+00E4 has to arrive as its two UTF-8 bytes, C3 A4.
    EXPECT_NE(log.find("INFO  [ovaris.test] hello \xc3\xa4\n\n"), std::string::npos) << log;
    EXPECT_NE(log.find("WARN  [ovaris.test] careful\n\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[ovaris.test] bad\n\n"), std::string::npos) << log;
    // The source file named in the message context is left out of the log.
    EXPECT_EQ(log.find("file.cpp"), std::string::npos);
}

TEST(Startup, RunWithoutTheApplicationObjectRefuses) {
    EXPECT_EQ(appRun("qrc:/Views/Main.qml"), -7);
    appCleanup();  // nothing to clean up: no effect
}

}  // namespace
